// The three deaths of Capture Area through the real player objects and zones of the scene: a
// hunter's shot, a dump zone, and the out-of-zone time-out outside the "TimeStoper" zones.
#include "capture_fixture.h"

namespace match::test {
namespace {

using Line = std::pair<std::string, std::string>;

class CapturePlayers : public CaptureFixture {
 protected:
  static std::string ScoreStateOf(const Client& c) {
    const auto& s = M(c).ScoreState;
    return s->gameObject().ActiveSelf() ? s->text : "<hidden>";
  }
  // Where `name` stands on the ground of `c`'s scene.
  static engine::Vector3 GroundUnder(const Client& c, const std::string& name) {
    engine::GameObject* o = Named(c, name);
    EXPECT_NE(o, nullptr) << name;
    engine::Vector3 at = o ? o->transform().Position() : engine::Vector3(0);
    at.y = 0;
    return at;
  }
};

TEST_F(CapturePlayers, ABlueHuntersShotKillsARedPropForBlue) {
  Client& ann = Join("ann");  // red: the prop of round 1
  Client& bob = Join("bob");  // blue hunter
  Client& cat = Join("cat");  // blue hunter
  ASSERT_TRUE(UntilRound(1, 45));
  Step(12);  // the join lines are gone from the feed
  Shoot(bob, ann, 1000);
  Step(0.3);
  // The dead prop's report carries all four values.
  const room::EventData& stat = *std::find_if(cat.events.events.rbegin(), cat.events.events.rend(),
                                              [](const room::EventData& e) { return e.code == 2; });
  EXPECT_EQ(
      room::ToDebugString(stat.payload),
      fmt::format("array [int32 {}, int32 {}, int32 100, int32 0]", ann.actor(), bob.actor()));
  for (Client* c : {&ann, &bob, &cat}) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(M(*c).gameRound[0].blueTeamScore, 100);
    EXPECT_EQ(M(*c).gameRound[0].redTeamScore, 0);
    EXPECT_EQ(Panel(*c), std::pair(std::string("0"), std::string("100")));
    EXPECT_EQ(Record(*c, bob).kills, 1);
    EXPECT_EQ(Record(*c, bob).Score, 100);
    EXPECT_EQ(Record(*c, ann).deaths, 1);
    EXPECT_EQ(Record(*c, ann).Score, 0);
    EXPECT_EQ(Feed(*c), (std::vector<Line>{{"bob", "ann"}}));
  }
  EXPECT_EQ(ScoreStateOf(ann), "+1 Death");
  EXPECT_EQ(ScoreStateOf(bob), "+1 kill");
  EXPECT_EQ(ScoreStateOf(cat), "<hidden>");
}

TEST_F(CapturePlayers, ARedPropStayingThreeSecondsInADumpZoneDumpsItselfForRed) {
  Client& ann = Join("ann");  // red: the prop of round 1
  Client& bob = Join("bob");
  ASSERT_TRUE(UntilRound(1, 45));
  Step(12);
  MoveLocalPlayer(ann, GroundUnder(ann, "DumpZone_North"));
  Step(2.8);
  EXPECT_EQ(ann.events.Count(2), 0u) << "not yet dumped";
  Step(0.5);
  ASSERT_EQ(ann.events.Count(2), 1u);
  for (Client* c : {&ann, &bob}) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(M(*c).gameRound[0].redTeamScore, 50);
    EXPECT_EQ(M(*c).gameRound[0].blueTeamScore, 0);
    EXPECT_EQ(Record(*c, ann).Score, 50);
    EXPECT_EQ(Record(*c, ann).deaths, 1);
    EXPECT_FALSE(Record(*c, ann).isAlive);
    EXPECT_TRUE(Feed(*c).empty()) << "no feed line for a dump";
    EXPECT_EQ(Panel(*c), std::pair(std::string("50"), std::string("0")));
  }
  EXPECT_EQ(ScoreStateOf(ann), "+50  score") << "the zone's message, no \"+1 Death\"";
  EXPECT_EQ(ScoreStateOf(bob), "<hidden>");
}

TEST_F(CapturePlayers, APropInASafeZoneNeverTimesOutAndABluePropOutsideTimesOutForRed) {
  setup_.rounds = 2;
  Client& ann = Join("ann");  // red: the prop of round 1
  Client& bob = Join("bob");  // blue: the prop of round 2
  // Round 1: ann's prop stands in the safe zone it spawned in for the whole round.
  ASSERT_TRUE(UntilRound(1, 45));
  ASSERT_TRUE(StepUntil([&] { return M(ann).gameRound.size() == 2; }, 62));
  EXPECT_EQ(bob.events.Count(2), 0u) << "no death in round 1";
  EXPECT_FALSE(M(ann).gameRound[1].isRedTeam) << "0 to 0 goes to blue";

  ASSERT_TRUE(UntilRound(2, 17));
  ASSERT_TRUE(StepUntil([&] { return static_cast<bool>(M(bob).localPlayer); }, 1));
  ASSERT_EQ(M(bob).roundState, RoundState::Prop);
  Step(1);
  MoveLocalPlayer(bob, engine::Vector3(0, 0, -6));  // between the areas
  const double out = Now();
  ASSERT_TRUE(StepUntil([&] { return ann.events.Count(2) == 1; }, 21));
  EXPECT_NEAR(Now() - out, 20, 0.2);
  Step(0.3);
  for (Client* c : {&ann, &bob}) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(M(*c).gameRound[1].redTeamScore, 50) << "half the death score of 100";
    EXPECT_EQ(M(*c).gameRound[1].blueTeamScore, 0);
    EXPECT_EQ(Record(*c, bob).deaths, 0) << "a time-out is no death";
    EXPECT_FALSE(Record(*c, bob).isAlive);
    EXPECT_EQ(Feed(*c), (std::vector<Line>{{"", "bob"}}));
  }
  EXPECT_EQ(ScoreStateOf(bob), "<hidden>");
  // It respawns like any dead prop.
  const engine::GameObject* first = M(bob).localPlayer.Get();
  ASSERT_TRUE(
      StepUntil([&] { return M(bob).localPlayer && M(bob).localPlayer.Get() != first; }, 8));
}

}  // namespace
}  // namespace match::test
