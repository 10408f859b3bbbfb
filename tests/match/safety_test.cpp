// Hostile and broken events: master-only events from another actor, players speaking for
// others, malformed payloads from the master; and the master closing each round once.
#include "support/match_fixture.h"

namespace match::test {
namespace {

using room::MakeArray;
using room::Value;

// Holds the two clients most of these tests share: a_ is ann, the master, and b_ is bob.
class MatchSafety : public MatchFixture {
 protected:
  // Two players in the lobby countdown.
  void TwoInTheCountdown() {
    // The order matters: the first to join becomes the master, and the tests rely on that being
    // ann.
    a_ = &Join("ann");
    b_ = &Join("bob");
    ASSERT_TRUE(StepUntil([&] { return a_->m().isMatchReady && b_->m().isMatchReady; }, 3));
    // Leaves time for messages still on their way, so that a test starts from a settled state.
    Step(0.5);
  }
  // Both stay null until TwoInTheCountdown has run; a test that skips it keeps its own references.
  Client* a_ = nullptr;
  Client* b_ = nullptr;
};

TEST_F(MatchSafety, EventsOnlyTheMasterSendsAreIgnoredFromAnyoneElse) {
  TwoInTheCountdown();
  HuntManager& ma = a_->m();
  HuntManager& mb = b_->m();
  const auto before = ma.playerInfo.size();
  const int32_t bob = b_->actor(), ann = a_->actor();
  // These payloads have the right shape, so a drop can only be due to who sent them or whom they
  // name.
  const struct {
    uint8_t code;
    Value payload;
    room::Receivers to;
  } forged[] = {
      {4, MakeArray(int32_t{1}, true, true), room::Receivers::All},
      {7, MakeArray(int32_t{3}), room::Receivers::All},
      {3, Value(), room::Receivers::All},
      {1, MakeArray(int32_t{2}), room::Receivers::All},
      {6, MakeArray(int32_t{4}, MakeArray(true, int32_t{0}, int32_t{0})), room::Receivers::Others},
      // A player speaks only for itself.
      {0, MakeArray("ann2", int32_t{1}, int32_t{0}, ann, int16_t{0}, int16_t{0}, true, int32_t{0}),
       room::Receivers::MasterClient},
      {2, MakeArray(ann, bob), room::Receivers::All},
  };
  // Sending succeeds even for these events, as the refusal happens at the receivers.
  for (const auto& f : forged) ASSERT_TRUE(b_->room().RaiseEvent(f.code, f.payload, f.to));
  Step(0.5);
  for (const auto& f : forged) {
    const std::string line = fmt::format("event {} (", f.code);
    // Some of the events go to the master alone and some to the others, so a line on either client
    // will do.
    EXPECT_TRUE(a_->Logged(line) || b_->Logged(line)) << "no drop line for event " << int(f.code);
  }
  EXPECT_TRUE(a_->Logged(
      fmt::format("from actor {} dropped: only the master client (actor {}) sends it", bob, ann)));
  // Ann joined first and is actor 1. Her number is element 3 in NewPlayer and element 0 in
  // ChangeStat.
  EXPECT_TRUE(a_->Logged("element 3 names actor 1"));
  EXPECT_TRUE(a_->Logged("element 0 names actor 1"));
  for (HuntManager* m : {&ma, &mb}) {
    // The forged player list held nothing but a state and would have emptied this one.
    EXPECT_EQ(m->playerInfo.size(), before);
    EXPECT_TRUE(m->playerInfo[0].isAlive) << "the forged death of ann changed nothing";
    EXPECT_EQ(m->roomCurrentRound, 0);
    // A clock of 1 is where the countdown opens the team panel and sets isMatchStart, so the
    // forged timer would show in both.
    EXPECT_FALSE(m->isMatchStart);
    EXPECT_EQ(m->state, GameState::Waiting);
    EXPECT_FALSE(Shown(m->TeamPanel));
  }
  // A player reporting its own death is heard.
  ASSERT_TRUE(b_->room().RaiseEvent(2, MakeArray(bob, int32_t{-1}), room::Receivers::All));
  // The report above names bob, its sender, and gives -1 in place of a killer.
  Step(0.3);
  EXPECT_FALSE(ma.playerInfo[1].isAlive);
}

TEST_F(MatchSafety, MalformedPayloadsAreDroppedAndTheMatchGoesOn) {
  TwoInTheCountdown();
  HuntManager& ma = a_->m();
  HuntManager& mb = b_->m();
  const Value shortRecord = MakeArray("x", int32_t{1}, int32_t{0}, int32_t{9}, int16_t{0},
                                      int16_t{0}, int32_t{1}, true, true);
  // Ann sends these as the master, so the sender check passes and the payload itself has to be the
  // reason for each drop.
  const struct {
    uint8_t code;
    Value payload;
    room::Receivers to;
    const char* logged;  // on bob
  } bad[] = {
      {4, MakeArray(int16_t{5}, true, false), room::Receivers::All,
       "element 0 is int16, expected int32"},
      {4, Value(int32_t{5}), room::Receivers::All, "payload is int32, expected array"},
      {4, MakeArray(int32_t{5}, true), room::Receivers::All, "RefreshTimer element 2 missing"},
      {7, MakeArray(), room::Receivers::All, "EndMatch element 0 missing"},
      {7, Value(), room::Receivers::All, "event 7 (EndMatch): payload missing"},
      {1, MakeArray(int32_t{0}, shortRecord), room::Receivers::All, "record 1 element 9 missing"},
      {6, MakeArray(int32_t{2}, MakeArray("yes", int32_t{0}, int32_t{0})), room::Receivers::Others,
       "entry 1 element 0 is string"},
      {3, Value("go"), room::Receivers::All, "event 3 (NewMatch): payload is string"},
      {2, MakeArray(a_->actor()), room::Receivers::All, "ChangeStat element 1 missing"},
  };
  for (const auto& e : bad) ASSERT_TRUE(a_->room().RaiseEvent(e.code, e.payload, e.to));
  // Codes the match does not use pass unnoticed.
  ASSERT_TRUE(a_->room().RaiseEvent(5, MakeArray(int32_t{1}), room::Receivers::All));
  ASSERT_TRUE(a_->room().RaiseEvent(150, Value("x"), room::Receivers::All));
  Step(0.5);
  for (const auto& e : bad) EXPECT_TRUE(b_->Logged(e.logged)) << e.logged;
  // An exact count shows that each bad event is logged once and that the two unused codes add no
  // line.
  EXPECT_EQ(b_->app->GetLog().Count("protocol error in event"), std::size(bad));
  EXPECT_FALSE(b_->Logged("event 5"));
  EXPECT_FALSE(b_->Logged("event 150"));
  EXPECT_EQ(mb.playerInfo.size(), 2u);
  EXPECT_EQ(mb.state, GameState::Waiting);
  EXPECT_EQ(mb.roomCurrentRound, 0);
  // Nothing was half-applied and the match goes on: round 1 starts as usual.
  ASSERT_TRUE(
      StepUntil([&] { return mb.roomCurrentRound == 1 && mb.state == GameState::Playing; }, 35));
  // The roles are the same as in an undisturbed first round.
  EXPECT_EQ(ma.roundState, RoundState::Prop);
  EXPECT_EQ(mb.roundState, RoundState::Hunter);
}

TEST_F(MatchSafety, ALateOwnEndMatchDoesNotCloseASecondRound) {
  TwoInTheCountdown();
  HuntManager& ma = a_->m();
  // At 2 the round is still open, so the delay is in place before the close is sent.
  ASSERT_TRUE(StepUntil([&] { return ma.currentMatchTime == 2; }, 30));
  // From now on every packet takes 1.5 s each way: the master's own EndMatch(Ending) comes
  // back 3 s after the close, while its clock keeps ticking.
  room::LoopbackOptions slow = server_.Network().Options();
  // Starting from the current options changes the latency and nothing else.
  slow.latency = 1.5;
  server_.Network().SetOptions(slow);
  // The clock needs about 2 s to reach 0 and the master's own event 3 s more to return. An entry
  // within this limit was therefore made by the master at the close, without waiting for the echo.
  ASSERT_TRUE(StepUntil([&] { return ma.gameRound.size() == 1; }, 3));
  ASSERT_TRUE(StepUntil(
      [&] { return b_->m().roomCurrentRound == 1 && b_->m().state == GameState::Playing; }, 20));
  // Still just the placeholder: the returning event did not add a second entry.
  EXPECT_EQ(ma.gameRound.size(), 1u);
  EXPECT_EQ(b_->events.Count(7, a_->actor()), 2u) << "one Ending, one Starting";
  EXPECT_EQ(b_->events.Count(3), 1u);
}

TEST_F(MatchSafety, ANewMasterWhoseClockStandsAtZeroDoesNotCloseAnotherRound) {
  // More than one round is needed, since the new master has to start round 2.
  setup_.rounds = 3;
  Client& a = Join("ann");
  Client& b = Join("bob");
  Client& c = Join("cat");
  Client& d = Join("dan");  // red with ann, so no side empties
  HuntManager& mb = b.m();
  ASSERT_TRUE(
      StepUntil([&] { return mb.roomCurrentRound == 1 && mb.state == GameState::Playing; }, 40));
  ASSERT_TRUE(StepUntil([&] { return Shown(mb.winnerPanel); }, 85));
  // The round ran out on time, and the clock stays at 0 until the next round begins.
  EXPECT_EQ(mb.currentMatchTime, 0);
  // The result screen lasts 9 s. Ann leaves after 2 s and the checks follow 3 s later, all before
  // the next round is due.
  Step(2);
  Leave(a);  // between rounds: bob takes over with his clock at 0
  Step(3);
  EXPECT_EQ(b.room().MasterClient(), b.actor());
  // The placeholder and round 1; a second close by bob would have made it three.
  EXPECT_EQ(mb.gameRound.size(), 2u);
  EXPECT_EQ(c.events.Count(7, b.actor()), 0u) << "no second close";
  ASSERT_TRUE(StepUntil(
      [&] { return c.m().roomCurrentRound == 2 && c.m().state == GameState::Playing; }, 15));
  EXPECT_EQ(c.events.Count(3, b.actor()), 1u) << "bob started round 2";
  EXPECT_EQ(c.m().gameRound.size(), 2u);
  // A round lasts 80 s, so a value above 70 means the clock was restarted for round 2.
  EXPECT_GT(c.m().currentMatchTime, 70);
  (void)d;
}

TEST_F(MatchSafety, DeathReportsCreditNothingFromANonPlayerOrAPlayerNamingItselfTheKiller) {
  TwoInTheCountdown();
  // eve is in the room but never in the match: her App loads no match scene, so she has no
  // record anywhere.
  Client& eve = Add("eve");
  // This has to come before JoinRoom, because it is the loader that would bring up the match scene
  // once she is in.
  eve.room().RemoveListener(&eve.loader);
  ASSERT_TRUE(eve.room().JoinRoom("match"));
  // Joining takes time, and her actor number is read only once she is in the room.
  ASSERT_TRUE(StepUntil([&] { return eve.room().InRoom(); }, 5));
  const int32_t ann = a_->actor(), bob = b_->actor(), evil = eve.actor();
  // Each report is well formed and names its own sender, so it passes those two checks and must be
  // refused for the reason given.
  const struct {
    Client* from;
    Value payload;
    const char* logged;
  } reports[] = {
      {&eve, MakeArray(evil, ann), "is no player of this match"},
      {&eve, MakeArray(evil, int32_t{-1}), "is no player of this match"},
      {b_, MakeArray(bob, bob), "a player named as its own killer"},
  };
  // Repeating each report makes sure that later copies are refused like the first.
  for (const auto& r : reports)
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(r.from->room().RaiseEvent(2, r.payload, room::Receivers::All));
  Step(0.5);
  for (Client* c : {a_, b_}) {
    SCOPED_TRACE(c->name);
    for (const auto& r : reports) EXPECT_TRUE(c->Logged(r.logged)) << r.logged;
    // Being in the room does not make eve a player, so there are still just two records.
    ASSERT_EQ(c->m().playerInfo.size(), 2u);
    // Bob must stay alive too: a report naming himself as killer is dropped whole, the death as
    // well as the kill.
    for (const PlayerInfo& record : c->m().playerInfo) {
      EXPECT_EQ(record.kills, 0) << record.actor;
      EXPECT_EQ(record.deaths, 0) << record.actor;
      EXPECT_TRUE(record.isAlive) << record.actor;
    }
  }
}

}  // namespace
}  // namespace match::test
