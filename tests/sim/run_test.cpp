// Whole runs of the simulator, kept small: a few bots, one short round. The bots go through
// the real menu scene (random join or the custom room screen) into the real Prop Hunt scene.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/room/app_client.h"
#include "scenes/prophunt/prophunt_scene.h"
#include "sim/runner.h"

namespace {

sim::SimOptions Small(int players = 3, uint64_t seed = 5) {
  sim::SimOptions o;
  o.players = players;
  o.rounds = 1;
  o.roundMinutes = 1;
  o.seed = seed;
  o.progress = false;
  return o;
}

struct Outcome {
  int status = -1;
  std::string story;
  std::string json;
  uint64_t compared = 0;
};

Outcome RunToEnd(const sim::SimOptions& o) {
  std::ostringstream story, json;
  sim::Runner runner(o, story, &json);
  Outcome out;
  EXPECT_EQ(runner.Start(), "");
  while (runner.Step()) {
  }
  out.status = runner.Finish();
  out.story = story.str();
  out.json = json.str();
  out.compared = runner.Checker().Compared();
  return out;
}

std::vector<nlohmann::json> Lines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

const room::RoomInfo* RoomOf(engine::App& app) {
  return room::AppClient(app).CurrentRoom();
}

int32_t IntProperty(const room::RoomInfo& info, const char* key) {
  const room::Value* v = room::FindProperty(info.properties, key);
  return v && v->If<int32_t>() ? *v->If<int32_t>() : -1;
}

// Steps until every bot of every room runs the match controller with all its room listed.
bool UntilAllInMatch(sim::Runner& runner, double seconds) {
  while (runner.Now() < seconds) {
    bool all = true;
    for (int r = 1; r <= runner.Rooms(); ++r)
      for (int i = 0; i < runner.Players(); ++i) {
        match::NetworkManager* m = match::NetworkManager::InstanceOf(runner.App(r, i));
        all = all && m && m->playerInfo.size() == static_cast<size_t>(runner.Players());
      }
    if (all) return true;
    if (!runner.Step()) return false;
  }
  return false;
}

TEST(SimRun, CustomRoomMatchIsToldAndWrittenAndReplaysForItsSeed) {
  const Outcome a = RunToEnd(Small(2));
  ASSERT_EQ(a.status, sim::kExitOk) << a.story;
  EXPECT_GT(a.compared, 0u);
  EXPECT_NE(a.story.find("consistency: "), std::string::npos);
  EXPECT_NE(a.story.find(" 0 divergences"), std::string::npos) << a.story;
  EXPECT_NE(a.story.find("round 1 over: "), std::string::npos) << a.story;
  EXPECT_NE(a.story.find("game over: "), std::string::npos) << a.story;
  EXPECT_NE(a.story.find("leaderboard"), std::string::npos) << a.story;
  EXPECT_NE(a.story.find("notice: Game Start In"), std::string::npos) << a.story;
  EXPECT_NE(a.story.find("made room \"Sim 5 room 1\""), std::string::npos) << a.story;

  const std::vector<nlohmann::json> lines = Lines(a.json);
  ASSERT_FALSE(lines.empty());
  std::set<std::string> kinds;
  std::set<int> clients;
  std::map<int, int> games;
  double last = 0;
  for (const auto& j : lines) {
    for (const char* key : {"t", "room", "client", "kind"})
      ASSERT_TRUE(j.contains(key)) << j.dump();
    kinds.insert(j["kind"]);
    clients.insert(j["client"].get<int>());
    EXPECT_EQ(j["room"], 1);
    EXPECT_GE(j["t"].get<double>(), last - 1e-9) << "lines in the order seen";
    last = j["t"];
    if (j["kind"] == "result" && j["of"] == "game") ++games[j["client"].get<int>()];
    if (j["kind"] == "event") {
      for (const auto& element : j["payload"])
        ASSERT_TRUE(element.contains("type") && element.contains("value"));
    }
  }
  for (const char* kind :
       {"event", "notice", "panel", "feed", "records", "rounds", "spawn", "result"})
    EXPECT_TRUE(kinds.count(kind)) << kind;
  EXPECT_FALSE(kinds.count("divergence"));
  EXPECT_EQ(clients, (std::set<int>{1, 2}));
  EXPECT_EQ(games, (std::map<int, int>{{1, 1}, {2, 1}}));

  const Outcome again = RunToEnd(Small(2));
  EXPECT_EQ(again.json, a.json);
  EXPECT_EQ(again.story, a.story);
  const Outcome other = RunToEnd(Small(2, 6));
  EXPECT_EQ(other.status, sim::kExitOk);
  EXPECT_NE(other.json, a.json);
}

// The story and JSON lines of one short seeded match are kept word for word in
// tests/sim/golden. Every draw goes through engine::Rng, whose sequence its definition fixes,
// so no standard library's distributions move them; they change when what the bots do, what
// the game shows or the order of draws changes. When such a change is meant, rewrite them and
// review the diff before committing it:
constexpr const char* kRegenerate =
    "if the change is meant, rewrite the golden files with\n"
    "  PROPHUNT_UPDATE_GOLDEN=1 tests/sim/sim_run_test --gtest_filter='SimRun.Golden*'\n"
    "(from the build folder) and review their diff";

// The first line where `got` leaves `want`, or empty when they are the same.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream w(want), g(got);
  std::string a, b;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(w, a));
    const bool more_b = static_cast<bool>(std::getline(g, b));
    if (!more_a && !more_b) return want == got ? "" : "a difference in line endings";
    if (more_a != more_b || a != b)
      return "line " + std::to_string(line) + "\n  golden: " + (more_a ? a : "(end)") +
             "\n  now:    " + (more_b ? b : "(end)");
  }
}

