// Operations of the controller on one client in a room, with the real scene: ordering, sides,
// side checks, the leaderboard cards, the settings panel, start-up failures.
#include "support/match_fixture.h"

#include <limits>

#include "common/seams.h"

namespace match::test {
namespace {

using MatchController = MatchFixture;

// The side (red) and the role (team) are separate arguments, so a record can pair them freely.
// Score is no constructor argument here and is set afterwards; kills, deaths and PropTime start at
// 0 and the player is alive.
PlayerInfo Record(const char* name, int32_t actor, RoundState team, bool red, int32_t score = 0) {
  PlayerInfo r(ProfileData{name, 1, 0}, actor, 0, 0, team, red, true, 0);
  r.Score = score;
  return r;
}

std::vector<int32_t> Actors(const std::vector<PlayerInfo>& list) {
  std::vector<int32_t> out;
  for (const PlayerInfo& r : list) out.push_back(r.actor);
  return out;
}

TEST_F(MatchController, LeaderboardOrderPutsPropsFirstByScoreKeepingListOrderOnTies) {
  HuntManager& m = Join("ann").m();
  // Roles, scores and list positions are mixed so that each sort key shows. Actor 5 is neutral and
  // ranks among the props: 4 (7 points), 5 (1), 2 (0). The hunters follow: 6 (9 points), then 1
  // and 3, which tie at 5 and keep their list order.
  const std::vector<PlayerInfo> list = {
      Record("h1", 1, RoundState::Hunter, true, 5),  Record("p1", 2, RoundState::Prop, false, 0),
      Record("h2", 3, RoundState::Hunter, true, 5),  Record("p2", 4, RoundState::Prop, false, 7),
      Record("n", 5, RoundState::neutral, false, 1), Record("h3", 6, RoundState::Hunter, true, 9)};
  EXPECT_EQ(Actors(m.SortPlayersStats(list)), (std::vector<int32_t>{4, 5, 2, 6, 1, 3}));
  EXPECT_EQ(Actors(list), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}))
      << "the input is left as it was";
}

TEST_F(MatchController, NewPlayersGetRedBlueBlueRedBlueRed) {
  HuntManager& m = Join("ann").m();
  // Joining has already listed ann; the count of sides must start from an empty list.
  m.playerInfo.clear();
  std::vector<bool> sides;
  for (int32_t i = 0; i < 6; ++i) {
    // GetTeam answers from the records listed so far, so each answer has to be pushed before the
    // next call. An empty list gives red; after that red is given only when it has fewer players
    // than blue. One red and one blue gives blue, one red and two blue gives red, two of each
    // gives blue again.
    sides.push_back(m.GetTeam());
    m.playerInfo.push_back(Record("x", 10 + i, RoundState::Hunter, sides.back()));
  }
  EXPECT_EQ(sides, (std::vector<bool>{true, false, false, true, false, true}));
}

// The result is true when a side has no players. With nobody listed at all, only the blue flag is
// raised, not both.
TEST_F(MatchController, SideCheckSetsTheFlagOfTheEmptySide) {
  HuntManager& m = Join("ann").m();
  const struct {
    std::vector<bool> sides;
    bool result, redLeft, blueLeft;
  } cases[] = {
      {{true, false}, false, false, false},
      {{false, false}, true, true, false},
      {{true}, true, false, true},
      {{}, true, false, true},
  };
  for (const auto& c : cases) {
    m.playerInfo.clear();
    for (bool red : c.sides) m.playerInfo.push_back(Record("x", 1, RoundState::Hunter, red));
    // Both flags are reset before each row, so a flag raised by the previous row cannot pass for
    // this one's.
    m.isRedTeamLeft = m.isBlueTeamLeft = false;
    EXPECT_EQ(m.checkTeamMember(), c.result) << c.sides.size();
    EXPECT_EQ(m.isRedTeamLeft, c.redLeft);
    EXPECT_EQ(m.isBlueTeamLeft, c.blueLeft);
  }
}

