// Whole matches of two players: rounds on time, the result screens, the rematch.
#include "support/match_fixture.h"

#include "common/seams.h"

namespace match::test {
namespace {

// Counts the interstitials the match asks for.
struct CountingAdverts : engine::Component, common::Adverts {
  // Every client gets a counter of its own, so the test can tell the master's adverts from the
  // other player's.
  int interstitials = 0;
  void ShowAdds() override { ++interstitials; }
  bool ShowRewardedAd(const std::string&, int) override { return false; }
  bool IsRewardedAd() override { return false; }
  // The component offers itself as the Adverts service when it wakes, so attaching it to an object
  // inside a client's App is all the setup needed.
  void Awake() override { common::Provide<common::Adverts>(*this); }
};

class MatchFlow : public MatchFixture {
 protected:
  // Steps until the game result (a winner or a draw) shows on `m`.
  bool UntilGameResult(HuntManager& m, double max_seconds) {
    // Either panel ends the wait, so a caller still has to check which one came up. The result is
    // false when max_seconds pass with neither.
    return StepUntil([&] { return Shown(m.winerLoserPanel) || Shown(m.matchDrawPanel); },
                     max_seconds);
  }
  static bool BadgeShown(const engine::Ref<engine::Image>& badge) {
    // An unset reference counts as not shown, which keeps the check from dereferencing null.
    return badge && badge->gameObject().ActiveSelf();
  }
};

TEST_F(MatchFlow, ThreeRoundsOnTimeThenTheRedWinnerAndTheRematch) {
  // With props winning on time and the roles swapping each round, an odd number of rounds cannot
  // tie: three give red 2 and blue 1.
  setup_.rounds = 3;
  Client& a = Join("ann");
  Client& b = Join("bob");
  HuntManager& ma = a.m();
  HuntManager& mb = b.m();
  std::vector<engine::Ref<CountingAdverts>> ads;
  for (Client* c : {&a, &b}) {
    // The counter has to be created inside its own client's App; the scope selects that App for
    // this pass of the loop.
    engine::App::Scope scope(*c->app);
    engine::Ref<engine::GameObject> holder = c->app->Objects().Create("AdsManager");
    ads.push_back(&holder->AddComponent<CountingAdverts>());
  }

  // Props win on time and the sides alternate roles: red, blue, red.
  ASSERT_TRUE(UntilGameResult(mb, 3 * 100 + 60));
  EXPECT_EQ(a.events.Count(3), 3u) << "one NewMatch per round";
  EXPECT_EQ(ma.roomCurrentRound, 3);
  EXPECT_EQ(mb.roomCurrentRound, 3);
  // Entry 0 is the placeholder closed at the end of the lobby countdown, so round n sits at index
  // n and three rounds make four entries.
  ASSERT_EQ(ma.gameRound.size(), 4u);
  ASSERT_EQ(mb.gameRound.size(), 4u);
  for (HuntManager* m : {&ma, &mb}) {
    // Ann is red and starts as the prop, so red takes round 1. In round 2 red hunts and the blue
    // props win, and in round 3 the roles are back as in round 1.
    EXPECT_TRUE(m->gameRound[1].isRedTeam);
    EXPECT_FALSE(m->gameRound[2].isRedTeam);
    EXPECT_TRUE(m->gameRound[3].isRedTeam);
    // The tally leaves the placeholder out: rounds 1 and 3 make 2 for red, and round 2 makes 1 for
    // blue.
    EXPECT_EQ(m->redteam, 2);
    EXPECT_EQ(m->blueteam, 1);
    EXPECT_EQ(TextOf(m->redWinner), "2");
    EXPECT_EQ(TextOf(m->blueWinner), "1");
    EXPECT_FALSE(m->perpetual);
  }
  // The heading is seen from the local player's side: red won round 3, so ann reads a win and bob
  // a loss.
  EXPECT_EQ(TextOf(ma.heading), "round win");
  EXPECT_EQ(ma.heading->color, ma.winnerTeamColor);
  EXPECT_EQ(TextOf(mb.heading), "round Lose");
  EXPECT_EQ(mb.heading->color, mb.loserTeamColor);
  // The round result panel's icons: red won cards 0 and 2 with the shine, blue card 1.
  auto icon = [](const engine::Ref<engine::GameObject>& content, int i) {
    // Card i stands for round i + 1, and the image and the shine sit on the card's first child.
    engine::GameObject& o = content->transform().GetChild(i).GetChild(0).gameObject();
    return std::pair{o.GetComponent<engine::Image>()->sprite,
                     o.GetComponent<ShineEffect>()->Enabled()};
  };
  // Both teams have a card for every round, so one round is checked in both columns: the winner's
  // shines in its team sprite, the loser's shows loseSprite without the shine.
  EXPECT_EQ(icon(mb.redTeamContent, 0), std::pair(mb.redTeamSprite, true));
  EXPECT_EQ(icon(mb.blueTeamContent, 0), std::pair(mb.loseSprite, false));
  EXPECT_EQ(icon(mb.blueTeamContent, 1), std::pair(mb.blueTeamSprite, true));
  EXPECT_EQ(icon(mb.redTeamContent, 1), std::pair(mb.loseSprite, false));

  // The winner's badge first, the loser's 0.5 s later.
  EXPECT_TRUE(Shown(mb.winerLoserPanel));
  EXPECT_FALSE(Shown(mb.matchDrawPanel));
  EXPECT_TRUE(BadgeShown(mb.DefineRedTeamWinner));
  EXPECT_FALSE(BadgeShown(mb.DefineBlueTeamWinner));
  EXPECT_EQ(mb.DefineRedTeamWinner->sprite, mb.winerPng);
  // The loser's sprite is already assigned while its badge is still hidden, so it can be checked
  // before the wait below.
  EXPECT_EQ(mb.DefineBlueTeamWinner->sprite, mb.LoserPng);
  const double badge = Now();
  ASSERT_TRUE(StepUntil([&] { return BadgeShown(mb.DefineBlueTeamWinner); }, 1));
  EXPECT_NEAR(Now() - badge, 0.5, 0.06);
  Step(0.1);
  ASSERT_TRUE(ads[0] && ads[1]);
  EXPECT_EQ(ads[0]->interstitials, 0) << "no advert on the master";
  EXPECT_EQ(ads[1]->interstitials, 1);

  // The rematch counts 10 down to 0, a second each, then round 1 with red hunting.
  std::vector<std::string> counts;
  // The condition also records: it looks at the text on each step and stores it only when it
  // changes. Empty text is skipped because the timer may not have been written yet.
  ASSERT_TRUE(StepUntil(
      [&] {
        const std::string t = TextOf(mb.RematchTimerTxt);
        if (!t.empty() && (counts.empty() || counts.back() != t)) counts.push_back(t);
        // The finished match left the round number at 3, so seeing 1 proves it was reset, and
        // Playing proves the round is really under way.
        return mb.roomCurrentRound == 1 && mb.state == GameState::Playing;
      },
      14));
  EXPECT_EQ(counts,
            (std::vector<std::string>{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1", "0"}));
  for (HuntManager* m : {&ma, &mb}) {
    EXPECT_FALSE(Shown(m->rematchPanel));
    EXPECT_FALSE(Shown(m->winerLoserPanel));
    EXPECT_FALSE(BadgeShown(m->DefineRedTeamWinner));
    EXPECT_TRUE(m->perpetual);
    // The first card itself is still there; its icon, checked above with the shine, is hidden
    // again for the new match.
    EXPECT_EQ(m->redTeamContent->transform().GetChild(0).GetChild(0).gameObject().ActiveSelf(),
              false);
  }
  EXPECT_EQ(ma.roundState, RoundState::Hunter);
  EXPECT_EQ(mb.roundState, RoundState::Prop);
  // Both show the same hiding time, three seconds into the round; the red master hunts now,
  // so it waits behind the panel's image.
  ASSERT_TRUE(StepUntil(
      [&] {
        // Both clocks must show the value in the same step, otherwise the panel texts compared
        // below could differ by a second.
        return ma.currentMatchTime == ma.roomRoundTime - 3 &&
               mb.currentMatchTime == mb.roomRoundTime - 3;
      },
      5));
  for (HuntManager* m : {&ma, &mb}) {
    ASSERT_TRUE(Shown(m->waitForPropsHidingPanel));
    EXPECT_FALSE(Shown(m->_timeObj));
    // Hiding lasts 20 s and 3 s have passed, which leaves 17.
    EXPECT_EQ(m->waitForPropsHidingPanel->GetComponent<JustTimer>()->timeShow->text, "00:17");
  }
  EXPECT_TRUE(ma.waitForPropsHidingPanel->GetComponent<engine::Image>()->Enabled());
  EXPECT_FALSE(mb.waitForPropsHidingPanel->GetComponent<engine::Image>()->Enabled());
}

TEST_F(MatchFlow, RoundEndShowsTheResultForNineSecondsThenTheLeaderboardThenTheNextRound) {
  // With a second round to come, the end of round 1 leads on to play instead of to the game
  // result.
  setup_.rounds = 2;
  Client& a = Join("ann");
  Client& b = Join("bob");
  HuntManager& mb = b.m();
  ASSERT_TRUE(
      StepUntil([&] { return mb.roomCurrentRound == 1 && mb.state == GameState::Playing; }, 45));
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.winnerPanel); }, 85));
  // Both times below count from here: the leaderboard after 9 s and round 2 after 15 s, so the
  // leaderboard stays up for about 6 s.
  const double shown = Now();
  EXPECT_TRUE(Shown(mb.mapcam));
  EXPECT_TRUE(StepUntil([&] { return !mb.localPlayer; }, 0.5))
      << "the master removes every player object";
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.ui_leaderboard); }, 10));
  EXPECT_NEAR(Now() - shown, 9, 0.1);
  EXPECT_FALSE(Shown(mb.winnerPanel));
  ASSERT_TRUE(StepUntil([&] { return mb.roomCurrentRound == 2; }, 7));
  EXPECT_NEAR(Now() - shown, 15, 0.15);
  EXPECT_FALSE(Shown(mb.ui_leaderboard));
  EXPECT_FALSE(Shown(mb.mapcam));
  (void)a;
}

