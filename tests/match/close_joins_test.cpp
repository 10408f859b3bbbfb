// Players joining within one round trip of the master, at a phone's latency: every actor in the
// room is listed exactly once on every client, a leaver stays gone, a death reported while a
// player list is on its way counts, the lobby countdown runs down once, and a player listed
// while a new round is on its way gets that round's role; a death just after a newcomer's lists
// is timed by the round's clock on the newcomer too.
#include "support/match_fixture.h"

#include <set>

namespace match::test {
namespace {

// When each room event reached this client, in simulated seconds.
struct TimedEvents : room::ClientListener {
  const double* clock = nullptr;
  std::vector<std::pair<double, room::EventData>> events;
  void OnEvent(const room::EventData& e) override { events.emplace_back(*clock, e); }
  // Time of the first event of `code` from `sender` at or after `from`, or -1.
  double First(uint8_t code, int32_t sender, double from = 0) const {
    for (const auto& [t, e] : events)
      if (t >= from && e.code == code && e.sender == sender) return t;
    return -1;
  }
};

class MatchCloseJoins : public MatchFixture {
 protected:
  // One way, from now on.
  void SetLatency(double seconds) {
    room::LoopbackOptions o = server_.Network().Options();
    o.latency = seconds;
    server_.Network().SetOptions(o);
  }
  // The room's members as the server holds them: the truth every list must match.
  std::multiset<int32_t> Members() {
    for (const room::RoomSnapshot& r : server_.GetServer().Rooms())
      if (r.name == "match") return {r.actors.begin(), r.actors.end()};
    return {};
  }
  static std::multiset<int32_t> Listed(const Client& c) {
    std::multiset<int32_t> actors;
    for (const PlayerInfo& r : c.m().playerInfo) actors.insert(r.actor);
    return actors;
  }
  // Connected clients, not yet in the room.
  std::vector<Client*> Connected(std::initializer_list<const char*> names) {
    std::vector<Client*> out;
    for (const char* name : names) out.push_back(&Add(name));
    return out;
  }
  static const PlayerInfo* RecordOf(const Client& viewer, const Client& of) {
    for (const PlayerInfo& r : viewer.m().playerInfo)
      if (r.actor == of.actor()) return &r;
    return nullptr;
  }
  void ExpectEveryoneListsTheRoom() {
    const std::multiset<int32_t> members = Members();
    ASSERT_FALSE(members.empty());
    for (auto& c : clients_) {
      if (!c->room().InRoom()) continue;
      EXPECT_EQ(Listed(*c), members) << c->name;
      EXPECT_EQ(c->m().playerInfo.size(), members.size()) << c->name;
    }
  }
};

class MatchCloseJoinsAtLatency : public MatchCloseJoins,
                                 public testing::WithParamInterface<double> {};

TEST_P(MatchCloseJoinsAtLatency, PlayersJoiningWithinOneRoundTripAreEachListedOnce) {
  const double latency = GetParam();
  Join("ann");
  std::vector<Client*> joiners = Connected({"bob", "cat", "dan", "eve", "fay", "gus"});
  SetLatency(latency);
  // One asks to join every half round trip: two NewPlayers reach the master within each
  // round trip of its player list.
  for (Client* c : joiners) {
    ASSERT_TRUE(c->room().JoinRoom("match"));
    Step(latency);
  }
  ASSERT_TRUE(StepUntil(
      [&] {
        for (Client* c : joiners)
          if (!c->room().InRoom() || !NetworkManager::InstanceOf(*c->app)) return false;
        return true;
      },
      10 * latency + 5));
  Step(8 * latency + 2);
  ASSERT_EQ(Members().size(), 7u);
  ExpectEveryoneListsTheRoom();
  // Everyone spawned once its own record came, with the side the master gave it.
  for (Client* c : joiners) {
    const PlayerInfo* own = RecordOf(*c, *c);
    ASSERT_NE(own, nullptr) << c->name;
    EXPECT_EQ(c->IsAwayTeam(), own->PlayerTeam) << c->name;
    EXPECT_TRUE(c->m().localPlayer) << c->name;
  }
}

INSTANTIATE_TEST_SUITE_P(OneWay, MatchCloseJoinsAtLatency, testing::Values(0.15, 0.4, 1.5),
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(info.param * 1000)) + "ms";
                         });