TEST_F(MatchController, LeaderboardCardsShowKillPointsAndPropTime) {
  Client& a = Join("ann");
  HuntManager& m = a.m();
  PlayerInfo hunter = Record("ann", a.actor(), RoundState::Hunter, true);
  hunter.kills = 3;
  PlayerInfo prop = Record("zed", 99, RoundState::Prop, false);
  prop.PropTime = 125;
  prop.isAlive = false;
  // The list is replaced by hand. Actor 99 is not in the room, so its card can come from the
  // record alone.
  m.playerInfo = {hunter, prop};
  engine::App::Scope scope(*a.app);
  m.Leaderboard(m.ui_leaderboard.Get());
  auto red = LiveChildren(m.ui_ContentHunter), blue = LiveChildren(m.ui_ContentProp);
  ASSERT_EQ(red.size(), 1u);
  ASSERT_EQ(blue.size(), 1u);
  auto field = [](engine::GameObject* card, const char* name) {
    return card->transform().Find(name)->gameObject().GetComponent<engine::Text>()->text;
  };
  // The record's Score is 0; the card's 300 comes from the kills, 3 at 100 points each.
  EXPECT_EQ(field(red[0], "Score Value"), "300");
  EXPECT_EQ(field(red[0], "Kills Value"), "3");
  EXPECT_EQ(field(red[0], "Deaths Value"), " 00:00");
  // The "Deaths Value" field shows the time survived as a prop, not the death count: 125 s is 2
  // min 5 s. The text begins with a space.
  EXPECT_EQ(field(blue[0], "Deaths Value"), " 02:05");
  EXPECT_TRUE(red[0]->transform().GetChild(0).gameObject().ActiveSelf()) << "own row";
  EXPECT_FALSE(red[0]->transform().GetChild(1).gameObject().ActiveSelf());
  EXPECT_TRUE(blue[0]->transform().GetChild(1).gameObject().ActiveSelf()) << "dead marker";
  EXPECT_TRUE(Shown(m.ui_leaderboard));
  // Refilling replaces the cards; the stored region picks the region name.
  a.app->Settings().SetInt("region", 3);
  m.Leaderboard(m.ui_leaderboard.Get());
  EXPECT_EQ(LiveChildren(m.ui_ContentHunter).size(), 1u);
  EXPECT_EQ(TextOf(m.regionText), "Asia");
}

// Presses at 0, 2 and 3 s show, hide and show the panel. The second press does not cancel the
// timer of the first, so the panel is still up at 5.9 s and gone by 6.1 s, although it was last
// opened only about 3 s before.
TEST_F(MatchController, SettingPanelHidesSixSecondsAfterTheFirstPress) {
  Client& a = Join("ann");
  HuntManager& m = a.m();
  engine::GameObject* panel = nullptr;
  {
    engine::App::Scope scope(*a.app);
    // Find skips inactive objects, so the panel is looked up by walking the whole object list.
    for (const auto& o : a.app->Objects().All())
      if (o->name() == "QuickSettingsPanel") panel = o.get();
  }
  ASSERT_NE(panel, nullptr);
  {
    // Direct calls into the controller are made inside the client's app scope, which is closed
    // again before Step runs the clients.
    engine::App::Scope scope(*a.app);
    m.SettingPanel(panel);
  }
  EXPECT_TRUE(panel->ActiveSelf());
  Step(2);
  {
    engine::App::Scope scope(*a.app);
    m.SettingPanel(panel);
  }
  EXPECT_FALSE(panel->ActiveSelf());
  Step(1);
  {
    engine::App::Scope scope(*a.app);
    m.SettingPanel(panel);
  }
  EXPECT_TRUE(panel->ActiveSelf());
  Step(2.9);
  EXPECT_TRUE(panel->ActiveSelf());
  Step(0.2);
  EXPECT_FALSE(panel->ActiveSelf()) << "6 s after the first press";
  EXPECT_FALSE(m.isSettingShow);
}

TEST_F(MatchController, PlayerControlsFollowTheFiveFlags) {
  Client& a = Join("ann");
  HuntManager& m = a.m();
  engine::App::Scope scope(*a.app);
  // The flags are, in order, fire, reload, zoom, jump and health bar. The second call inverts all
  // five, so each control is seen switching both ways.
  m.PlayerControll(false, false, false, true, true);
  EXPECT_EQ((std::vector<bool>{Shown(m.fireButton), Shown(m.reloadButton), Shown(m.zoomButtin),
                               Shown(m.JumpButton), Shown(m.healthbar)}),
            (std::vector<bool>{false, false, false, true, true}));
  m.PlayerControll(true, true, true, false, false);
  EXPECT_EQ((std::vector<bool>{Shown(m.fireButton), Shown(m.reloadButton), Shown(m.zoomButtin),
                               Shown(m.JumpButton), Shown(m.healthbar)}),
            (std::vector<bool>{true, true, true, false, false}));
}

TEST_F(MatchController, TheMastersOwnRecordIsFirstAndUpdateMatchNeverReachesIt) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  Step(0.5);
  HuntManager& ma = a.m();
  ASSERT_EQ(ma.playerInfo.size(), 2u);
  EXPECT_EQ(ma.playerInfo[0].actor, a.actor());
  // In the lobby the red side is listed as Hunter; round 1 turns the roles around and red hides.
  EXPECT_EQ(ma.playerInfo[0].Team, RoundState::Hunter);
  // Event 0 is NewPlayer and event 6 is UpdateMatch. The master lists itself from its own
  // NewPlayer, while bob gets his list from the master's UpdateMatch, possibly more than once.
  EXPECT_EQ(a.events.Count(0, a.actor()), 1u) << "its own NewPlayer came back to it";
  EXPECT_EQ(a.events.Count(6), 0u);
  EXPECT_GE(b.events.Count(6, a.actor()), 1u);
}

