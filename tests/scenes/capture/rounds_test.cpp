// The round of Capture Area: no hiding phase, areas and team scores shown when it begins, the
// side switch notice from round 2, a joiner seeing the running points, and the respawn of a
// dead prop.
#include "capture_fixture.h"

#include "match/just_timer.h"

namespace match::test {
namespace {

class CaptureRounds : public CaptureFixture {
 protected:
  static std::string Countdown(const Client& c) {
    const auto& panel = M(c).waitForPropsHidingPanel;
    if (!panel->ActiveSelf()) return "<hidden>";
    return panel->GetComponent<JustTimer>()->timeShow->text;
  }
  static bool ControllerButtonShown(const Client& c) {
    engine::App::Scope scope(*c.app);
    return Shown(offline::UIManager::instance()->controllerButton);
  }
};

TEST_F(CaptureRounds, ARoundHasNoHidingPhaseShowsAreasAndScoresAndFromRoundTwoTheSideSwitch) {
  setup_.rounds = 2;
  Client& ann = Join("ann");
  Client& bob = Join("bob");
  CaptureManager& mb = M(bob);
  EXPECT_EQ(mb.roomRoundTime, 60);
  EXPECT_FALSE(Shown(mb.savePoints)) << "no areas in the lobby";
  EXPECT_FALSE(Shown(mb.teamScorePanel));

  ASSERT_TRUE(StepUntil([&] { return mb.roomCurrentRound == 1; }, 45));
  // The frame round 1 begins.
  EXPECT_FALSE(Shown(mb.switchSide)) << "no side switch notice in round 1";
  EXPECT_TRUE(Shown(mb.savePoints));
  EXPECT_TRUE(Shown(mb.teamScorePanel));
  EXPECT_FALSE(Shown(mb.TeamPanel));
  EXPECT_EQ(TextOf(mb.ui_timer), " 01:00");
  EXPECT_EQ(Panel(bob), std::pair(std::string("0"), std::string("0")));
  // The clock runs from the full round length with no hiding panel at any time.
  std::vector<std::string> clock;
  bool hidingShown = false;
  ASSERT_TRUE(StepUntil(
      [&] {
        hidingShown = hidingShown || Shown(mb.waitForPropsHidingPanel);
        if (clock.empty() || clock.back() != TextOf(mb.ui_timer))
          clock.push_back(TextOf(mb.ui_timer));
        return clock.size() == 25;
      },
      26));
  EXPECT_FALSE(hidingShown);
  EXPECT_EQ(clock[1], " 00:59");
  EXPECT_EQ(clock[24], " 00:36");

  ASSERT_TRUE(StepUntil([&] { return mb.roomCurrentRound == 2; }, 60));
  for (Client* c : {&ann, &bob}) EXPECT_TRUE(Shown(M(*c).switchSide)) << c->name;
  const double shown = Now();
  ASSERT_TRUE(StepUntil([&] { return !Shown(mb.switchSide); }, 3));
  EXPECT_NEAR(Now() - shown, 2.5, 0.1) << "the notice closes itself";

  // The rematch begins again at round 1, again without the notice.
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.rematchPanel); }, 60 + 10));
  ASSERT_TRUE(StepUntil([&] { return mb.roomCurrentRound == 1; }, 12));
  EXPECT_FALSE(Shown(mb.switchSide));
  EXPECT_EQ(Panel(bob), std::pair(std::string("0"), std::string("0")));
}

struct LeaverCase {
  const char* name;
  bool redLeaves;  // else blue leaves; the leaving side leads on points
};

class CaptureTeamLeft : public CaptureFixture, public testing::WithParamInterface<LeaverCase> {};

TEST_P(CaptureTeamLeft, ASideThatLeavesLosesTheRoundWhateverItsPoints) {
  Client& ann = Join("ann");  // red
  Client& bob = Join("bob");  // blue
  ASSERT_TRUE(UntilRound(1, 45));
  Step(1);
  const bool redLeaves = GetParam().redLeaves;
  if (redLeaves)
    Report(ann, -1, 0, 500);  // red 500
  else
    Report(ann, bob.actor(), 500, 0);  // blue 500
  Step(0.3);
  Client& stays = redLeaves ? bob : ann;
  Leave(redLeaves ? ann : bob);
  ASSERT_TRUE(StepUntil([&] { return M(stays).isGameEnd; }, 1));
  EXPECT_EQ(TextOf(M(stays).notyMsgText),
            redLeaves ? "Red Team Left. game ends in" : "blue team left. game ends in");
  ASSERT_TRUE(StepUntil([&] { return M(stays).gameRound.size() == 2; }, 11));
  EXPECT_EQ(M(stays).gameRound[1].isRedTeam, !redLeaves);
  EXPECT_EQ(redLeaves ? M(stays).gameRound[0].redTeamScore : M(stays).gameRound[0].blueTeamScore,
            500);
}