// A prop dies just after a newcomer's lists have gone out, before the master's next tick:
// the newcomer, who has heard no clock yet, times that death by the round's clock as the
// master does. Only under about a quarter second one way can a newcomer be listed before a
// tick reaches it.
class MatchNewcomerClock : public MatchCloseJoins, public testing::WithParamInterface<double> {};

TEST_P(MatchNewcomerClock, ADeathJustAfterANewcomersListsGetsTheMastersPropTime) {
  const double latency = GetParam();
  Client& ann = Join("ann");  // red: hides in round 1, the master
  Client& bob = Join("bob");
  Join("cat");
  Client& dan = Join("dan");  // red: hides with ann
  Client& eve = Add("eve");
  HuntManager& ma = ann.m();
  ASSERT_TRUE(StepUntil([&] { return ma.state == GameState::Playing; }, 40));
  const double began = Now();
  Step(20);
  SetLatency(latency);
  Step(2 * latency + 1);
  // Eve's NewPlayer reaches the master (about four one-way trips after she asks) some 0.75 s
  // after a tick.
  int32_t clock = ma.currentMatchTime;
  double ticked = 0;
  const auto tickWatch = [&] {
    if (ma.currentMatchTime != clock) {
      clock = ma.currentMatchTime;
      ticked = Now();
    }
  };
  ASSERT_TRUE(StepUntil([&] { return tickWatch(), ticked > 0; }, 1.1));
  Step(std::max(0.0, 0.6 - 4 * latency));
  ASSERT_TRUE(eve.room().JoinRoom("match"));
  double eveStarted = 0;
  ASSERT_TRUE(StepUntil(
      [&] {
        tickWatch();
        if (!eveStarted && NetworkManager::InstanceOf(*eve.app)) eveStarted = Now();
        return ma.playerInfo.size() == 5;
      },
      6 * latency + 2));
  ASSERT_GT(eveStarted, ticked + 2 * latency) << "no tick reaches eve before her lists";
  Frame();  // the report reaches the server after the lists
  tickWatch();
  ASSERT_LT(ticked, eveStarted) << "the master's next tick comes after the report";
  {
    engine::App::Scope scope(*dan.app);
    dan.m().ChangeStat_S(dan.actor(), bob.actor(), 0, 0);
  }
  const auto danOn = [&](Client& c) { return RecordOf(c, dan); };
  ASSERT_TRUE(StepUntil(
      [&] {
        for (auto& c : clients_)
          if (!danOn(*c) || danOn(*c)->isAlive) return false;
        return true;
      },
      4 * latency + 1));
  const int32_t truth = danOn(ann)->PropTime;
  EXPECT_NEAR(truth, Now() - began, 4 * latency + 1.5) << "seconds into the round";
  for (auto& c : clients_) EXPECT_EQ(danOn(*c)->PropTime, truth) << c->name;
  EXPECT_EQ(danOn(eve)->deaths, 1);
}

INSTANTIATE_TEST_SUITE_P(OneWay, MatchNewcomerClock, testing::Values(0.01, 0.15),
                         [](const auto& info) {
                           return std::to_string(static_cast<int>(info.param * 1000)) + "ms";
                         });

TEST_F(MatchCloseJoins, APlayerWhoLeavesWhileTheListIsOnItsWayDoesNotComeBack) {
  Join("ann");
  Client& bob = Join("bob");
  Join("cat");
  Client& dan = Add("dan");
  constexpr double L = 0.4;
  SetLatency(L);
  Step(0.2);
  // dan's NewPlayer reaches the master about 4 L after it asks to join, and the master's list
  // with bob on it goes out then; bob's leave reaches the server within L of that.
  ASSERT_TRUE(dan.room().JoinRoom("match"));
  Step(3 * L);
  Leave(bob);
  Step(12 * L + 2);
  EXPECT_EQ(Members().count(bob.actor()), 0u);
  ExpectEveryoneListsTheRoom();
}

