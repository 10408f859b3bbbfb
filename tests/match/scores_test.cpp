// Deaths in a round of three players: counters, the kill feed, the score messages, the
// all-props-dead close, the leaderboard, spectating, and one death a life.
#include "support/match_fixture.h"

namespace match::test {
namespace {

class MatchScores : public MatchFixture {
 protected:
  // What the owner's copy of a dead prop does: report the death through the controller.
  void Dies(Client& prop, Client& killer) {
    engine::App::Scope scope(*prop.app);
    prop.m().ChangeStat_S(prop.actor(), killer.actor(), 0, 0);
  }
  static std::vector<std::pair<std::string, std::string>> Feed(Client& c) {
    engine::App::Scope scope(*c.app);
    std::vector<std::pair<std::string, std::string>> lines;
    KillFeed* feed = KillFeed::Instance();
    for (engine::Transform* t : feed->transform().Children()) {
      if (t->gameObject().PendingDestroy()) continue;
      auto* l = t->gameObject().GetComponent<KillListing>();
      lines.emplace_back(l->killerDisplay->text, l->killedDisplay->text);
    }
    return lines;
  }
  static engine::GameObject* Card(HuntManager& m, const engine::Ref<engine::GameObject>& column,
                                  const std::string& name) {
    for (engine::GameObject* card : LiveChildren(column))
      for (engine::Transform* t : card->transform().Children())
        if (t->gameObject().name() == "Username" &&
            t->gameObject().GetComponent<engine::Text>()->text == name)
          return card;
    (void)m;
    return nullptr;
  }
  static std::string Field(engine::GameObject* card, const std::string& name) {
    if (!card) return "<no card>";
    return card->transform().Find(name)->gameObject().GetComponent<engine::Text>()->text;
  }
};

// With latency the master's own clock runs ahead of its broadcasts: its own prop dying just
// before a tick must get the same prop time on the master as on every other client.
TEST_F(MatchScores, MastersOwnPropDyingBeforeATickGetsTheSamePropTimeEverywhere) {
  Client& a = Join("ann");  // red: the prop of round 1, and the master
  Client& b = Join("bob");
  HuntManager& ma = a.m();
  ASSERT_TRUE(StepUntil([&] { return ma.state == GameState::Playing; }, 40));
  Step(20.3);
  room::LoopbackOptions slow = server_.Network().Options();
  slow.latency = 0.2;
  server_.Network().SetOptions(slow);
  Step(2);
  const int32_t before = ma.currentMatchTime;
  ASSERT_TRUE(StepUntil([&] { return ma.currentMatchTime != before; }, 2));
  Step(0.9);  // the next tick comes before the report is back on the master
  Dies(a, b);
  ASSERT_TRUE(
      StepUntil([&] { return !ma.playerInfo[0].isAlive && !b.m().playerInfo[0].isAlive; }, 2));
  EXPECT_GT(ma.playerInfo[0].PropTime, 0);
  EXPECT_EQ(ma.playerInfo[0].PropTime, b.m().playerInfo[0].PropTime);
}

TEST_F(MatchScores, KillsDeathsPropTimeFeedAndTheAllPropsDeadClose) {
  Client& a = Join("ann");  // red: the prop of round 1
  Client& b = Join("bob");
  Step(1);
  Client& c = Join("cat");
  Step(0.5);
  // Join lines on the master, newest first, each gone 10 s after it was added.
  EXPECT_EQ(Feed(a), (std::vector<std::pair<std::string, std::string>>{{"cat", " join the game"},
                                                                       {"bob", " join the game"}}));
  Step(9.2);
  EXPECT_EQ(Feed(a), (std::vector<std::pair<std::string, std::string>>{{"cat", " join the game"}}));
  Step(1);
  EXPECT_TRUE(Feed(a).empty());

  HuntManager& ma = a.m();
  ASSERT_TRUE(StepUntil([&] { return ma.state == GameState::Playing; }, 40));
  // 25 s into the round, half a second after the clock's broadcast.
  ASSERT_TRUE(StepUntil([&] { return c.m().currentMatchTime == ma.roomRoundTime - 25; }, 27));
  Step(0.5);
  const size_t endsBefore = c.events.Count(7);
  Dies(a, b);
  Step(0.3);
  for (Client* x : {&a, &b, &c}) {
    HuntManager& m = x->m();
    ASSERT_EQ(m.playerInfo.size(), 3u) << x->name;
    EXPECT_FALSE(m.playerInfo[0].isAlive) << x->name;
    EXPECT_EQ(m.playerInfo[0].deaths, 1) << x->name;
    EXPECT_EQ(m.playerInfo[0].PropTime, 25) << x->name;
    EXPECT_EQ(m.playerInfo[1].kills, 1) << x->name;
    EXPECT_EQ(m.playerInfo[2].kills, 0) << x->name;
    ASSERT_FALSE(Feed(*x).empty()) << x->name;
    using Line = std::pair<std::string, std::string>;
    EXPECT_EQ(Feed(*x).front(), Line("bob", "ann")) << x->name;
  }
  EXPECT_EQ(TextOf(ma.ScoreState), "+1 Death");
  EXPECT_TRUE(ma.ScoreState->gameObject().ActiveSelf());
  EXPECT_EQ(TextOf(b.m().ScoreState), "+1 kill");
  EXPECT_FALSE(c.m().ScoreState->gameObject().ActiveSelf());
  // The only prop is dead: the master alone closes the round, for the hunters' side (blue).
  EXPECT_EQ(c.events.Count(7), endsBefore + 1);
  EXPECT_EQ(c.events.Count(7, a.actor()), c.events.Count(7));
  ASSERT_EQ(c.m().gameRound.size(), 2u);
  EXPECT_FALSE(c.m().gameRound[1].isRedTeam);
  EXPECT_TRUE(Shown(c.m().winnerPanel));

  // The leaderboard after the round result: 100 points a kill, time survived as a prop.
  ASSERT_TRUE(StepUntil([&] { return Shown(c.m().ui_leaderboard); }, 10));
  HuntManager& mc = c.m();
  engine::GameObject* annCard = Card(mc, mc.ui_ContentHunter, "ann");  // red column
  engine::GameObject* bobCard = Card(mc, mc.ui_ContentProp, "bob");    // blue column
  EXPECT_EQ(Field(annCard, "Deaths Value"), " 00:25");
  EXPECT_EQ(Field(annCard, "Score Value"), "0");
  EXPECT_EQ(Field(bobCard, "Score Value"), "100");
  EXPECT_EQ(Field(bobCard, "Kills Value"), "1");
  EXPECT_TRUE(annCard->transform().GetChild(1).gameObject().ActiveSelf()) << "dead marker";
  EXPECT_FALSE(bobCard->transform().GetChild(1).gameObject().ActiveSelf());
  EXPECT_FALSE(bobCard->transform().GetChild(0).gameObject().ActiveSelf()) << "not cat's row";
  EXPECT_TRUE(
      Card(mc, mc.ui_ContentProp, "cat")->transform().GetChild(0).gameObject().ActiveSelf());
  EXPECT_TRUE(mc.ui_leaderboard->transform().Find("TDM")->gameObject().ActiveSelf());
  EXPECT_EQ(TextOf(mc.regionText), "Europe");
  // Round icons: blue won round 1.
  engine::GameObject& blueIcon =
      mc.ui_ContentPropWinner->transform().GetChild(0).GetChild(0).gameObject();
  EXPECT_TRUE(blueIcon.ActiveSelf());
  EXPECT_EQ(blueIcon.GetComponent<engine::Image>()->sprite, mc.winSprite);
  EXPECT_TRUE(blueIcon.GetComponent<ShineEffect>()->Enabled());
  EXPECT_FALSE(
      mc.ui_ContentPropWinner->transform().GetChild(1).GetChild(0).gameObject().ActiveSelf());

  // Counters live on into the next round; isAlive is reset.
  ASSERT_TRUE(StepUntil([&] { return mc.roomCurrentRound == 2; }, 8));
  EXPECT_TRUE(mc.playerInfo[0].isAlive);
  EXPECT_EQ(mc.playerInfo[0].deaths, 1);
  EXPECT_EQ(mc.playerInfo[1].kills, 1);
}

TEST_F(MatchScores, ADumpSendsTheTwoElementLayoutAndLeavesTheKillerNameEmpty) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  HuntManager& mb = b.m();
  ASSERT_TRUE(StepUntil([&] { return mb.state == GameState::Playing; }, 40));
  Step(3);
  {
    engine::App::Scope scope(*a.app);
    a.m().ChangeStat_S(a.actor(), -1, 0, 50);  // the prop dumped itself
  }
  Step(0.3);
  ASSERT_GE(b.events.Count(2), 1u);
  const room::EventData& stat = *std::find_if(b.events.events.rbegin(), b.events.events.rend(),
                                              [](const room::EventData& e) { return e.code == 2; });
  EXPECT_EQ(room::ToDebugString(stat.payload),
            fmt::format("array [int32 {}, int32 -1]", a.actor()));
  using Line = std::pair<std::string, std::string>;
  EXPECT_EQ(Feed(b).front(), Line("", "ann"));
  EXPECT_EQ(mb.playerInfo[0].deaths, 1);
  EXPECT_EQ(mb.playerInfo[1].kills, 0);
  // The check runs as for a kill: no prop left, the round goes to the hunters.
  ASSERT_EQ(mb.gameRound.size(), 2u);
  EXPECT_FALSE(mb.gameRound[1].isRedTeam);
}

TEST_F(MatchScores, ADeadPropWatchesTheNextLivingPropThenTheMapCamera) {
  Client& a = Join("ann");
  Client& b = Join("bob");
  Client& c = Join("cat");
  HuntManager& mb = b.m();
  // Round 2: the blue side (bob, cat) plays the props.
  ASSERT_TRUE(
      StepUntil([&] { return mb.roomCurrentRound == 2 && mb.state == GameState::Playing; }, 150));
  Step(1);
  ASSERT_EQ(mb.roundState, RoundState::Prop);
  Dies(b, a);
  Step(0.3);
  ASSERT_TRUE(Shown(mb.spectatePanel));
  EXPECT_EQ(
      mb.spectatePanel->transform().GetChild(0).gameObject().GetComponent<engine::Text>()->text,
      "spectating cat");
  // cat's prop on bob's client has its camera object shown.
  engine::GameObject* catProp = nullptr;
  {
    engine::App::Scope scope(*b.app);
    for (engine::GameObject* o : b.app->Objects().FindGameObjectsWithTag("Player"))
      if (auto* v = o->GetComponent<room::NetworkView>(); v && v->Owner() == c.actor()) catProp = o;
  }
  ASSERT_NE(catProp, nullptr);
  EXPECT_TRUE(catProp->GetComponent<match::PropView>()->CameraObject()->ActiveSelf());
  EXPECT_FALSE(Shown(mb.mapcam));
  EXPECT_EQ(a.m().state, GameState::Playing) << "one prop is still alive";

  Dies(c, a);
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.mapcam); }, 0.3));
  // Shown by the spectate step, before the round's end arrives.
  EXPECT_EQ(mb.state, GameState::Playing) << "no living prop left to watch";
  EXPECT_EQ(mb.playerInfo[2].isAlive, false);
  Step(0.3);
  ASSERT_EQ(mb.gameRound.size(), 3u);
  EXPECT_TRUE(mb.gameRound[2].isRedTeam) << "red hunted and won round 2";
  // The next round hides the spectate panel.
  ASSERT_TRUE(StepUntil([&] { return mb.roomCurrentRound == 3; }, 17));
  EXPECT_FALSE(Shown(mb.spectatePanel));
}

}  // namespace
}  // namespace match::test

