// Players entering and leaving: sides of joiners, late joiners, the team-left ending, the
// master leaving, this client leaving, and the rematch balancing of five players.
#include "support/match_fixture.h"

namespace match::test {
namespace {

using MatchJoinLeave = MatchFixture;

std::vector<bool> Sides(HuntManager& m) {
  std::vector<bool> sides;
  for (const PlayerInfo& r : m.playerInfo) sides.push_back(r.PlayerTeam);
  return sides;
}

std::string TemplateOf(HuntManager& m) {
  if (!m.localPlayer) return "<none>";
  return m.localPlayer->GetComponent<room::NetworkView>()->TemplateName();
}

bool IsPropModel(HuntManager& m, const std::string& name) {
  return std::find(m.player_Prop.begin(), m.player_Prop.end(), name) != m.player_Prop.end();
}

TEST_F(MatchJoinLeave, ALeaverDuringTheCountdownSendsTheLobbyBackToWaiting) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  HuntManager& ma = a.m();
  ASSERT_TRUE(StepUntil([&] { return TextOf(ma.ui_timer) == " 00:20"; }, 15));
  Leave(b);
  ASSERT_TRUE(StepUntil([&] { return ma.playerInfo.size() == 1; }, 1));
  EXPECT_FALSE(ma.isGameEnd) << "no countdown outside a round";
  {
    engine::App::Scope scope(*a.app);
    auto* line =
        KillFeed::Instance()->transform().GetChild(0).gameObject().GetComponent<KillListing>();
    EXPECT_EQ(line->killerDisplay->text, "bob");
    EXPECT_EQ(line->killedDisplay->text, " left the game");
  }
  ASSERT_TRUE(StepUntil([&] { return TextOf(ma.notyMsgText) == "Waiting For Players"; }, 1.5));
  // The clock runs on to 0 and restarts at 59; no round starts.
  std::vector<std::string> shown;
  ASSERT_TRUE(StepUntil(
      [&] {
        const std::string t = TextOf(ma.ui_timer);
        if (shown.empty() || shown.back() != t) shown.push_back(t);
        return t == " 00:59";
      },
      21));
  EXPECT_EQ(shown[shown.size() - 2], " 00:01");
  EXPECT_EQ(ma.roomCurrentRound, 0);
  EXPECT_TRUE(ma.gameRound.empty());
}

TEST_F(MatchJoinLeave, TheOnlyRedPlayerLeavingEndsTheRoundAfterTenSecondsUnderTheNewMaster) {
  setup_.rounds = 3;
  Client& a = Join("ann");  // master, the only red
  Client& b = Join("bob");
  Client& c = Join("cat");
  HuntManager& mb = b.m();
  HuntManager& mc = c.m();
  ASSERT_TRUE(StepUntil([&] { return mb.state == GameState::Playing; }, 40));
  Step(30.5);
  Leave(a);
  ASSERT_TRUE(StepUntil([&] { return mb.isGameEnd && mc.isGameEnd; }, 1));
  const double left = Now();
  for (HuntManager* m : {&mb, &mc}) {
    EXPECT_EQ(TextOf(m->notyMsgText), "Red Team Left. game ends in");
    EXPECT_TRUE(Shown(m->notyMsgObj));
    EXPECT_FALSE(Shown(m->healthbar));
    EXPECT_TRUE(m->isRedTeamLeft);
    EXPECT_NEAR(m->TTime, m->roomRoundTime - 30, 1);
  }
  EXPECT_EQ(b.room().MasterClient(), b.actor());
  // The new master's clock counts the ten seconds and is broadcast; the notice stays.
  ASSERT_TRUE(StepUntil([&] { return TextOf(mc.ui_timer) == " 00:05"; }, 6));
  EXPECT_TRUE(Shown(mc.notyMsgObj));
  ASSERT_TRUE(StepUntil([&] { return mc.gameRound.size() == 2; }, 6));
  EXPECT_NEAR(Now() - left, 10, 1.1);
  EXPECT_FALSE(mc.gameRound[1].isRedTeam) << "blue wins when red has left";
  EXPECT_EQ(c.events.Count(7, b.actor()), 1u) << "the new master closed the round";

  // A side was empty: the match ends after this round, with blue the winner, then the new
  // master balances the sides for the rematch.
  ASSERT_TRUE(StepUntil([&] { return Shown(mc.winerLoserPanel); }, 17));
  EXPECT_TRUE(mc.DefineBlueTeamWinner->gameObject().ActiveSelf());
  EXPECT_EQ(mc.DefineBlueTeamWinner->sprite, mc.winerPng);
  ASSERT_TRUE(
      StepUntil([&] { return mc.roomCurrentRound == 1 && mc.state == GameState::Playing; }, 13));
  EXPECT_EQ(Sides(mc), (std::vector<bool>{true, false}));
  EXPECT_EQ(mb.roundState, RoundState::Hunter) << "after the swap red hunts in round 1";
  EXPECT_EQ(mc.roundState, RoundState::Prop);
}

TEST_F(MatchJoinLeave, ANewcomerDuringTheTeamLeftEndingIsListedButTheEndingGoesOn) {
  setup_.rounds = 3;
  Client& a = Join("ann");
  Client& b = Join("bob");
  Client& c = Join("cat");
  HuntManager& mb = b.m();
  HuntManager& mc = c.m();
  ASSERT_TRUE(StepUntil([&] { return mb.state == GameState::Playing; }, 40));
  Step(30.5);
  Leave(a);
  ASSERT_TRUE(StepUntil([&] { return mb.isGameEnd && mc.isGameEnd; }, 1));
  const double left = Now();
  Step(3);
  // A newcomer is listed in the feed; its record comes later, so the ending goes on.
  Client& d = Join("dan");
  {
    engine::App::Scope scope(*c.app);
    auto* line =
        KillFeed::Instance()->transform().GetChild(0).gameObject().GetComponent<KillListing>();
    EXPECT_EQ(line->killerDisplay->text, "dan");
    EXPECT_EQ(line->killedDisplay->text, " join the game");
  }
  EXPECT_TRUE(mc.isGameEnd);
  // Listed red (fewer red than blue) and, the round being played, spawned at once in its
  // side's role: red plays Prop in round 1.
  HuntManager& md = d.m();
  ASSERT_TRUE(StepUntil([&] { return bool(md.localPlayer); }, 1));
  EXPECT_EQ(Sides(md), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(md.roundState, RoundState::Prop);
  EXPECT_TRUE(IsPropModel(md, TemplateOf(md)));
  EXPECT_TRUE(mc.isGameEnd);
  ASSERT_TRUE(StepUntil([&] { return mc.gameRound.size() == 2; }, 8));
  EXPECT_NEAR(Now() - left, 10, 1.1);
  EXPECT_FALSE(mc.gameRound[1].isRedTeam) << "the ending gave the round to blue";

  // Both sides are listed again when the round ends: the match goes on to round 2.
  ASSERT_TRUE(
      StepUntil([&] { return mc.roomCurrentRound == 2 && mc.state == GameState::Playing; }, 20));
  EXPECT_TRUE(mc.perpetual);
  EXPECT_FALSE(mc.isGameEnd);
  EXPECT_EQ(md.roundState, RoundState::Hunter);
}

TEST_F(MatchJoinLeave, TheMastersClockBroadcastOnItsWayDoesNotUndoATeamLeftEnding) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  Client& c = Join("cat");
  Client& d = Join("dan");  // red with ann
  HuntManager& ma = a.m();
  ASSERT_TRUE(StepUntil([&] { return ma.state == GameState::Playing; }, 40));
  Step(20.3);
  // A phone's latency: each broadcast of the master comes back to it 0.4 s after it went.
  room::LoopbackOptions slow = server_.Network().Options();
  slow.latency = 0.2;
  server_.Network().SetOptions(slow);
  Step(2);
  // Both blue players leave 0.1 s before a tick: the master hears of it while that tick's
  // broadcast is still on its way back.
  const int32_t before = ma.currentMatchTime;
  ASSERT_TRUE(StepUntil([&] { return ma.currentMatchTime != before; }, 2));
  Step(0.9);
  Leave(b);
  Leave(c);
  ASSERT_TRUE(StepUntil([&] { return ma.isGameEnd; }, 1));
  const double left = Now();
  Step(1.5);
  EXPECT_LE(ma.currentMatchTime, 10);
  EXPECT_LE(d.m().currentMatchTime, 10);
  EXPECT_EQ(TextOf(d.m().notyMsgText), "blue team left. game ends in");
  ASSERT_TRUE(StepUntil([&] { return d.m().gameRound.size() == 2; }, 12));
  EXPECT_NEAR(Now() - left, 10, 1.5);
  EXPECT_TRUE(d.m().gameRound[1].isRedTeam) << "red wins when blue has left";
}

TEST_F(MatchJoinLeave, FivePlayersSidesLateJoinerMasterLeavingAndTheMatchGoesOn) {
  setup_.rounds = 3;
  Client& a = Join("ann");
  Client& b = Join("bob");
  Client& c = Join("cat");
  Client& d = Join("dan");
  HuntManager& mb = b.m();
  ASSERT_TRUE(StepUntil([&] { return mb.state == GameState::Playing; }, 40));
  Step(2);
  // A fifth player joins during round 1: listed blue, so a hunter now, spawned at once.
  Client& e = Join("eve");
  HuntManager& me = e.m();
  ASSERT_TRUE(StepUntil([&] { return bool(me.localPlayer); }, 2));
  EXPECT_EQ(Sides(me), (std::vector<bool>{true, false, false, true, false}));
  EXPECT_EQ(me.roundState, RoundState::Hunter);
  EXPECT_EQ(TemplateOf(me), me.player_Hunter[me.hunterPlayerIndex]);
  EXPECT_TRUE(std::any_of(
      me.spawn_points_Hunter.begin(), me.spawn_points_Hunter.end(),
      [&](const SpawnPoint& p) { return p.position == me.localPlayer->transform().Position(); }));
  EXPECT_TRUE(IsPropModel(d.m(), TemplateOf(d.m())));
  EXPECT_FALSE(Shown(me.TeamPanel)) << "joined after the countdown";
  ASSERT_TRUE(StepUntil(
      [&] { return me.currentMatchTime > 0 && me.currentMatchTime < me.roomRoundTime; }, 2));

  // The master leaves mid-round; red keeps dan, so the round runs on under bob.
  Step(5);
  Leave(a);
  Step(1);
  EXPECT_EQ(b.room().MasterClient(), b.actor());
  EXPECT_FALSE(mb.isGameEnd);
  const int32_t clock = mb.currentMatchTime;
  Step(3);
  EXPECT_NEAR(e.m().currentMatchTime, clock - 3, 1);
  ASSERT_TRUE(
      StepUntil([&] { return mb.roomCurrentRound == 2 && mb.state == GameState::Playing; }, 100));
  EXPECT_TRUE(mb.gameRound[1].isRedTeam) << "red props outlasted the clock";
  EXPECT_GE(e.events.Count(3, b.actor()), 1u) << "the new master started round 2";
  for (Client* x : {&b, &c, &d, &e}) {
    EXPECT_EQ(x->m().playerInfo.size(), 4u) << x->name;
    EXPECT_EQ(x->m().roomCurrentRound, 2) << x->name;
  }
  EXPECT_EQ(d.m().roundState, RoundState::Hunter);
  EXPECT_TRUE(IsPropModel(mb, TemplateOf(mb)));
}

TEST_F(MatchJoinLeave, RematchBalancesFivePlayersByListOrder) {
  setup_.rounds = 1;
  std::vector<Client*> all;
  for (const char* name : {"ann", "bob", "cat", "dan", "eve"}) all.push_back(&Join(name));
  HuntManager& mc = all[2]->m();
  Step(0.5);
  EXPECT_EQ(Sides(mc), (std::vector<bool>{true, false, false, true, false}));
  ASSERT_TRUE(StepUntil([&] { return Shown(mc.rematchPanel); }, 40 + 85 + 20));
  Step(0.5);
  for (size_t k = 0; k < all.size(); ++k) {
    HuntManager& m = all[k]->m();
    ASSERT_EQ(Sides(m), (std::vector<bool>{true, false, true, false, true})) << all[k]->name;
    for (size_t i = 0; i < m.playerInfo.size(); ++i)
      EXPECT_EQ(m.playerInfo[i].Team, i % 2 == 0 ? RoundState::Prop : RoundState::Hunter)
          << all[k]->name;
    EXPECT_EQ(all[k]->IsAwayTeam(), m.playerInfo[k].PlayerTeam) << all[k]->name;
  }
  // After the rematch's swap the red side hunts in round 1.
  ASSERT_TRUE(
      StepUntil([&] { return mc.roomCurrentRound == 1 && mc.state == GameState::Playing; }, 13));
  EXPECT_EQ(mc.roundState, RoundState::Hunter);
  EXPECT_EQ(all[3]->m().roundState, RoundState::Prop);
}

TEST_F(MatchJoinLeave, LeavingTheRoomShowsTheLeavePanelOverTheMapCamera) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  HuntManager& mb = b.m();
  ASSERT_TRUE(StepUntil([&] { return mb.state == GameState::Playing; }, 40));
  Step(1);
  mb.HudPanel->SetActive(true);  // as the player object shows it
  Leave(b);
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.LeaveRoomPanel); }, 1));
  EXPECT_TRUE(Shown(mb.mapcam));
  EXPECT_FALSE(Shown(mb.HudPanel));
  engine::App::Scope scope(*b.app);
  EXPECT_FALSE(offline::UIManager::instance()->controllerButton->ActiveSelf());
  (void)a;
}

}  // namespace
}  // namespace match::test