TEST_F(MatchCloseJoins, ADeathReportedWhileAPlayerListIsOnItsWayCountsEverywhere) {
  Client& ann = Join("ann");
  Client& bob = Join("bob");  // blue: a prop in the lobby list
  Client& cat = Join("cat");  // blue too: one prop stays alive
  Client& dan = Add("dan");
  constexpr double L = 0.4;
  SetLatency(L);
  Step(0.2);
  ASSERT_TRUE(dan.room().JoinRoom("match"));
  // The server relays bob's report just before the master's list for dan: every client has
  // it when that list comes, which the master made without it.
  Step(3 * L);
  {
    engine::App::Scope scope(*bob.app);
    bob.m().ChangeStat_S(bob.actor(), -1, 0, 0);
  }
  Step(12 * L + 2);
  ExpectEveryoneListsTheRoom();
  for (Client* c : {&ann, &bob, &cat, &dan}) {
    const PlayerInfo* r = RecordOf(*c, bob);
    ASSERT_NE(r, nullptr) << c->name;
    EXPECT_EQ(r->deaths, 1) << c->name;
    EXPECT_FALSE(r->isAlive) << c->name;
  }
}

TEST_F(MatchCloseJoins, TheLobbyCountdownRunsDownOnceWhenTheClockTakesLongerThanATick) {
  Client& ann = Join("ann");
  Client& bob = Add("bob");
  SetLatency(0.7);  // each clock broadcast comes back to the master 1.4 s after it went
  Step(0.3);
  ASSERT_TRUE(bob.room().JoinRoom("match"));
  HuntManager* ma = &ann.m();
  ASSERT_TRUE(StepUntil([&] { return ma->currentMatchTime == 30; }, 10));
  const double began = Now();
  int32_t last = 30;
  bool backUp = false;
  ASSERT_TRUE(StepUntil(
      [&] {
        backUp = backUp || ma->currentMatchTime > last;
        last = ma->currentMatchTime;
        return ma->gameRound.size() == 1;
      },
      35));
  EXPECT_FALSE(backUp);
  EXPECT_NEAR(Now() - began, 30, 0.1) << "thirty seconds from 30 to the close";
}

TEST_F(MatchCloseJoins, APlayerListedWhileTheNewRoundIsOnItsWayGetsThatRoundsRole) {
  Client& ann = Join("ann");
  Client& bob = Join("bob");
  Client& cat = Add("cat");
  TimedEvents& heard = ann.Listen(std::make_unique<TimedEvents>());
  heard.clock = &now_;
  HuntManager& ma = ann.m();
  ASSERT_TRUE(StepUntil([&] { return ma.isMatchReady && bob.m().isMatchReady; }, 3));
  constexpr double L = 1.5;
  SetLatency(L);
  ASSERT_TRUE(StepUntil([&] { return ma.gameRound.size() == 1; }, 35));
  const double closed = Now();
  // The master sends NewMatch 3 s after its own EndMatch is back (2 L after the close) and
  // hears it again 2 L later; cat's NewPlayer reaches it 4 L after cat asks to join.
  Step(1.5);
  ASSERT_TRUE(cat.room().JoinRoom("match"));
  ASSERT_TRUE(StepUntil(
      [&] {
        for (Client* c : {&ann, &bob, &cat})
          if (!NetworkManager::InstanceOf(*c->app) || c->m().state != GameState::Playing ||
              c->m().playerInfo.size() != 3)
            return false;
        return true;
      },
      30));
  Step(4 * L);
  const double ending = heard.First(7, ann.actor(), closed);
  const double newMatch = heard.First(3, ann.actor(), closed);
  const double newPlayer = heard.First(0, cat.actor());
  ASSERT_GT(ending, 0);
  ASSERT_GT(newMatch, 0);
  ASSERT_GT(newPlayer, ending + 3) << "cat's NewPlayer came after the master sent NewMatch";
  ASSERT_LT(newPlayer, newMatch) << "... and before it heard NewMatch back";

  // Round 1: red (ann) hides, blue (bob, cat) hunts, on every client.
  for (Client* c : {&ann, &bob, &cat}) {
    HuntManager& m = c->m();
    EXPECT_EQ(m.roomCurrentRound, 1) << c->name;
    for (const PlayerInfo& r : m.playerInfo)
      EXPECT_EQ(r.Team, r.PlayerTeam ? RoundState::Prop : RoundState::Hunter)
          << c->name << " lists actor " << r.actor;
    const PlayerInfo* own = RecordOf(*c, *c);
    ASSERT_NE(own, nullptr) << c->name;
    EXPECT_EQ(m.roundState, own->Team) << c->name;
  }
  EXPECT_EQ(ma.roundState, RoundState::Prop);
  EXPECT_EQ(cat.m().roundState, RoundState::Hunter) << "cat is blue with bob";
}

}  // namespace
}  // namespace match::test