INSTANTIATE_TEST_SUITE_P(CaptureSides, CaptureTeamLeft,
                         testing::Values(LeaverCase{"RedLeaves", true},
                                         LeaverCase{"BlueLeaves", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureRounds, APlayerJoiningDuringARoundSeesTheRunningPointsAtOnce) {
  Client& ann = Join("ann");  // red props
  Client& bob = Join("bob");  // blue hunters
  ASSERT_TRUE(UntilRound(1, 45));
  Step(1);
  Report(ann, -1, 0, 50);
  RespawnAndReport(ann, bob.actor(), 100, 0);
  // Just after a clock broadcast, so the joiner is listed before the next tick.
  const size_t ticks = bob.events.Count(4);
  ASSERT_TRUE(StepUntil([&] { return bob.events.Count(4) > ticks; }, 1.5));
  Client& cat = Join("cat");  // blue: hunts in round 1
  CaptureManager& mc = M(cat);
  ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(mc.localPlayer); }, 1));
  ASSERT_EQ(cat.events.Count(4), 1u) << "only the clock that came with its lists";
  EXPECT_EQ(mc.roomCurrentRound, 1);
  EXPECT_TRUE(Shown(mc.teamScorePanel));
  EXPECT_EQ(Panel(cat), std::pair(std::string("50"), std::string("100")));
  EXPECT_TRUE(Shown(mc.savePoints));
  EXPECT_TRUE(Shown(mc.nonBreakableObject));
  EXPECT_FALSE(Shown(mc.breakableObject));
  EXPECT_EQ(mc.roundState, RoundState::Hunter);
  EXPECT_NE(std::find(mc.player_Hunter.begin(), mc.player_Hunter.end(),
                      mc.localPlayer->GetComponent<room::NetworkView>()->TemplateName()),
            mc.player_Hunter.end());
  // The next death updates its display like everyone's.
  RespawnAndReport(ann, -1, 0, 50);
  Step(0.3);
  EXPECT_EQ(Panel(cat), std::pair(std::string("100"), std::string("100")));
}

TEST_F(CaptureRounds, APlayerJoiningBetweenRoundsKeepsTheRoundsAndSeesThePointsAndAsMasterGoesOn) {
  setup_.rounds = 3;
  Client& ann = Join("ann");  // red, master
  Client& bob = Join("bob");  // blue
  ASSERT_TRUE(UntilRound(1, 45));
  Step(1);
  Report(ann, -1, 0, 50);  // red leads round 1
  ASSERT_TRUE(StepUntil([&] { return M(bob).state == GameState::Waiting; }, 65));
  Step(4);  // in the pause: no clock goes out
  Client& cat = Join("cat");  // blue
  CaptureManager& mc = M(cat);
  ASSERT_TRUE(StepUntil(
      [&] { return M(ann).roomCurrentRound == 2 && mc.state == GameState::Playing; }, 15));
  Step(0.2);
  // The joiner plays round 2 of the same match, with its running points on screen.
  EXPECT_EQ(mc.roomCurrentRound, 2);
  ASSERT_EQ(mc.gameRound.size(), 2u);
  EXPECT_EQ(mc.gameRound[0].redTeamScore, 50) << "round 1's points";
  EXPECT_TRUE(mc.gameRound[1].isRedTeam);
  EXPECT_TRUE(mc.isMatchReady);
  EXPECT_TRUE(Shown(mc.teamScorePanel));
  EXPECT_EQ(Panel(cat), std::pair(std::string("0"), std::string("0")));
  Report(bob, ann.actor(), 30, 0);  // bob hides in round 2
  Step(0.3);
  EXPECT_EQ(Panel(cat), std::pair(std::string("30"), std::string("0")));

  // The master role goes to the joiner: it closes round 2 for red and starts round 3.
  {
    engine::App::Scope scope(*ann.app);
    ASSERT_TRUE(ann.room().SetMasterClient(cat.actor()));
  }
  ASSERT_TRUE(StepUntil([&] { return cat.room().IsMasterClient(); }, 1));
  ASSERT_TRUE(UntilRound(3, 80));
  for (Client* c : {&ann, &bob, &cat}) {
    ASSERT_EQ(M(*c).gameRound.size(), 3u) << c->name;
    EXPECT_TRUE(M(*c).gameRound[2].isRedTeam) << c->name;
    EXPECT_EQ(M(*c).gameRound[1].redTeamScore, 30) << c->name;
  }
  EXPECT_EQ(bob.events.Count(3, cat.actor()), 1u) << "the joiner started round 3";
}

