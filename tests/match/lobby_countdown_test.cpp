// The lobby countdown and the first round, alone and with a second player.
#include "support/match_fixture.h"

namespace match::test {
namespace {

using MatchLobby = MatchFixture;

TEST_F(MatchLobby, AloneTheClockLoopsFrom59UnderWaitingForPlayers) {
  Client& a = Join("ann");
  HuntManager& m = a.m();
  // The clock is broadcast once a second; collect what the clock shows at each change.
  std::vector<std::string> shown;
  for (int i = 0; i < 130 * 20; ++i) {
    Frame();
    const std::string t = TextOf(m.ui_timer);
    if (shown.empty() || shown.back() != t) shown.push_back(t);
  }
  EXPECT_EQ(shown.front(), " 00:59");
  // 59 down to 1, then 59 again: never 0, no round.
  const auto wrap = std::find(shown.begin() + 1, shown.end(), " 00:59");
  ASSERT_NE(wrap, shown.end());
  EXPECT_EQ(*(wrap - 1), " 00:01");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), " 00:00"), 0);
  EXPECT_EQ(TextOf(m.notyMsgText), "Waiting For Players");
  EXPECT_TRUE(Shown(m.notyMsgObj));
  EXPECT_EQ(m.roomCurrentRound, 0);
  EXPECT_TRUE(m.gameRound.empty());
  EXPECT_FALSE(m.isMatchReady);
  EXPECT_EQ(a.events.Count(3), 0u);  // no NewMatch
  // The waiting spawn: a hunter model at a props' spawn point; the only record is a red hunter.
  ASSERT_TRUE(m.localPlayer);
  EXPECT_EQ(m.localPlayer->GetComponent<room::NetworkView>()->TemplateName(),
            m.player_Hunter[m.hunterPlayerIndex]);
  ASSERT_EQ(m.playerInfo.size(), 1u);
  EXPECT_EQ(m.playerInfo[0].Team, RoundState::Hunter);
  EXPECT_TRUE(m.playerInfo[0].PlayerTeam);
  EXPECT_TRUE(a.IsAwayTeam());
}

