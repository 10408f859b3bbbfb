// Hostile clients in a room: they send every kind of forged, oversized and flooding traffic,
// the server and the honest clients turn it away, and the honest match plays on untouched.
// Anything of theirs that shows on an honest client fails the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "match/network_manager.h"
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