TEST_F(MatchController, MissingRoundPropertiesStopStartUpBeforeTheClock) {
  // The test creates its own room with its own properties instead of going through Join.
  room_made_ = true;
  Client& a = Add("ann");
  // Three rounds would be in range; only the integer type is wrong. RoomRoundTime is absent as
  // well, but the check on RoomTotalRounds already stops the start-up.
  ASSERT_TRUE(a.room().CreateRoom(
      "bad", room::RoomOptions{},
      {{"GameMode", room::Value("PropHunt")}, {"RoomTotalRounds", room::Value(int16_t{3})}}));
  ASSERT_TRUE(StepUntil([&] { return a.room().InRoom(); }, 3));
  Step(3);
  EXPECT_TRUE(a.Logged(
      "room property \"RoomTotalRounds\" is int16, expected int32; the match does not start"));
  HuntManager& m = a.m();
  // A timerRoutine of 0 means that no clock was started.
  EXPECT_EQ(m.timerRoutine, 0u);
  EXPECT_TRUE(m.playerInfo.empty()) << "no NewPlayer was sent";
  EXPECT_FALSE(m.localPlayer);
}

// The menu's message popup, as far as the match reaches it.
struct PopupSeen : engine::Component, common::MessagePopup {
  // Null until the scene set-up points it at the test's list; a message arriving before that is
  // dropped.
  std::vector<std::pair<std::string, std::string>>* shown = nullptr;
  void Awake() override { common::Provide<common::MessagePopup>(*this); }
  void showMessagePopUp(const std::string& heading, const std::string& text) override {
    if (shown) shown->emplace_back(heading, text);
  }
};

TEST_F(MatchController, RoundsAndRoundTimesTheMenuCannotOfferAreRefusedWithAMessage) {
  room_made_ = true;
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The accepted rows are the two ends of both ranges. Each refused row breaks one property and
  // keeps the other valid, so the logged name shows which check fired.
  const struct {
    int32_t rounds, minutes;
    const char* refused;  // the log line's words, or null when the match starts
  } cases[] = {
      {1, 1, nullptr},
      {10, 5, nullptr},
      {0, 3, "\"RoomTotalRounds\" is 0, outside 1..10"},
      {11, 3, "\"RoomTotalRounds\" is 11, outside 1..10"},
      {-1, 3, "\"RoomTotalRounds\" is -1, outside 1..10"},
      {kMax, 3, "\"RoomTotalRounds\" is 2147483647, outside 1..10"},
      {4, 0, "\"RoomRoundTime\" is 0, outside 1..5"},
      {4, 6, "\"RoomRoundTime\" is 6, outside 1..5"},
      {4, -5, "\"RoomRoundTime\" is -5, outside 1..5"},
      {4, kMax, "\"RoomRoundTime\" is 2147483647, outside 1..5"},
  };
  int n = 0;
  for (const auto& k : cases) {
    const std::string label = fmt::format("{} rounds of {} min", k.rounds, k.minutes);
    Client& c = Add(fmt::format("p{}", ++n));
    std::vector<std::pair<std::string, std::string>> popups;
    c.app->Scenes().Register("MultiplayerMenu", [&popups](engine::App& app) {
      app.Objects().Create("Menu")->AddComponent<PopupSeen>().shown = &popups;
    });
    ASSERT_TRUE(c.room().CreateRoom(fmt::format("room {}", n), room::RoomOptions{},
                                    {{"GameMode", room::Value("PropHunt")},
                                     {"RoomTotalRounds", room::Value(k.rounds)},
                                     {"RoomRoundTime", room::Value(k.minutes)}}));
    ASSERT_TRUE(StepUntil([&] { return NetworkManager::InstanceOf(*c.app) != nullptr; }, 3))
        << label;
    Step(5);  // the way home: 3 s, then the menu loads
    if (!k.refused) {
      EXPECT_TRUE(c.room().InRoom()) << label;
      EXPECT_NE(c.m().timerRoutine, 0u) << label;
      // The panel holds one entry per round, so the count shows that the round property was really
      // used.
      EXPECT_EQ(LiveChildren(c.m().redTeamContent).size(), static_cast<size_t>(k.rounds)) << label;
      EXPECT_TRUE(popups.empty()) << label;
      continue;
    }
    EXPECT_TRUE(c.Logged(std::string(k.refused) + "; the match does not start")) << label;
    EXPECT_FALSE(c.room().InRoom()) << label;
    EXPECT_EQ(c.app->Scenes().ActiveScene(), "MultiplayerMenu") << label;
    ASSERT_EQ(popups.size(), 1u) << label;
    EXPECT_EQ(popups[0].first, "OOPS") << label;
    EXPECT_FALSE(popups[0].second.empty()) << label;
    // Another second in the menu would bring out a message that repeats.
    Step(1);
    EXPECT_EQ(popups.size(), 1u) << label << ": shown once";
  }
}

TEST_F(MatchController, NotConnectedTheControllerSendsThePlayerHome) {
  engine::App app;
  engine::App::Scope scope(app);
  scenes::prophunt::Register(app);
  // This app has no room connection and is never stepped: loading the scene must by itself be
  // enough to start the way home.
  app.Scenes().LoadSceneNow(scenes::prophunt::kSceneName);
  // Find sees active objects only: the loading panel of PropHuntManager.GameHome is up.
  EXPECT_NE(app.Objects().Find("LoadingPanel"), nullptr);
}

}  // namespace
}  // namespace match::test