TEST_F(MatchLobby, SecondPlayerStartsTheCountdownAndRoundOneWithTheMasterAsProp) {
  Client& a = Join("ann");
  Step(5);
  Client& b = Join("bob");
  HuntManager& ma = a.m();
  HuntManager& mb = b.m();
  ASSERT_TRUE(StepUntil([&] { return TextOf(mb.ui_timer) == " 00:30"; }, 3));
  for (HuntManager* m : {&ma, &mb}) {
    EXPECT_EQ(TextOf(m->notyMsgText), "Game Start In");
    EXPECT_TRUE(Shown(m->notyMsgObj));
  }
  // Sides: the master red, the second blue; the second's role is the opposite of the master's.
  EXPECT_TRUE(a.IsAwayTeam());
  EXPECT_FALSE(b.IsAwayTeam());
  ASSERT_EQ(mb.playerInfo.size(), 2u);
  EXPECT_EQ(mb.playerInfo[1].Team, RoundState::Prop);

  // At 1 the team panel lists the roles as they stand before the swap.
  ASSERT_TRUE(StepUntil([&] { return TextOf(mb.ui_timer) == " 00:01"; }, 31));
  for (HuntManager* m : {&ma, &mb}) {
    EXPECT_TRUE(m->isMatchStart);
    EXPECT_TRUE(Shown(m->TeamPanel));
    EXPECT_FALSE(Shown(m->notyMsgObj));
    auto hunters = LiveChildren(m->hunterContent), props = LiveChildren(m->propContent);
    ASSERT_EQ(hunters.size(), 1u);
    ASSERT_EQ(props.size(), 1u);
    auto texts = hunters[0]->GetComponentsInChildren<engine::Text>(true);
    EXPECT_EQ(texts[0]->text, "1");
    EXPECT_EQ(texts[1]->text, "ann");
  }
  // The own card is marked: black name, the cell sprite.
  auto own = LiveChildren(mb.propContent)[0];
  EXPECT_EQ(own->GetComponentsInChildren<engine::Text>(true)[1]->color, engine::Color(0, 0, 0, 1));
  EXPECT_EQ(own->GetComponent<engine::Image>()->sprite, mb.contentCellSprite);
  EXPECT_NE(LiveChildren(ma.propContent)[0]->GetComponent<engine::Image>()->sprite,
            ma.contentCellSprite);

  // 0: the placeholder round closes; 3.5 s later round 1 is under way.
  ASSERT_TRUE(StepUntil([&] { return ma.gameRound.size() == 1; }, 2));
  const double closed = Now();
  EXPECT_TRUE(StepUntil(
      [&] { return mb.state == GameState::Playing && ma.state == GameState::Playing; }, 5));
  EXPECT_NEAR(Now() - closed, 3.5, 0.2);
  EXPECT_EQ(ma.roomCurrentRound, 1);
  EXPECT_EQ(mb.roomCurrentRound, 1);
  EXPECT_EQ(ma.roundState, RoundState::Prop);
  EXPECT_EQ(mb.roundState, RoundState::Hunter);
  EXPECT_FALSE(Shown(ma.TeamPanel));
  EXPECT_FALSE(Shown(ma.breakableObject));
  EXPECT_TRUE(Shown(ma.nonBreakableObject));
  Step(0.2);
  // In-round spawns: the prop as one of the prop models at a prop spawn point, the hunter as
  // its hunter model; one player object per client, seen by both.
  ASSERT_TRUE(ma.localPlayer && mb.localPlayer);
  const auto& propModels = ma.player_Prop;
  EXPECT_EQ(ma.localPlayer->GetComponent<room::NetworkView>()->TemplateName(),
            propModels[ma.randomPlayerProp]);
  EXPECT_EQ(mb.localPlayer->GetComponent<room::NetworkView>()->TemplateName(),
            mb.player_Hunter[mb.hunterPlayerIndex]);
  for (Client* c : {&a, &b}) {
    engine::App::Scope scope(*c->app);
    size_t players = 0;
    for (engine::GameObject* o : c->app->Objects().FindGameObjectsWithTag("Player"))
      if (o->GetComponent<room::NetworkView>()) ++players;
    EXPECT_EQ(players, 2u) << c->name;
  }
}

TEST_F(MatchLobby, HidingPanelShowsItsImageToHuntersOnly) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  HuntManager& ma = a.m();
  HuntManager& mb = b.m();
  ASSERT_TRUE(StepUntil([&] { return mb.state == GameState::Playing; }, 45));
  ASSERT_TRUE(StepUntil([&] { return mb.currentMatchTime == ma.roomRoundTime - 5; }, 8));
  for (HuntManager* m : {&ma, &mb}) {
    ASSERT_TRUE(Shown(m->waitForPropsHidingPanel));
    EXPECT_FALSE(Shown(m->_timeObj));
    EXPECT_EQ(m->waitForPropsHidingPanel->GetComponent<JustTimer>()->timeShow->text, "00:15");
  }
  EXPECT_FALSE(ma.waitForPropsHidingPanel->GetComponent<engine::Image>()->Enabled());  // prop
  EXPECT_TRUE(mb.waitForPropsHidingPanel->GetComponent<engine::Image>()->Enabled());   // hunter
  // After 20 s the clock takes over.
  ASSERT_TRUE(StepUntil([&] { return mb.currentMatchTime == mb.roomRoundTime - 21; }, 17));
  EXPECT_FALSE(Shown(mb.waitForPropsHidingPanel));
  EXPECT_TRUE(Shown(mb._timeObj));
  EXPECT_EQ(TextOf(mb.ui_timer), " 00:59");
}

}  // namespace
}  // namespace match::test