TEST_F(CaptureRounds, AKilledPropCountsDownFiveToOneAndRespawnsAsAPropSevenSecondsAfterItsDeath) {
  Client& ann = Join("ann");  // red: a prop in round 1
  Client& bob = Join("bob");
  CaptureManager& ma = M(ann);
  ASSERT_TRUE(UntilRound(1, 45));
  ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(ma.localPlayer); }, 1));
  Step(2);
  const engine::GameObject* first = ma.localPlayer.Get();
  Shoot(bob, ann, 1000);
  ASSERT_TRUE(StepUntil([&] { return LocalPropDead(ann); }, 0.5));
  const double death = Now();
  EXPECT_FALSE(Shown(ma.audioSource));
  // Every change of the countdown, with the time it happened.
  std::vector<std::pair<std::string, double>> shown;
  ASSERT_TRUE(StepUntil(
      [&] {
        const std::string t = Countdown(ann);
        if (shown.empty() || shown.back().first != t) shown.emplace_back(t, Now() - death);
        return ma.localPlayer && ma.localPlayer.Get() != first;
      },
      8));
  EXPECT_NEAR(Now() - death, 7, 0.06);
  // 00:01 is written in the frame of the respawn, which hides the panel: the last count and
  // the respawn both fall 7 s after the death.
  EXPECT_EQ(ma.waitForPropsHidingPanel->GetComponent<JustTimer>()->timeShow->text, "00:01");
  const std::vector<std::string> expected = {"<hidden>", "00:05", "00:04",
                                             "00:03",    "00:02", "<hidden>"};
  ASSERT_EQ(shown.size(), expected.size());
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(shown[i].first, expected[i]);
    EXPECT_NEAR(shown[i].second, i == 0 ? 0.0 : 2.0 + static_cast<double>(i), 0.06) << i;
  }
  // The side's role in this round: a prop model at a prop spawn point, with the controls back.
  EXPECT_EQ(ma.roundState, RoundState::Prop);
  const std::string model = ma.localPlayer->GetComponent<room::NetworkView>()->TemplateName();
  EXPECT_NE(std::find(ma.player_Prop.begin(), ma.player_Prop.end(), model), ma.player_Prop.end())
      << model;
  const engine::Vector3 at = ma.localPlayer->transform().Position();
  EXPECT_TRUE(
      std::any_of(ma.spawn_points_Props.begin(), ma.spawn_points_Props.end(),
                  [&](const SpawnPoint& p) { return glm::distance(p.position, at) < 0.1f; }))
      << at.x << " " << at.z;
  EXPECT_TRUE(Shown(ma.audioSource));
  EXPECT_TRUE(ControllerButtonShown(ann));
  // Dead in the records until the next round, whatever the respawn.
  EXPECT_FALSE(Record(bob, ann).isAlive);
  EXPECT_EQ(Record(bob, ann).deaths, 1);
}

TEST_F(CaptureRounds, ACountdownThatOutlivesItsRoundSpawnsNothing) {
  setup_.rounds = 2;
  Client& ann = Join("ann");
  Client& bob = Join("bob");
  CaptureManager& ma = M(ann);
  ASSERT_TRUE(UntilRound(1, 45));
  ASSERT_TRUE(StepUntil([&] { return ma.currentMatchTime == 4; }, 60));
  Shoot(bob, ann, 1000);
  ASSERT_TRUE(StepUntil([&] { return LocalPropDead(ann); }, 0.5));
  ASSERT_TRUE(StepUntil([&] { return ma.state == GameState::Waiting; }, 5));
  Step(8);
  EXPECT_FALSE(ma.localPlayer) << "no prop in the pause between rounds";
  EXPECT_EQ(Countdown(ann), "<hidden>");
  EXPECT_TRUE(Shown(ma.audioSource));
  EXPECT_TRUE(ann.Logged("round 1 is over; no respawn"));
  // The next round spawns everyone as usual.
  ASSERT_TRUE(UntilRound(2, 10));
  ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(ma.localPlayer); }, 1));
  EXPECT_EQ(ma.localPlayer->GetComponent<room::NetworkView>()->TemplateName(),
            ma.player_Hunter[ma.hunterPlayerIndex]);
}

TEST_F(CaptureRounds, LeavingTheRoomDuringTheRespawnCountdownKeepsTheLeavePanelOnTop) {
  Client& ann = Join("ann");  // red: a prop in round 1
  Client& bob = Join("bob");
  CaptureManager& ma = M(ann);
  ASSERT_TRUE(UntilRound(1, 45));
  ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(ma.localPlayer); }, 1));
  Step(2);
  Shoot(bob, ann, 1000);
  ASSERT_TRUE(StepUntil([&] { return LocalPropDead(ann); }, 0.5));
  ASSERT_TRUE(StepUntil([&] { return Countdown(ann) == "00:04"; }, 5));
  {
    engine::App::Scope scope(*ann.app);
    offline::UIManager::instance()->GameHome();
  }
  ASSERT_TRUE(StepUntil([&] { return Shown(ma.LeaveRoomPanel); }, 1));
  Step(6);  // past the moment of the respawn
  EXPECT_FALSE(ControllerButtonShown(ann)) << "the controls stay hidden";
  EXPECT_TRUE(Shown(ma.LeaveRoomPanel));
  EXPECT_TRUE(Shown(ma.mapcam));
  EXPECT_EQ(Countdown(ann), "<hidden>");
  EXPECT_FALSE(ma.localPlayer) << "no player object outside the room";
  EXPECT_TRUE(ann.Logged("no respawn"));
}

}  // namespace
}  // namespace match::test