TEST(SimRun, GoldenMatchIsToldAndWrittenAsRecorded) {
  const Outcome run = RunToEnd(Small(3, 5));
  ASSERT_EQ(run.status, sim::kExitOk) << run.story;
  const std::filesystem::path dir = PROPHUNT_SIM_GOLDEN_DIR;
  const std::pair<const char*, const std::string*> files[] = {
      {"prophunt_3_bots_seed_5.story", &run.story}, {"prophunt_3_bots_seed_5.jsonl", &run.json}};
  if (std::getenv("PROPHUNT_UPDATE_GOLDEN")) {
    for (const auto& [name, text] : files) {
      std::ofstream out(dir / name, std::ios::binary);
      out << *text;
      ASSERT_TRUE(out.flush()) << "cannot write " << (dir / name).string();
    }
    GTEST_SKIP() << "rewrote the golden files in " << dir.string();
  }
  for (const auto& [name, text] : files) {
    std::ifstream in(dir / name, std::ios::binary);
    ASSERT_TRUE(in) << (dir / name).string() << " cannot be read; " << kRegenerate;
    const std::string golden{std::istreambuf_iterator<char>(in), {}};
    const std::string difference = FirstDifference(golden, *text);
    EXPECT_TRUE(difference.empty())
        << name << " differs from the recorded run at " << difference << "\n"
        << kRegenerate;
  }
}

TEST(SimRun, CustomRoomIsMadeOnItsScreenAndJoinedByItsRow) {
  sim::SimOptions o = Small(3);
  o.rounds = 2;
  o.roundMinutes = 1;
  std::ostringstream story;
  sim::Runner runner(o, story);
  ASSERT_EQ(runner.Start(), "");
  ASSERT_TRUE(UntilAllInMatch(runner, 120)) << story.str();
  const room::RoomInfo* room = RoomOf(runner.App(1, 0));
  ASSERT_NE(room, nullptr);
  EXPECT_EQ(room->name, "Sim 5 room 1");
  EXPECT_EQ(IntProperty(*room, "RoomTotalRounds"), 2);
  EXPECT_EQ(IntProperty(*room, "RoomRoundTime"), 1);
  EXPECT_EQ(room->options.max_players, 3);
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(RoomOf(runner.App(1, i))->name, room->name);
    EXPECT_TRUE(runner.App(1, i).GetLog().Contains("join room clicked"))
        << "bot " << i << " tapped no row";
  }
  EXPECT_EQ(runner.App(1, 0).Scenes().ActiveScene(), scenes::prophunt::kSceneName);
}