namespace match::test {
namespace {

// A death counts once per life: a prop lives once a round, and a hunter has no death. A
// client that reports its own death again (a modified client) credits no further kill, on
// any client.
class MatchOneDeathPerLife : public MatchFixture, public testing::WithParamInterface<double> {
 protected:
  void Reports(Client& prop, Client& killer, int times) {
    engine::App::Scope scope(*prop.app);
    for (int i = 0; i < times; ++i) prop.m().ChangeStat_S(prop.actor(), killer.actor(), 0, 0);
  }
  static const PlayerInfo& Of(const Client& viewer, const Client& of) {
    for (const PlayerInfo& r : viewer.m().playerInfo)
      if (r.actor == of.actor()) return r;
    ADD_FAILURE() << viewer.name << " has no record of " << of.name;
    static const PlayerInfo none;
    return none;
  }
  bool UntilRound(int32_t round) {
    return StepUntil(
        [&] {
          for (auto& c : clients_)
            if (c->m().roomCurrentRound != round || c->m().state != GameState::Playing)
              return false;
          return true;
        },
        60);
  }
  // Kills and deaths of each player on every client, the master's first: the truth told.
  void ExpectCounts(const std::vector<std::pair<int16_t, int16_t>>& killsDeaths) {
    for (auto& viewer : clients_) {
      SCOPED_TRACE(viewer->name);
      for (size_t i = 0; i < clients_.size(); ++i) {
        const PlayerInfo& r = Of(*viewer, *clients_[i]);
        EXPECT_EQ(r.kills, killsDeaths[i].first) << clients_[i]->name << "'s kills";
        EXPECT_EQ(r.deaths, killsDeaths[i].second) << clients_[i]->name << "'s deaths";
        EXPECT_EQ(r.PropTime, Of(*clients_[0], *clients_[i]).PropTime) << clients_[i]->name;
      }
    }
  }
};

TEST_P(MatchOneDeathPerLife, ARepeatedDeathReportCreditsNoFurtherKill) {
  const double latency = GetParam();
  Client& ann = Join("ann");  // red: hides in rounds 1 and 3
  Client& bob = Join("bob");  // blue: hides in round 2
  Client& cat = Join("cat");  // blue
  ASSERT_TRUE(UntilRound(1));
  room::LoopbackOptions o = server_.Network().Options();
  o.latency = latency;
  server_.Network().SetOptions(o);
  Step(3);
  const double settle = 4 * latency + 0.5;

  Reports(ann, bob, 3);
  Reports(cat, bob, 2);  // a hunter
  Step(settle);
  ExpectCounts({{0, 1}, {1, 0}, {0, 0}});
  EXPECT_GT(Of(ann, ann).PropTime, 0);
  EXPECT_TRUE(ann.Logged("has died in this round already"));
  EXPECT_TRUE(ann.Logged("is no prop in this round"));

  // A new round is a new life for the props of the round.
  ASSERT_TRUE(UntilRound(2));
  Step(1);
  Reports(ann, bob, 2);  // a hunter now
  Reports(bob, ann, 3);
  Step(settle);
  ExpectCounts({{1, 1}, {1, 1}, {0, 0}});
  Reports(cat, ann, 2);  // the last prop: the round closes
  ASSERT_TRUE(UntilRound(3));
  ExpectCounts({{2, 1}, {1, 1}, {0, 1}});
  Step(1);
  Reports(ann, cat, 2);
  Step(settle);
  ExpectCounts({{2, 2}, {1, 1}, {1, 1}});
}

INSTANTIATE_TEST_SUITE_P(OneWay, MatchOneDeathPerLife, testing::Values(0.01, 0.15),
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(info.param * 1000)) + "ms";
                         });

}  // namespace
}  // namespace match::test
