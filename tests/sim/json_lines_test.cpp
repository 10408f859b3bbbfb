// The shapes of the --json lines: every value type of a payload, and every kind of line with
// the fields the simulator promises.
#include <gtest/gtest.h>

#include <sstream>

#include "sim/json_lines.h"

namespace {

using nlohmann::ordered_json;

// The cases compare dumped text, not parsed values, so key order, the type tag and the way a
// number is printed all count. A change that still gives valid JSON, such as 2 in place of 2.0,
// fails here.
TEST(SimJson, EveryValueType) {
  struct Case {
    room::Value value;
    const char* json;
  };
  // The braced C++ types pick the tag: uint8_t gives byte, int16_t gives int16. The int64 case
  // lies outside the 32-bit range, so a narrowed value would show. The quaternion's first
  // constructor argument is printed last: (1, 0, 0.5, 0) becomes [0.0,0.5,0.0,1.0]. Bytes come out
  // as bare numbers, while each element of an array carries its own type and value, at every
  // depth.
  const std::vector<Case> cases = {
      {room::Value(), R"({"type":"null","value":null})"},
      {room::Value(true), R"({"type":"bool","value":true})"},
      {room::Value(uint8_t{200}), R"({"type":"byte","value":200})"},
      {room::Value(int16_t{-7}), R"({"type":"int16","value":-7})"},
      {room::Value(int32_t{123456}), R"({"type":"int32","value":123456})"},
      {room::Value(int64_t{-9000000000}), R"({"type":"int64","value":-9000000000})"},
      // The float's own shortest text, not the double nearest to it.
      {room::Value(0.1f), R"({"type":"float","value":0.1})"},
      {room::Value(2.5), R"({"type":"double","value":2.5})"},
      {room::Value("Ann"), R"({"type":"string","value":"Ann"})"},
      {room::Value(engine::Vector3(1.5f, -2, 0.25f)),
       R"({"type":"vector3","value":[1.5,-2.0,0.25]})"},
      {room::Value(engine::Quaternion(1, 0, 0.5f, 0)),
       R"({"type":"quaternion","value":[0.0,0.5,0.0,1.0]})"},
      {room::Value(room::Bytes{0, 255, 16}), R"({"type":"bytes","value":[0,255,16]})"},
      {room::MakeArray(int32_t{1}, room::MakeArray("x", false)),
       R"({"type":"array","value":[{"type":"int32","value":1},{"type":"array","value":[{"type":"string","value":"x"},{"type":"bool","value":false}]}]})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sim::ValueToJson(c.value).dump(), c.json) << room::ToDebugString(c.value);
}

// A payload is written without the outer type and value pair that ValueToJson gives an array, and
// a null payload becomes an empty list, not a list holding a null.
TEST(SimJson, PayloadIsTheListOfElements) {
  EXPECT_EQ(sim::PayloadToJson(room::Value()).dump(), "[]");  // NewMatch carries none
  EXPECT_EQ(sim::PayloadToJson(room::MakeArray(int32_t{3})).dump(),
            R"([{"type":"int32","value":3}])");
}

// Sends one sighting through a fresh JsonLines and parses what it wrote. The first newline has to
// be the last character, so a line break inside the object fails before parsing. Time 12.3456,
// room 2 and client 5 are fixed here, and EveryKindHasItsFields expects them back.
ordered_json Line(sim::SeenWhat what) {
  sim::Seen s{12.3456, 2, 5, std::move(what)};
  std::ostringstream out;
  sim::JsonLines(out).Take(s);
  const std::string text = out.str();
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
  return ordered_json::parse(text);
}

// Gives the keys in the order they were written, which works because ordered_json keeps insertion
// order; plain nlohmann::json would sort them.
std::vector<std::string> Keys(const ordered_json& j) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : j.items()) keys.push_back(key);
  return keys;
}

TEST(SimJson, EveryKindHasItsFields) {
  using K = std::vector<std::string>;
  // These four lead every line in this order, and the fields of the kind follow.
  const K common = {"t", "room", "client", "kind"};
  struct Case {
    sim::SeenWhat what;
    const char* kind;
    K fields;
  };
  // A result has two shapes chosen by its first member: false gives a round with heading and
  // scores, true gives a game with only a winner. The panel case holds a row of text that must not
  // add a field to its line.
  const std::vector<Case> cases = {
      {sim::EventSeen{4, 1, room::MakeArray(int32_t{59}, false, false)},
       "event",
       {"code", "sender", "payload"}},
      {sim::NoticeSeen{"Game Start In"}, "notice", {"text"}},
      {sim::PanelSeen{"Leaderboard", true, {"row"}, {}}, "panel", {"name", "shown"}},
      {sim::FeedSeen{"Ann", "Bob"}, "feed", {"left", "right"}},
      {sim::ScoreSeen{"+1 kill"}, "score", {"text"}},
      {sim::RecordsSeen{{sim::RecordView{3, "Ann", 2, 1, "Prop", true, false, 75, 0}}},
       "records",
       {"players"}},
      {sim::RoundsSeen{sim::RoundsView{2, {{true, 0, 0}, {false, 100, 50}}}},
       "rounds",
       {"current", "entries"}},
      {sim::SpawnSeen{"Prop_Vase", "Prop"}, "spawn", {"template", "role"}},
      {sim::ResultSeen{false, "round win", 1, 0, {}}, "result", {"of", "heading", "red", "blue"}},
      {sim::ResultSeen{true, {}, 0, 0, "draw"}, "result", {"of", "winner"}},
      {sim::DivergenceSeen{"round end", 1, "actor 3 kills is 2, the master's 1"},
       "divergence",
       {"at", "master", "detail"}},
  };
  for (const Case& c : cases) {
    const ordered_json j = Line(c.what);
    // The whole list is compared, so a missing, extra or reordered field fails.
    K expected = common;
    expected.insert(expected.end(), c.fields.begin(), c.fields.end());
    EXPECT_EQ(Keys(j), expected) << c.kind;
    EXPECT_EQ(j["kind"], c.kind);
    // The time is written to three decimals: 12.3456 becomes 12.346.
    EXPECT_EQ(j["t"], 12.346);
    EXPECT_EQ(j["room"], 2);
    EXPECT_EQ(j["client"], 5);
  }
}

TEST(SimJson, FieldValues) {
  // Neighbouring members of one type get different values (kills 2 and deaths 1, red true and
  // alive false, propTime 75 and score 40), so two swapped in the output are noticed.
  const ordered_json records =
      Line(sim::RecordsSeen{{sim::RecordView{3, "Ann", 2, 1, "Prop", true, false, 75, 40}}});
  EXPECT_EQ(
      records["players"].dump(),
      R"([{"actor":3,"username":"Ann","kills":2,"deaths":1,"team":"Prop","red":true,"alive":false,"propTime":75,"score":40}])");
  const ordered_json rounds =
      Line(sim::RoundsSeen{sim::RoundsView{2, {{true, 0, 0}, {false, 100, 50}}}});
  EXPECT_EQ(
      rounds["entries"].dump(),
      R"([{"red":true,"redScore":0,"blueScore":0},{"red":false,"redScore":100,"blueScore":50}])");
  const ordered_json round = Line(sim::ResultSeen{false, "round Lose", 1, 2, {}});
  EXPECT_EQ(round["of"], "round");
  EXPECT_EQ(round["heading"], "round Lose");
  EXPECT_EQ(round["red"], 1);
  EXPECT_EQ(round["blue"], 2);
  const ordered_json game = Line(sim::ResultSeen{true, {}, 0, 0, "blue"});
  EXPECT_EQ(game["of"], "game");
  EXPECT_EQ(game["winner"], "blue");
  // A null payload is an empty list in a whole event line too, so a reader can always iterate over
  // it.
  const ordered_json event = Line(sim::EventSeen{3, 1, room::Value()});
  EXPECT_EQ(event["payload"].dump(), "[]");
}

}  // namespace