TEST(SimRun, RandomJoinsMeetInTheFallbackRoomAndRoomsStayApart) {
  sim::SimOptions o;
  o.players = 2;
  o.rooms = 2;
  o.seed = 8;
  o.progress = false;
  std::ostringstream story;
  sim::Runner runner(o, story);
  ASSERT_EQ(runner.Start(), "");
  ASSERT_TRUE(UntilAllInMatch(runner, 120)) << story.str();
  std::set<std::string> names;
  for (int r = 1; r <= 2; ++r) {
    const room::RoomInfo* first = RoomOf(runner.App(r, 0));
    ASSERT_NE(first, nullptr);
    // The random join's fallback room.
    EXPECT_EQ(first->name.rfind("Room: ", 0), 0u) << first->name;
    EXPECT_EQ(IntProperty(*first, "RoomTotalRounds"), 4);
    EXPECT_EQ(IntProperty(*first, "RoomRoundTime"), 3);
    EXPECT_EQ(RoomOf(runner.App(r, 1))->name, first->name);
    EXPECT_EQ(room::AppClient(runner.App(r, 0)).Region(),
              room::AppClient(runner.App(r, 1)).Region());
    names.insert(first->name + "@" + room::AppClient(runner.App(r, 0)).Region());
  }
  EXPECT_EQ(names.size(), 2u);
  EXPECT_NE(room::AppClient(runner.App(1, 0)).Region(), room::AppClient(runner.App(2, 0)).Region());
}

// Kill-feed lines of kills (not joins or leaves) in the JSON lines of `client`.
int KillLines(const std::vector<nlohmann::json>& lines, int client) {
  int n = 0;
  for (const auto& j : lines) {
    if (j["kind"] != "feed" || j["client"] != client) continue;
    const std::string right = j["right"];
    n += right.rfind(" join", 0) != 0 && right.rfind(" left", 0) != 0;
  }
  return n;
}

TEST(SimRun, HuntersShootAndKillPropsThroughInput) {
  // Props hide in the house's rooms, behind its walls and among its furniture: a round of two
  // minutes gives the hunters time to search. Some seeds' rounds still pass unseen; not this one.
  sim::SimOptions o = Small(4, 12);
  o.roundMinutes = 2;
  std::ostringstream story, json;
  sim::Runner runner(o, story, &json);
  ASSERT_EQ(runner.Start(), "");
  while (runner.Step()) {
  }
  ASSERT_EQ(runner.Finish(), sim::kExitOk) << story.str();
  EXPECT_GT(runner.Shots(), 0);
  const match::NetworkManager* m = match::NetworkManager::InstanceOf(runner.App(1, 0));
  ASSERT_NE(m, nullptr);
  int kills = 0, deaths = 0;
  for (const auto& r : m->playerInfo) {
    kills += r.kills;
    deaths += r.deaths;
  }
  EXPECT_GE(kills, 1) << story.str();
  EXPECT_EQ(kills, deaths);
  const std::vector<nlohmann::json> lines = Lines(json.str());
  EXPECT_EQ(KillLines(lines, 1), kills) << "one feed line per kill on the master's screen";
}

TEST(SimRun, CaptureAreaPropsDumpAndHide) {
  sim::SimOptions o = Small(4, 3);
  o.mode = "CaptureArea";
  std::ostringstream story, json;
  sim::Runner runner(o, story, &json);
  ASSERT_EQ(runner.Start(), "");
  while (runner.Step()) {
  }
  ASSERT_EQ(runner.Finish(), sim::kExitOk) << story.str();
  const room::RoomInfo* room = RoomOf(runner.App(1, 0));
  ASSERT_NE(room, nullptr);
  const room::Value* mode = room::FindProperty(room->properties, "GameMode");
  ASSERT_TRUE(mode && mode->If<std::string>());
  EXPECT_EQ(*mode->If<std::string>(), "CaptureArea");
  EXPECT_EQ(runner.App(1, 0).Scenes().ActiveScene(), "Prop Capture");
  // A dump scores for the prop's side: its score message and its record's score.
  int dumps = 0;
  for (const auto& j : Lines(json.str()))
    if (j["kind"] == "score" && j["text"].get<std::string>().find("score") != std::string::npos)
      ++dumps;
  EXPECT_GT(dumps, 0) << story.str();
  int score = 0;
  for (const auto& r : match::NetworkManager::InstanceOf(runner.App(1, 0))->playerInfo)
    score += r.Score;
  EXPECT_GT(score, 0);
}

