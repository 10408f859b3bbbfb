// Team points of Capture Area: what each kind of death gives to which side on every client,
// rounds won on points (a tie goes to blue), no death before the first round, the leaderboard,
// reports that are not the dead prop's own, and one death a life.
#include "capture_fixture.h"

namespace match::test {
namespace {

using Line = std::pair<std::string, std::string>;

class CapturePoints : public CaptureFixture {
 protected:
  // ScoreState blank and hidden on every client, so a test sees only what comes next.
  void ClearScoreStates() {
    for (auto& c : clients_) {
      M(*c).ScoreState->SetText("");
      M(*c).ScoreState->gameObject().SetActive(false);
    }
  }
  static std::string ScoreStateOf(const Client& c) {
    const auto& s = M(c).ScoreState;
    return s->gameObject().ActiveSelf() ? s->text : "<hidden>";
  }
  static engine::GameObject* Card(const engine::Ref<engine::GameObject>& column,
                                  const std::string& name) {
    for (engine::GameObject* card : LiveChildren(column))
      if (card->transform().Find("Username")->gameObject().GetComponent<engine::Text>()->text ==
          name)
        return card;
    return nullptr;
  }
  static std::string Field(engine::GameObject* card, const std::string& name) {
    if (!card) return "<no card>";
    return card->transform().Find(name)->gameObject().GetComponent<engine::Text>()->text;
  }
};

TEST_F(CapturePoints, EachKindOfDeathGivesItsPointsToTheRightSideOnEveryClient) {
  setup_.rounds = 2;
  Client& ann = Join("ann");  // red
  Client& bob = Join("bob");  // blue
  Client& cat = Join("cat");  // blue
  ASSERT_TRUE(UntilRound(1, 45));
  Step(1);
  const int32_t kAnn = ann.actor(), kBob = bob.actor();
  // Red hides in round 1, blue in round 2; each death is a life of its own.
  const struct {
    const char* what;
    int32_t round;
    Client* prop;
    int32_t other, deathScore, dumpScore;
    int32_t red, blue;          // points each side gains
    int16_t propDeaths;         // the prop's deaths gained
    int32_t propScore;          // the prop's Score gained
    Client* killer;             // gains a kill and the death score, or null
    bool feedLine;              // a feed line (killer, prop) is added
    const char* propMessage;    // ScoreState on the prop's client
    const char* killerMessage;  // ScoreState on the killer's client
  } cases[] = {
      {"blue hunter kills red prop", 1, &ann, kBob, 100, 0, 0, 100, 1, 0, &bob, true, "+1 Death",
       "+1 kill"},
      {"red prop dumps itself", 1, &ann, -1, 0, 50, 50, 0, 1, 50, nullptr, false, "<hidden>", ""},
      {"red prop times out", 1, &ann, -2, 50, 0, 0, 50, 0, 0, nullptr, true, "<hidden>", ""},
      {"red hunter kills blue prop", 2, &bob, kAnn, 100, 0, 100, 0, 1, 0, &ann, true, "+1 Death",
       "+1 kill"},
      {"blue prop dumps itself", 2, &bob, -1, 0, 50, 0, 50, 1, 50, nullptr, false, "<hidden>", ""},
      {"blue prop times out", 2, &bob, -2, 50, 0, 50, 0, 0, 0, nullptr, true, "<hidden>", ""},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    if (M(ann).roomCurrentRound != k.round) {
      ASSERT_TRUE(UntilRound(k.round, 80));
      Step(1);
    }
    const size_t running = static_cast<size_t>(k.round) - 1;
    ClearScoreStates();
    struct Before {
      RoundsWins entry;
      PlayerInfo prop, killer;
      size_t feed;
    };
    std::vector<Before> before;
    for (auto& c : clients_)
      before.push_back({M(*c).gameRound[running], Record(*c, *k.prop),
                        k.killer ? Record(*c, *k.killer) : PlayerInfo(), Feed(*c).size()});
    RespawnAndReport(*k.prop, k.other, k.deathScore, k.dumpScore);
    Step(0.3);
    for (size_t i = 0; i < clients_.size(); ++i) {
      const Client& c = *clients_[i];
      const Before& b = before[i];
      SCOPED_TRACE(c.name);
      CaptureManager& m = M(c);
      ASSERT_EQ(m.gameRound.size(), running + 1);
      EXPECT_EQ(m.gameRound[running].redTeamScore, b.entry.redTeamScore + k.red);
      EXPECT_EQ(m.gameRound[running].blueTeamScore, b.entry.blueTeamScore + k.blue);
      EXPECT_EQ(Panel(c), std::pair(std::to_string(m.gameRound[running].redTeamScore),
                                    std::to_string(m.gameRound[running].blueTeamScore)));
      const PlayerInfo& prop = Record(c, *k.prop);
      EXPECT_EQ(prop.deaths, b.prop.deaths + k.propDeaths);
      EXPECT_EQ(prop.Score, b.prop.Score + k.propScore);
      EXPECT_FALSE(prop.isAlive);
      if (k.killer) {
        EXPECT_EQ(Record(c, *k.killer).kills, b.killer.kills + 1);
        EXPECT_EQ(Record(c, *k.killer).Score, b.killer.Score + k.deathScore);
      }
      const auto feed = Feed(c);
      ASSERT_EQ(feed.size(), b.feed + (k.feedLine ? 1 : 0));
      if (k.feedLine) {
        EXPECT_EQ(feed.front(), Line(k.killer ? k.killer->name : "", k.prop->name));
      }
      const char* expected = &c == k.prop     ? k.propMessage
                             : &c == k.killer ? k.killerMessage
                                              : "<hidden>";
      EXPECT_EQ(ScoreStateOf(c), expected);
    }
  }
  EXPECT_EQ(Panel(cat), std::pair(std::string("150"), std::string("50"))) << "round 2's points";
  EXPECT_EQ(M(cat).gameRound[0].redTeamScore, 50);
  EXPECT_EQ(M(cat).gameRound[0].blueTeamScore, 150);
}

TEST_F(CapturePoints, TheSideWithMorePointsWinsTheRoundAndATieGoesToBlue) {
  setup_.rounds = 2;
  Client& ann = Join("ann");  // red: props in round 1
  Client& bob = Join("bob");  // blue
  ASSERT_TRUE(UntilRound(1, 45));
  Step(1);
  // Four lives of ann's.
  Report(ann, -1, 0, 150);
  RespawnAndReport(ann, -1, 0, 150);           // red 300
  RespawnAndReport(ann, bob.actor(), 200, 0);  // blue 200
  RespawnAndReport(ann, -2, 100, 0);           // blue 300
  Step(0.3);
  for (Client* c : {&ann, &bob}) {
    EXPECT_EQ(M(*c).gameRound[0].redTeamScore, 300) << c->name;
    EXPECT_EQ(M(*c).gameRound[0].blueTeamScore, 300) << c->name;
  }
  ASSERT_TRUE(StepUntil([&] { return M(bob).gameRound.size() == 2; }, 62));
  for (Client* c : {&ann, &bob}) {
    EXPECT_FALSE(M(*c).gameRound[1].isRedTeam) << c->name << ": 300 to 300 goes to blue";
    EXPECT_TRUE(Shown(M(*c).winnerPanel));
  }
  EXPECT_EQ(TextOf(M(ann).heading), "round Lose");
  EXPECT_EQ(TextOf(M(bob).heading), "round win");
  EXPECT_EQ(TextOf(M(bob).blueWinner), "1");

  // The leaderboard after the result: own points, kills and deaths; no dead marker, no region.
  ASSERT_TRUE(StepUntil([&] { return Shown(M(bob).ui_leaderboard); }, 10));
  CaptureManager& mb = M(bob);
  engine::GameObject* annCard = Card(mb.ui_ContentHunter, "ann");  // red column
  engine::GameObject* bobCard = Card(mb.ui_ContentProp, "bob");    // blue column
  EXPECT_EQ(Field(annCard, "Score Value"), "300");
  EXPECT_EQ(Field(annCard, "Kills Value"), "0");
  EXPECT_EQ(Field(annCard, "Deaths Value"), "3");
  EXPECT_EQ(Field(bobCard, "Score Value"), "200");
  EXPECT_EQ(Field(bobCard, "Kills Value"), "1");
  EXPECT_EQ(Field(bobCard, "Deaths Value"), "0");
  ASSERT_NE(annCard, nullptr);
  EXPECT_FALSE(annCard->transform().GetChild(1).gameObject().ActiveSelf()) << "no dead marker";
  EXPECT_TRUE(bobCard->transform().GetChild(0).gameObject().ActiveSelf()) << "bob's own row";
  EXPECT_EQ(TextOf(mb.regionText), "");
  engine::GameObject& blueIcon =
      mb.ui_ContentPropWinner->transform().GetChild(0).GetChild(0).gameObject();
  EXPECT_TRUE(blueIcon.ActiveSelf());
  EXPECT_EQ(blueIcon.GetComponent<engine::Image>()->sprite, mb.winSprite);

  // Round 2 starts from 0 : 0 in the entry that holds round 1's winner; red (hunting) wins it.
  ASSERT_TRUE(UntilRound(2, 8));
  for (Client* c : {&ann, &bob})
    EXPECT_EQ(Panel(*c), std::pair(std::string("0"), std::string("0")));
  Report(bob, -1, 0, 100);                     // blue 100
  RespawnAndReport(bob, ann.actor(), 150, 0);  // red 150
  Step(0.3);
  EXPECT_EQ(M(ann).gameRound[1].redTeamScore, 150);
  EXPECT_EQ(M(ann).gameRound[1].blueTeamScore, 100);
  EXPECT_EQ(M(ann).gameRound[0].redTeamScore, 300) << "round 1's points stay where they were";
  ASSERT_TRUE(StepUntil([&] { return M(bob).gameRound.size() == 3; }, 62));
  for (Client* c : {&ann, &bob}) EXPECT_TRUE(M(*c).gameRound[2].isRedTeam) << c->name;
}

TEST_F(CapturePoints, WithNoRoundBegunNoDeathCountsForEveryoneWaitsAsAHunter) {
  Client& ann = Join("ann");  // the master: a hunter
  Client& bob = Join("bob");  // listed as a prop, waiting as a hunter
  // The lobby countdown has closed the placeholder round; round 1 has not begun.
  ASSERT_TRUE(StepUntil(
      [&] {
        return M(bob).gameRound.size() == 1 && M(ann).gameRound.size() == 1 &&
               M(bob).state == GameState::Waiting;
      },
      40));
  ASSERT_EQ(M(bob).roomCurrentRound, 0);
  ASSERT_TRUE(M(bob).isMatchStart);
  Report(bob, -1, 0, 50);
  Report(bob, ann.actor(), 100, 0);
  Report(ann, bob.actor(), 100, 0);
  Step(0.3);
  for (Client* c : {&ann, &bob}) {
    SCOPED_TRACE(c->name);
    EXPECT_TRUE(c->Logged(fmt::format("actor {} has had no prop object", bob.actor())));
    EXPECT_TRUE(c->Logged(fmt::format("actor {} is no prop in this round", ann.actor())));
    for (Client* of : {&ann, &bob}) {
      EXPECT_EQ(Record(*c, *of).Score, 0) << of->name;
      EXPECT_EQ(Record(*c, *of).deaths, 0) << of->name;
      EXPECT_EQ(Record(*c, *of).kills, 0) << of->name;
    }
    EXPECT_EQ(M(*c).gameRound[0].redTeamScore, 0);
    EXPECT_EQ(M(*c).gameRound[0].blueTeamScore, 0);
    EXPECT_EQ(Panel(*c), std::pair(std::string("0"), std::string("0"))) << "nothing written";
    EXPECT_FALSE(Shown(M(*c).teamScorePanel));
  }
  ASSERT_TRUE(UntilRound(1, 5));
  for (Client* c : {&ann, &bob}) {
    EXPECT_TRUE(Shown(M(*c).teamScorePanel));
    EXPECT_EQ(Panel(*c), std::pair(std::string("0"), std::string("0")));
  }
}

TEST_F(CapturePoints, OnlyTheDeadPropReportsItsDeathAndAShortLayoutIsDropped) {
  Client& ann = Join("ann");
  Client& bob = Join("bob");
  ASSERT_TRUE(UntilRound(1, 45));
  Step(1);
  const int32_t kAnn = ann.actor(), kBob = bob.actor();
  using room::MakeArray;
  // bob names ann as the dead prop; then the two-element Prop Hunt layout.
  ASSERT_TRUE(bob.room().RaiseEvent(2, MakeArray(kAnn, kBob, int32_t{100}, int32_t{0}),
                                    room::Receivers::All));
  ASSERT_TRUE(bob.room().RaiseEvent(2, MakeArray(kBob, int32_t{-1}), room::Receivers::All));
  Step(0.3);
  for (Client* c : {&ann, &bob}) {
    SCOPED_TRACE(c->name);
    EXPECT_TRUE(
        c->Logged(fmt::format("event 2 (ChangeStat) from actor {} dropped: element 0 "
                              "names actor {}",
                              kBob, kAnn)));
    EXPECT_TRUE(c->Logged("protocol error in event 2 (ChangeStat)"));
    EXPECT_TRUE(Record(*c, ann).isAlive);
    EXPECT_TRUE(Record(*c, bob).isAlive);
    EXPECT_EQ(Record(*c, bob).kills, 0);
    EXPECT_EQ(M(*c).gameRound[0].blueTeamScore, 0);
    EXPECT_EQ(M(*c).gameRound[0].redTeamScore, 0);
  }
}

TEST_F(CapturePoints, ScoresNoDeathGivesAreDroppedWithTheirDeath) {
  Client& ann = Join("ann");  // red
  Client& bob = Join("bob");  // blue
  ASSERT_TRUE(UntilRound(1, 45));
  Step(1);
  const int32_t kBob = bob.actor();
  const struct {
    int32_t other, deathScore, dumpScore;
    const char* logged;
  } reports[] = {
      {kBob, 1000000, 0, "element 2 is a score of 1000000"},
      {-1, 0, 2000000000, "element 3 is a score of 2000000000"},
      {kBob, -5000, 0, "element 2 is a score of -5000"},
      {-2, 0, -1, "element 3 is a score of -1"},
  };
  for (const auto& r : reports) Report(ann, r.other, r.deathScore, r.dumpScore);
  Step(0.3);
  for (Client* c : {&ann, &bob}) {
    SCOPED_TRACE(c->name);
    for (const auto& r : reports) EXPECT_TRUE(c->Logged(r.logged)) << r.logged;
    EXPECT_TRUE(Record(*c, ann).isAlive);
    EXPECT_EQ(Record(*c, ann).Score, 0);
    EXPECT_EQ(Record(*c, bob).kills, 0);
    EXPECT_EQ(Record(*c, bob).Score, 0);
    EXPECT_EQ(M(*c).gameRound[0].blueTeamScore, 0);
    EXPECT_EQ(M(*c).gameRound[0].redTeamScore, 0);
  }
  // The game's own scores still count.
  Report(ann, kBob, 100, 0);
  Step(0.3);
  for (Client* c : {&ann, &bob}) EXPECT_EQ(M(*c).gameRound[0].blueTeamScore, 100) << c->name;
}

TEST_F(CapturePoints, ADeathReportedAfterTheCloseCountsForTheRecordsOnlyEverywhere) {
  setup_.rounds = 2;
  Client& ann = Join("ann");  // red, the master
  Client& bob = Join("bob");  // blue: hides in round 2
  Client& cat = Join("cat");
  ASSERT_TRUE(UntilRound(2, 125));
  Step(1);
  Report(bob, -1, 0, 50);
  Step(0.3);
  Respawn(bob);
  Step(0.3);
  // The master closes round 2; bob's dump of its second life is on its way meanwhile and
  // reaches everyone after the close, the master first.
  ASSERT_TRUE(StepUntil([&] { return M(ann).gameRound.size() == 3; }, 70));
  Report(bob, -1, 0, 50);
  ASSERT_TRUE(StepUntil([&] { return Shown(M(cat).winnerPanel) && Record(cat, bob).Score == 100; }, 3));
  Step(0.3);
  for (Client* c : {&ann, &bob, &cat}) {
    SCOPED_TRACE(c->name);
    EXPECT_EQ(Record(*c, bob).Score, 100) << "both dumps are in the records";
    EXPECT_EQ(Record(*c, bob).deaths, 2);
    ASSERT_GE(M(*c).gameRound.size(), 2u);
    EXPECT_EQ(M(*c).gameRound[1].blueTeamScore, 50) << "only the dump before the close counts";
    EXPECT_EQ(M(*c).gameRound[1].redTeamScore, 0);
  }
}

// A death counts once per life, and a life is a prop object: a client that reports its death
// again (a modified one) credits no further kill, death or points on any client, while the
// death of the prop it respawns as counts. Each client is held against what happened.
class CaptureOneDeathPerLife : public CaptureFixture, public testing::WithParamInterface<double> {
 protected:
  struct Counts {
    int16_t kills, deaths;
    int32_t score;
  };
  // Kills, deaths and own points of ann, bob and cat, and the side points, on every client.
  void Expect(const std::vector<Client*>& players, const std::vector<Counts>& counts, int32_t red,
              int32_t blue) {
    for (auto& viewer : clients_) {
      SCOPED_TRACE(viewer->name);
      for (size_t i = 0; i < players.size(); ++i) {
        const PlayerInfo& r = Record(*viewer, *players[i]);
        EXPECT_EQ(r.kills, counts[i].kills) << players[i]->name << "'s kills";
        EXPECT_EQ(r.deaths, counts[i].deaths) << players[i]->name << "'s deaths";
        EXPECT_EQ(r.Score, counts[i].score) << players[i]->name << "'s points";
      }
      ASSERT_FALSE(M(*viewer).gameRound.empty());
      EXPECT_EQ(M(*viewer).gameRound[0].redTeamScore, red);
      EXPECT_EQ(M(*viewer).gameRound[0].blueTeamScore, blue);
    }
  }
};

TEST_P(CaptureOneDeathPerLife, ARepeatedReportCountsNothingAndTheDeathAfterARespawnCounts) {
  const double latency = GetParam();
  Client& ann = Join("ann");  // red: hides in round 1
  Client& bob = Join("bob");  // blue
  Client& cat = Join("cat");  // blue
  ASSERT_TRUE(UntilRound(1, 45));
  room::LoopbackOptions o = server_.Network().Options();
  o.latency = latency;
  server_.Network().SetOptions(o);
  Step(3);
  const double settle = 4 * latency + 0.5;
  const std::vector<Client*> all = {&ann, &bob, &cat};

  // One life reported three times, then again as a dump; a hunter reporting a death.
  for (int i = 0; i < 3; ++i) Report(ann, bob.actor(), 100, 0);
  Report(ann, -1, 0, 50);
  Report(bob, ann.actor(), 100, 0);
  Step(settle);
  Expect(all, {{0, 1, 0}, {1, 0, 100}, {0, 0, 0}}, 0, 100);
  for (auto& c : clients_) {
    EXPECT_TRUE(c->Logged(fmt::format("actor {}'s prop object", ann.actor()))) << c->name;
    EXPECT_TRUE(c->Logged(fmt::format("actor {} is no prop in this round", bob.actor())))
        << c->name;
  }

  // A respawn is a new life: its report counts, in the same frame as the spawn, and once.
  RespawnAndReport(ann, -1, 0, 50);
  Report(ann, -1, 0, 50);
  Step(settle);
  Expect(all, {{0, 2, 50}, {1, 0, 100}, {0, 0, 0}}, 50, 100);

  // Through the game: cat's shots kill ann's next life, the repeats of it count nothing, and
  // the prop ann respawns as by the countdown dies once more.
  Respawn(ann);
  Step(settle);
  const int32_t deathScore = M(ann).localPlayer->GetComponent<players::PlayerProp>()->deathScore;
  Shoot(cat, ann, 1000);
  ASSERT_TRUE(StepUntil([&] { return LocalPropDead(ann); }, 2));
  const engine::GameObject* dead = M(ann).localPlayer.Get();
  Report(ann, cat.actor(), deathScore, 0);
  Report(ann, bob.actor(), deathScore, 0);
  Step(settle);
  Expect(all, {{0, 3, 50}, {1, 0, 100}, {1, 0, deathScore}}, 50, 100 + deathScore);
  ASSERT_TRUE(StepUntil([&] { return M(ann).localPlayer && M(ann).localPlayer.Get() != dead; }, 9));
  Step(settle);
  Shoot(cat, ann, 1000);
  ASSERT_TRUE(StepUntil([&] { return LocalPropDead(ann); }, 2));
  Step(settle);
  Expect(all, {{0, 4, 50}, {1, 0, 100}, {2, 0, 2 * deathScore}}, 50, 100 + 2 * deathScore);
}

INSTANTIATE_TEST_SUITE_P(OneWay, CaptureOneDeathPerLife, testing::Values(0.01, 0.15),
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(info.param * 1000)) + "ms";
                         });

}  // namespace
}  // namespace match::test
