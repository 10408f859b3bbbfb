// Hostile clients in a room: they send every kind of forged, oversized and flooding traffic,
// the server and the honest clients turn it away, and the honest match plays on untouched.
// Anything of theirs that shows on an honest client fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>

#include "match/network_manager.h"
#include "platform/room/app_client.h"
#include "sim/rogue.h"
#include "sim/runner.h"

namespace {

sim::SimOptions WithRogues(const char* mode, double latencyMs) {
  sim::SimOptions o;
  o.mode = mode;
  o.players = 5;
  o.rogue = 2;
  o.rounds = 1;
  o.roundMinutes = 1;
  o.latencyMs = latencyMs;
  o.seed = 11;
  o.progress = false;
  return o;
}

struct ModeCase {
  const char* mode;
  double latencyMs;
};

void PrintTo(const ModeCase& c, std::ostream* os) {
  *os << c.mode << " at " << c.latencyMs << " ms";
}

// Kills that no death backs, against the deaths the players had while they were there: a
// player who leaves takes its deaths along, not the kills they gave.
TEST(SimRogueChecks, AKillIsBackedByADeathInTheRoomOrOfAPlayerWhoHasLeft) {
  using sim::RecordView;
  const auto record = [](int32_t actor, int16_t kills, int16_t deaths) {
    RecordView r;
    r.actor = actor;
    r.kills = kills;
    r.deaths = deaths;
    return r;
  };
  const struct {
    const char* what;
    std::vector<RecordView> records;
    std::map<int32_t, int32_t> deathsSeen;
    int32_t unbacked;
  } cases[] = {
      {"every kill a death here", {record(1, 2, 0), record(2, 0, 1), record(3, 0, 1)}, {}, 0},
      {"the killed player has left", {record(1, 2, 0), record(3, 0, 1)}, {{2, 1}, {3, 1}}, 0},
      {"a kill no one died for", {record(1, 2, 0), record(2, 0, 1)}, {{2, 1}}, 1},
      {"a leaver seen with no death", {record(1, 1, 0)}, {{2, 0}}, 1},
      {"a present player's deaths count once", {record(1, 2, 0), record(2, 0, 1)}, {{2, 1}, {1, 0}}, 1},
      {"a dump is a death without a kill", {record(1, 1, 0), record(2, 0, 2)}, {}, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sim::UnbackedKills(c.records, c.deathsSeen), c.unbacked) << c.what;
}

// A player who has died leaves during the round: the kill its death gave stays with the killer,
// its deaths go with its record; the rogues' check still finds every kill backed.
TEST(SimRogueChecks, APlayerWhoDiedLeavingLeavesNoKillUnbacked) {
  sim::SimOptions o = WithRogues("PropHunt", 0);
  o.churn = true;
  o.players = 6;
  o.rounds = 2;
  std::ostringstream story;
  sim::Runner runner(o, story);
  ASSERT_EQ(runner.Start(), "");
  runner.SetChurn(1, {});
  const auto records = [&]() -> const std::vector<common::PlayerInfo>* {
    const match::NetworkManager* m = match::NetworkManager::InstanceOf(runner.App(1, 0));
    return m ? &m->playerInfo : nullptr;
  };
  bool left = false;
  while (runner.Step()) {
    const auto* list = records();
    if (left || !list) continue;
    // A player other than the room's maker whose death gave the kill that leaves the others'
    // kills above their own deaths.
    int32_t kills = 0, deaths = 0;
    for (const common::PlayerInfo& r : *list) {
      kills += r.kills;
      deaths += r.deaths;
    }
    for (int i = 1; i < o.players && !left; ++i) {
      const int32_t actor = room::AppClient(runner.App(1, i)).LocalActor();
      for (const common::PlayerInfo& r : *list)
        if (r.actor == actor && r.deaths > 0 && kills > deaths - r.deaths) {
          sim::ChurnStep leave;
          leave.device = i;
          leave.at = 0;
          runner.SetChurn(1, {leave});
          left = true;
        }
    }
  }
  ASSERT_TRUE(left) << "no player died before the round's end";
  EXPECT_NE(story.str().find("leaves the match for good"), std::string::npos) << story.str();
  EXPECT_EQ(runner.Finish(), sim::kExitOk) << story.str();
  const auto& effects = runner.Rogues(1)->effects;
  EXPECT_TRUE(effects.empty()) << effects.front();
}

class SimRogues : public testing::TestWithParam<ModeCase> {};

TEST_P(SimRogues, TakeNoEffectOnTheHonestMatch) {
  std::ostringstream story;
  sim::Runner runner(WithRogues(GetParam().mode, GetParam().latencyMs), story);
  ASSERT_EQ(runner.Start(), "");
  while (runner.Step()) {
  }
  EXPECT_EQ(runner.Finish(), sim::kExitOk) << story.str();
  EXPECT_EQ(runner.Checker().Divergences(), 0u);
  EXPECT_GT(runner.Checker().MemberChecks(), 0u);
  const sim::RogueFigures* f = runner.Rogues(1);
  ASSERT_NE(f, nullptr);
  for (size_t k = 0; k < sim::kRogueAttackCount; ++k)
    EXPECT_GT(f->sent[k], 0u) << sim::ToString(static_cast<sim::RogueAttack>(k));
  EXPECT_GT(f->refusedByLibrary, 0u);
  EXPECT_GT(f->refusedByServer, 0u);
  EXPECT_GT(f->kicked, 0u) << "floods and strikes end in a kick";
  EXPECT_GT(f->joins, 2u) << "a kicked rogue comes back";
  EXPECT_TRUE(f->effects.empty()) << f->effects.front();
  EXPECT_NE(story.str().find("took effect: nothing"), std::string::npos) << story.str();
}

INSTANTIATE_TEST_SUITE_P(Modes, SimRogues,
                         testing::Values(ModeCase{"PropHunt", 150}, ModeCase{"CaptureArea", 0}),
                         [](const auto& info) { return std::string(info.param.mode); });

TEST(SimRoguesCheck, AForgedValueOnAnHonestClientFailsTheRun) {
  std::ostringstream story;
  sim::Runner runner(WithRogues("PropHunt", 0), story);
  ASSERT_EQ(runner.Start(), "");
  // Once the rogues are in and the round is on, one honest record takes a rogue's number
  // behind the game's back, again every frame for two seconds (the master's next player list
  // would put it right before the next look otherwise).
  bool forged = false;
  double until = -1;
  while (runner.Step()) {
    const sim::RogueFigures* f = runner.Rogues(1);
    match::NetworkManager* m = match::NetworkManager::InstanceOf(runner.App(1, 2));
    if (until < 0 && f && f->joins > 0 && m && m->state == common::GameState::Playing &&
        !m->playerInfo.empty())
      until = runner.Now() + 2;
    if (runner.Now() <= until && m && !m->playerInfo.empty()) {
      m->playerInfo.back().kills = static_cast<int16_t>(sim::kRogueMark);
      forged = true;
    }
  }
  ASSERT_TRUE(forged);
  EXPECT_EQ(runner.Finish(), sim::kExitDivergence);
  const auto& effects = runner.Rogues(1)->effects;
  EXPECT_NE(std::find(effects.begin(), effects.end(),
                      "a forged record value reached an honest client"),
            effects.end())
      << story.str();
  EXPECT_NE(story.str().find("ROGUE EFFECT: a forged record value"), std::string::npos);
}

}  // namespace