// Matches at a phone's latencies, the others tapping their join within two round trips: so
// several join within one round trip of the master's player list.
struct LatencyCase {
  const char* name;
  double latencyMs;  // one way
};

void PrintTo(const LatencyCase& c, std::ostream* os) {
  *os << c.name;
}

class SimRunAtLatency : public testing::TestWithParam<LatencyCase> {};

TEST_P(SimRunAtLatency, EveryMemberHasOneRecordWhenSeveralJoinWithinOneRoundTrip) {
  sim::SimOptions o = Small(6, 2);
  o.latencyMs = GetParam().latencyMs;
  const double roundTrip = std::max(2 * o.latencyMs, 50.0) / 1000.0;
  o.joinWithinMs = 2000 * roundTrip;
  std::ostringstream story, json;
  sim::Runner runner(o, story, &json);
  ASSERT_EQ(runner.Start(), "");
  while (runner.Step()) {
  }
  EXPECT_EQ(runner.Finish(), sim::kExitOk) << story.str();
  EXPECT_GT(runner.Checker().MemberChecks(), 0u);
  EXPECT_EQ(story.str().find("DIVERGENCE"), std::string::npos) << story.str();

  // The room's first bot saw the others enter: at least three of them within one round trip.
  std::vector<double> joins;
  for (const auto& j : Lines(json.str()))
    if (j["kind"] == "feed" && j["client"] == 1 && j["right"] == " join the game")
      joins.push_back(j["t"].get<double>());
  ASSERT_EQ(joins.size(), 5u) << story.str();
  size_t most = 0;
  for (size_t i = 0; i < joins.size(); ++i) {
    size_t n = 0;
    for (double t : joins) n += t >= joins[i] && t - joins[i] <= roundTrip;
    most = std::max(most, n);
  }
  EXPECT_GE(most, 3u);

  // At the end each client lists the room's members, once each.
  for (int i = 0; i < runner.Players(); ++i) {
    const room::RoomInfo* room = RoomOf(runner.App(1, i));
    const match::NetworkManager* m = match::NetworkManager::InstanceOf(runner.App(1, i));
    ASSERT_TRUE(room && m) << i;
    std::multiset<int32_t> members, listed;
    for (const room::Player& p : room->players) members.insert(p.actor);
    for (const common::PlayerInfo& r : m->playerInfo) listed.insert(r.actor);
    EXPECT_EQ(listed, members) << "bot " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(OneWay, SimRunAtLatency,
                         testing::Values(LatencyCase{"0ms", 0}, LatencyCase{"150ms", 150},
                                         LatencyCase{"400ms", 400}, LatencyCase{"1500ms", 1500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimRun, CorruptedRecordsOfOneClientAreADivergence) {
  std::ostringstream story, json;
  sim::Runner runner(Small(3), story, &json);
  ASSERT_EQ(runner.Start(), "");
  // Into the round, then one client's records go wrong behind the game's back.
  bool playing = false;
  while (!playing && runner.Now() < 200 && runner.Step()) {
    match::NetworkManager* m = match::NetworkManager::InstanceOf(runner.App(1, 2));
    playing = m && m->state == common::GameState::Playing && m->playerInfo.size() == 3;
  }
  ASSERT_TRUE(playing) << story.str();
  engine::App& victim = runner.App(1, 2);
  match::NetworkManager::InstanceOf(victim)->playerInfo[0].kills += 5;
  const int32_t actor = room::AppClient(victim).LocalActor();
  while (runner.Step()) {
  }
  EXPECT_EQ(runner.Finish(), sim::kExitDivergence);
  EXPECT_GE(runner.Checker().Divergences(), 1u);
  EXPECT_NE(story.str().find("DIVERGENCE at a round end: client " + std::to_string(actor)),
            std::string::npos)
      << story.str();
  bool written = false;
  for (const auto& j : Lines(json.str()))
    if (j["kind"] == "divergence") {
      written = true;
      EXPECT_EQ(j["client"], actor);
      EXPECT_EQ(j["at"], "round end");
      EXPECT_NE(j["detail"].get<std::string>().find("kills"), std::string::npos) << j.dump();
    }
  EXPECT_TRUE(written);
}

}  // namespace