TEST_F(MatchFlow, FourRoundsTwoEachEndInADrawWithNoBadge) {
  setup_.rounds = 4;
  Client& a = Join("ann");
  Client& b = Join("bob");
  HuntManager& ma = a.m();
  ASSERT_TRUE(UntilGameResult(ma, 4 * 100 + 60));
  EXPECT_EQ(a.events.Count(3), 4u) << "exactly four rounds before the game result";
  EXPECT_EQ(ma.gameRound.size(), 5u);
  // A loser's badge would follow 0.5 s after a winner's, so a full second is enough to catch one
  // that appears late.
  Step(1);
  for (HuntManager* m : {&ma, &b.m()}) {
    EXPECT_TRUE(Shown(m->matchDrawPanel));
    EXPECT_FALSE(Shown(m->winerLoserPanel));
    EXPECT_FALSE(BadgeShown(m->DefineRedTeamWinner));
    EXPECT_FALSE(BadgeShown(m->DefineBlueTeamWinner));
    EXPECT_EQ(m->redteam, 2);
    EXPECT_EQ(m->blueteam, 2);
    EXPECT_TRUE(Shown(m->rematchPanel));
  }
}

TEST_F(MatchFlow, ALoneRematchGoesBackToTheLobbyCountdownAt59) {
  // One round makes the game result follow directly on the round from which bob leaves.
  setup_.rounds = 1;
  Client& a = Join("ann");
  Client& b = Join("bob");
  HuntManager& ma = a.m();
  ASSERT_TRUE(StepUntil([&] { return Shown(ma.winnerPanel); }, 45 + 85));
  Leave(b);  // between rounds: only the side flag, no countdown
  Step(1);
  EXPECT_EQ(ma.playerInfo.size(), 1u);
  // Bob's leaving does not end the game by itself; the result still comes in its normal turn.
  EXPECT_FALSE(ma.isGameEnd);
  ASSERT_TRUE(UntilGameResult(ma, 20));
  // The wait includes localPlayer because the checks below dereference the newly spawned player.
  ASSERT_TRUE(StepUntil(
      [&] { return !ma.isMatchReady && ma.state == GameState::Waiting && ma.localPlayer; }, 13));
  EXPECT_EQ(TextOf(ma.ui_timer), " 00:59");
  EXPECT_FALSE(ma.isMatchStart);
  EXPECT_TRUE(ma.gameRound.empty());
  EXPECT_EQ(ma.roomCurrentRound, 0);
  // The waiting spawn: a hunter model at one of the props' spawn points.
  EXPECT_EQ(ma.localPlayer->GetComponent<room::NetworkView>()->TemplateName(),
            ma.player_Hunter[ma.hunterPlayerIndex]);
  const engine::Vector3 at = ma.localPlayer->transform().Position();
  // The spawn point is not fixed by the test, so a match with one of them is enough, but the
  // position must be equal exactly.
  EXPECT_TRUE(std::any_of(ma.spawn_points_Props.begin(), ma.spawn_points_Props.end(),
                          [&](const SpawnPoint& p) { return p.position == at; }));
  // Reaching 57 shows that the lobby clock is running again and was not merely reset to 59.
  ASSERT_TRUE(StepUntil([&] { return TextOf(ma.ui_timer) == " 00:57"; }, 3));
  EXPECT_EQ(TextOf(ma.notyMsgText), "Waiting For Players");
  EXPECT_TRUE(Shown(ma.notyMsgObj));
  // The map keeps its round form in the lobby once a round has been played.
  EXPECT_FALSE(Shown(ma.breakableObject));
  EXPECT_TRUE(Shown(ma.nonBreakableObject));
}

}  // namespace
}  // namespace match::test
