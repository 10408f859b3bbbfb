/*
 * Turns what a simulated client saw, and the room values inside it, into JSON objects and writes
 * each as a line. JsonLines::Take passes each Seen to ToJson, which writes the common fields and
 * lets Fill add those of its kind; event payloads go on through PayloadToJson to ValueToJson,
 * which calls itself for nested arrays. The objects are ordered_json, so keys come out in the
 * order they are set here, and moving an assignment changes the output. OpenJsonLog is separate:
 * it only prepares the file a caller then writes to.
 */
#include "sim/json_lines.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace sim {

bool OpenJsonLog(const std::string& path, std::ofstream& file, std::ostream& story) {
  // No log was asked for, which counts as success; `file` stays closed, so the caller has to know
  // from the path not to write to it.
  if (path.empty()) return true;
  // Truncates, so a run replaces the log an earlier run left at the same path.
  file.open(path, std::ios::out | std::ios::trunc);
  if (file) return true;
  story << "prophunt-sim: cannot write " << path << "\n";
  return false;
}

namespace {

using json = nlohmann::ordered_json;

// The shortest text of the float itself, read back as a double: 0.1f is 0.1, not
// 0.100000001490116.
json FloatNumber(float f) {
  if (!std::isfinite(f)) return nullptr;  // JSON has no NaN or infinity
  return std::strtod(fmt::format("{}", f).c_str(), nullptr);
}

// A double already prints as its own shortest text, so unlike FloatNumber this needs no trip
// through a string.
json DoubleNumber(double d) {
  if (!std::isfinite(d)) return nullptr;
  return d;
}

// Joins several lambdas into one callable, so that std::visit picks the lambda by the type the
// variant holds.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

}  // namespace

// Each lambda names json as its return type because std::visit needs the same type from every
// case. An int32 of 5 gives the value 5 and a null gives null; the "type" beside it tells apart
// numbers that look alike in JSON, such as a byte and an int64.
json ValueToJson(const room::Value& value) {
  json v =
      std::visit(Overload{
                     [](std::monostate) -> json { return nullptr; },
                     [](bool b) -> json { return b; },
                     [](uint8_t b) -> json { return b; },
                     [](int16_t i) -> json { return i; },
                     [](int32_t i) -> json { return i; },
                     [](int64_t i) -> json { return i; },
                     [](float f) -> json { return FloatNumber(f); },
                     [](double d) -> json { return DoubleNumber(d); },
                     [](const std::string& s) -> json { return s; },
                     [](const engine::Vector3& p) -> json {
                       return json::array({FloatNumber(p.x), FloatNumber(p.y), FloatNumber(p.z)});
                     },
                     [](const engine::Quaternion& q) -> json {
                       return json::array({FloatNumber(q.x), FloatNumber(q.y), FloatNumber(q.z),
                                           FloatNumber(q.w)});
                     },
                     [](const room::Bytes& b) -> json {
                       // Built number by number so that the bytes stay a plain JSON list; an empty
                       // one gives [], not null.
                       json list = json::array();
                       for (uint8_t byte : b) list.push_back(byte);
                       return list;
                     },
                     [](const room::ValueArray& a) -> json {
                       // Elements go through ValueToJson again, so each carries its own type and
                       // arrays may nest to any depth.
                       json list = json::array();
                       for (const room::Value& element : a) list.push_back(ValueToJson(element));
                       return list;
                     },
                 },
                 value.Raw());
  return json{{"type", room::TypeName(value.Type())}, {"value", std::move(v)}};
}

// The result is a list in all three cases, so a reader need not test for its shape: null gives [],
// an array of two gives two elements, and a lone int32 7 gives one element with the value 7.
json PayloadToJson(const room::Value& payload) {
  if (payload.IsNull()) return json::array();
  if (const room::ValueArray* elements = payload.If<room::ValueArray>()) {
    json list = json::array();
    for (const room::Value& element : *elements) list.push_back(ValueToJson(element));
    return list;
  }
  return json::array({ValueToJson(payload)});  // a bare value: a list of one
}

namespace {

json RecordToJson(const RecordView& r) {
  return json{{"actor", r.actor},   {"username", r.username}, {"kills", r.kills},
              {"deaths", r.deaths}, {"team", r.team},         {"red", r.red},
              {"alive", r.alive},   {"propTime", r.propTime}, {"score", r.score}};
}

// Expects `j` to hold the common fields already and appends to it, "kind" first. A new alternative
// in SeenWhat needs its own lambda here.
void Fill(json& j, const SeenWhat& what) {
  std::visit(Overload{
                 [&](const EventSeen& e) {
                   j["kind"] = "event";
                   j["code"] = e.code;
                   j["sender"] = e.sender;
                   j["payload"] = PayloadToJson(e.payload);
                 },
                 [&](const NoticeSeen& n) {
                   j["kind"] = "notice";
                   j["text"] = n.text;
                 },
                 [&](const PanelSeen& p) {
                   // Only the name and the shown flag are written, though PanelSeen has further
                   // fields. The level run's scene changes also pass through here, under names
                   // that begin with "scene:".
                   j["kind"] = "panel";
                   j["name"] = p.name;
                   j["shown"] = p.shown;
                 },
                 [&](const FeedSeen& f) {
                   j["kind"] = "feed";
                   j["left"] = f.left;
                   j["right"] = f.right;
                 },
                 [&](const ScoreSeen& s) {
                   j["kind"] = "score";
                   j["text"] = s.text;
                 },
                 [&](const RecordsSeen& r) {
                   j["kind"] = "records";
                   json players = json::array();
                   for (const RecordView& record : r.players)
                     players.push_back(RecordToJson(record));
                   j["players"] = std::move(players);
                 },
                 [&](const RoundsSeen& r) {
                   j["kind"] = "rounds";
                   j["current"] = r.rounds.current;
                   json entries = json::array();
                   for (const RoundEntry& e : r.rounds.entries)
                     entries.push_back(json{
                         {"red", e.red}, {"redScore", e.redScore}, {"blueScore", e.blueScore}});
                   j["entries"] = std::move(entries);
                 },
                 [&](const SpawnSeen& s) {
                   j["kind"] = "spawn";
                   j["template"] = s.templateName;
                   j["role"] = s.role;
                 },
                 [&](const ResultSeen& r) {
                   j["kind"] = "result";
                   // One type serves both endings: a game's result has only a winner, a round's
                   // has the heading and both sides' values, and "of" tells a reader which fields
                   // to expect.
                   if (r.game) {
                     j["of"] = "game";
                     j["winner"] = r.winner;
                   } else {
                     j["of"] = "round";
                     j["heading"] = r.heading;
                     j["red"] = r.red;
                     j["blue"] = r.blue;
                   }
                 },
                 [&](const DivergenceSeen& d) {
                   j["kind"] = "divergence";
                   j["at"] = d.at;
                   j["master"] = d.master;
                   j["detail"] = d.detail;
                 },
             },
             what);
}

}  // namespace

// Rounding works on whole milliseconds: 1.23456 becomes 1234.56, then 1235, then 1.235.
json ToJson(const Seen& seen) {
  // Milliseconds are as fine as the clients' frames get.
  json j{{"t", std::round(seen.t * 1000.0) / 1000.0}, {"room", seen.room}, {"client", seen.client}};
  Fill(j, seen.what);
  return j;
}

void JsonLines::Take(const Seen& seen) {
  // dump() without an indent puts no line breaks in the object and escapes those inside strings,
  // so one Seen stays one line.
  out_ << ToJson(seen).dump() << '\n';
}

}  // namespace sim
