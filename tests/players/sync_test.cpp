// What the owners announce and what is refused: name tags for team mates only, also on a
// client that joins later; the master role handed on when an owner pauses; forged damage and
// pause calls ignored.
#include <gtest/gtest.h>

#include <limits>

#include "match_players_fixture.h"
#include "players/player_hunter.h"
#include "players/switch_props_player.h"
#include "players/templates.h"

namespace players::test {
namespace {

using engine::Vector3;

class SyncTest : public PlayersMatchTest {};

TEST_F(SyncTest, LaterJoinersShowTheNameTagsOfTheirTeamMatesOnly) {
  Client& ann = Join("Ann");  // red
  Client& bob = Join("Bob");  // blue
  ASSERT_TRUE(ann.IsAwayTeam());
  ASSERT_FALSE(bob.IsAwayTeam());
  auto annProp = Spawn(ann, "Prop_Vase", Vector3(20, 0, 0));
  auto bobProp = Spawn(bob, "Prop_Lamp", Vector3(24, 0, 0));
  Step(0.3);
  const auto propTag = [&](Client& viewer,
                           const engine::Ref<engine::GameObject>& prop) -> engine::GameObject* {
    return On<PlayerProp>(viewer, prop).propsPlayer->NameTag();
  };
  const auto hunterTag = [&](Client& viewer, Client& owner) -> engine::Text& {
    return *On<PlayerHunter>(viewer, Local(owner)).playerUsername;
  };
  EXPECT_FALSE(propTag(ann, annProp)->ActiveSelf()) << "never on the owner's own copy";
  EXPECT_FALSE(propTag(ann, bobProp)->ActiveSelf());
  EXPECT_FALSE(propTag(bob, annProp)->ActiveSelf());

  // Cid joins blue, Dan red; both get the buffered "SyncProfile" then "SyncTeam" of every
  // object, before their own side is listed.
  Client& cid = Join("Cid");
  Client& dan = Join("Dan");
  Step(0.3);
  ASSERT_FALSE(cid.IsAwayTeam());
  ASSERT_TRUE(dan.IsAwayTeam());
  struct Expect {
    Client* viewer;
    Client* mate;
    Client* other;
  };
  for (const Expect& e : {Expect{&cid, &bob, &ann}, Expect{&dan, &ann, &bob}}) {
    const auto& mateProp = e.mate == &ann ? annProp : bobProp;
    const auto& otherProp = e.mate == &ann ? bobProp : annProp;
    ASSERT_TRUE(propTag(*e.viewer, mateProp)->ActiveSelf()) << e.viewer->name;
    EXPECT_EQ(On<PlayerProp>(*e.viewer, mateProp).NameTagText(), e.mate->name);
    EXPECT_FALSE(propTag(*e.viewer, otherProp)->ActiveSelf()) << e.viewer->name;
    EXPECT_EQ(On<PlayerProp>(*e.viewer, otherProp).playerProfile.username, e.other->name);
    EXPECT_TRUE(hunterTag(*e.viewer, *e.mate).gameObject().ActiveSelf()) << e.viewer->name;
    EXPECT_EQ(hunterTag(*e.viewer, *e.mate).text, e.mate->name);
    EXPECT_FALSE(hunterTag(*e.viewer, *e.other).gameObject().ActiveSelf()) << e.viewer->name;
  }
  // Team mates who were there before see the newcomers' hunters too.
  EXPECT_TRUE(hunterTag(bob, cid).gameObject().ActiveSelf());
  EXPECT_FALSE(hunterTag(bob, dan).gameObject().ActiveSelf());
}

struct PauseCase {
  const char* name;
  int pauser;       // index of the client that pauses: actors 1, 2, 3 in join order
  int masterFirst;  // actor holding the master role when it pauses
  int masterAfter;
};
// Named in test lists by this, not by its bytes.
void PrintTo(const PauseCase& c, std::ostream* os) {
  *os << c.name;
}

class PauseTest : public PlayersMatchTest, public testing::WithParamInterface<PauseCase> {};

TEST_P(PauseTest, APausedOwnerHandsTheMasterRoleToTheFirstOtherPlayer) {
  const PauseCase& p = GetParam();
  std::vector<Client*> cs{&Join("Ann"), &Join("Bob"), &Join("Cid")};
  for (int i = 0; i < 3; ++i) ASSERT_EQ(cs[i]->actor(), i + 1);
  if (p.masterFirst != 1) {
    ASSERT_TRUE(cs[0]->room().SetMasterClient(p.masterFirst));
    ASSERT_TRUE(StepUntil(
        [&] {
          for (Client* c : cs)
            if (c->room().MasterClient() != p.masterFirst) return false;
          return true;
        },
        2));
  }
  Client& pauser = *cs[p.pauser];
  {
    engine::App::Scope scope(*pauser.app);
    pauser.app->NotifyApplicationPause(true);
  }
  Step(0.5);
  for (Client* c : cs) EXPECT_EQ(c->room().MasterClient(), p.masterAfter) << c->name;
}

INSTANTIATE_TEST_SUITE_P(Pauses, PauseTest,
                         testing::Values(PauseCase{"MasterPauses", 0, 1, 2},
                                         PauseCase{"SecondPausesUnderThird", 1, 3, 1},
                                         PauseCase{"FirstPausesUnderThird", 0, 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SyncTest, APauseCallNamingAnotherActorIsIgnored) {
  Client& ann = Join("Ann");
  Client& bob = Join("Bob");
  // Bob names Ann: were it taken, the master would hand its role to Bob.
  ASSERT_TRUE(Call(bob, Local(bob), "ProcessPause", room::RpcTarget::All,
                   room::ValueArray{room::Value(ann.actor())}));
  Step(0.5);
  EXPECT_EQ(ann.room().MasterClient(), ann.actor());
  EXPECT_TRUE(ann.Logged("ProcessPause naming actor 1 sent by actor 2: ignored"));
}

constexpr double kOneWay = 0.15;  // seconds

// Ann (red) hunts in the lobby's records, Bob and Cid (blue) play props there; Bob owns the
// prop. The room stamps every call with its sender, and that is what counts.
struct ForgeCase {
  const char* name;
  int sender;    // client index: 0 Ann, 1 Bob (the owner), 2 Cid
  int actor;     // > 0: the actor number of that client index + 1; else the value itself
  float amount;  // the guns of the test deal 60 at most with one ray (the sniper)
  const char* refusal;  // what every client logs, {0} the actor value and {1} the sender; or
                        // null when the call is applied
};
// Named in test lists by this, not by its bytes.
void PrintTo(const ForgeCase& c, std::ostream* os) {
  *os << c.name;
}

class ForgedDamageTest : public PlayersMatchTest, public testing::WithParamInterface<ForgeCase> {};

TEST_P(ForgedDamageTest, OnlyARayAHunterOfTheRoundCouldFireOrTheOwnersOwnZoneCallIsTaken) {
  const ForgeCase& f = GetParam();
  SetLatency(kOneWay);
  std::vector<Client*> cs{&Join("Ann"), &Join("Bob"), &Join("Cid")};
  auto prop = Spawn(*cs[1], "Prop_Vase", Vector3(20, 0, 0));
  Step(2 * kOneWay + 0.1);
  ASSERT_EQ(MaxRayDamage(config_.weapons), 61.0f);
  const int32_t actor = f.actor > 0 ? cs[f.actor - 1]->actor() : f.actor;
  ASSERT_TRUE(Damage(*cs[f.sender], prop, f.amount, actor));
  Step(2 * kOneWay + 0.1);
  const int32_t want = f.refusal ? 300 : 300 - static_cast<int32_t>(f.amount);
  for (Client* viewer : cs)
    EXPECT_EQ(On<PlayerProp>(*viewer, prop).current_health, want) << viewer->name;
  if (f.refusal) {
    const std::string line = fmt::format(fmt::runtime(f.refusal), actor, cs[f.sender]->actor());
    for (Client* viewer : cs) EXPECT_TRUE(viewer->Logged(line)) << viewer->name << ": " << line;
  }
}

constexpr const char* kNotNamed = "TakeDamageFromHunter naming actor {0} sent by actor {1}: ignored";
constexpr const char* kNotOwner =
    "TakeDamageFromHunter with actor {0} from actor {1}, who does not own view";
constexpr const char* kNotHunter =
    "TakeDamageFromHunter from actor {1}, who is not a hunter of this round: ignored";
constexpr const char* kNotPositive = "from actor {1}: not a finite positive amount: ignored";
constexpr const char* kOverARay = "from actor {1}, more than one ray of any gun (61): ignored";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Calls, ForgedDamageTest,
    testing::Values(ForgeCase{"HunterNamesItself", 0, 1, 60.0f, nullptr},
                    ForgeCase{"HunterAtTheHeaviestRay", 0, 1, 61.0f, nullptr},
                    ForgeCase{"ShooterNamesAnother", 2, 1, 10.0f, kNotNamed},
                    ForgeCase{"OwnerNamesAnother", 1, 1, 10.0f, kNotNamed},
                    ForgeCase{"PropSideNamesItself", 2, 3, 10.0f, kNotHunter},
                    ForgeCase{"OwnerShootsItself", 1, 2, 10.0f, kNotHunter},
                    ForgeCase{"MoreThanAnyRay", 0, 1, 1e6f, kOverARay},
                    ForgeCase{"JustOverTheHeaviestRay", 0, 1, 61.5f, kOverARay},
                    ForgeCase{"NegativeHeals", 0, 1, -50.0f, kNotPositive},
                    ForgeCase{"Zero", 0, 1, 0.0f, kNotPositive},
                    ForgeCase{"NotANumber", 0, 1, kNaN, kNotPositive},
                    ForgeCase{"Infinite", 0, 1, kInf, kNotPositive},
                    ForgeCase{"NegativeDumpFromTheOwner", 1, -1, -1000.0f, kNotPositive},
                    ForgeCase{"DumpFromAnotherClient", 0, -1, 1000.0f, kNotOwner},
                    ForgeCase{"TimeOutFromAnotherClient", 2, -2, 1000.0f, kNotOwner},
                    ForgeCase{"TimeOutFromTheOwner", 1, -2, 100.0f, nullptr},
                    ForgeCase{"DumpFromTheOwner", 1, -1, 100.0f, nullptr},
                    ForgeCase{"NoActor", 0, 0, 10.0f, kNotNamed},
                    ForgeCase{"OtherNegativeValue", 1, -3, 10.0f, kNotNamed}),
    [](const auto& info) { return std::string(info.param.name); });

// The calls that announce an owner's state, forged by another client: nobody takes them.
TEST_F(SyncTest, AnnouncementsComeFromTheObjectsOwnerOnly) {
  SetLatency(kOneWay);
  Client& ann = Join("Ann");  // red, the master
  Client& bob = Join("Bob");  // blue, owns the prop
  Client& cid = Join("Cid");  // blue, the forger
  auto prop = Spawn(bob, "Prop_Vase", Vector3(20, 0, 0));
  Step(2 * kOneWay + 0.1);
  ASSERT_FALSE(On<PlayerProp>(ann, prop).propsPlayer->NameTag()->ActiveSelf());
  // A new name, the red side (Ann would see the prop's name tag), an emote over it, and the
  // master role moved on by a pause Cid never had.
  ASSERT_TRUE(Call(cid, prop, "SyncProfile", room::RpcTarget::AllBuffered,
                   room::ValueArray{room::Value(std::string("Mallory")), room::Value(int32_t{1}),
                                    room::Value(int32_t{0})}));
  ASSERT_TRUE(Call(cid, prop, "SyncTeam", room::RpcTarget::OthersBuffered,
                   room::ValueArray{room::Value(true)}));
  ASSERT_TRUE(Call(cid, prop, "RPC_AlertPlayer", room::RpcTarget::All,
                   room::ValueArray{room::Value(int32_t{0}), room::Value(1.0f)}));
  ASSERT_TRUE(Call(ann, prop, "ProcessPause", room::RpcTarget::All,
                   room::ValueArray{room::Value(ann.actor())}));
  Step(2 * kOneWay + 0.1);
  for (Client* viewer : {&ann, &bob}) {
    const PlayerProp& copy = On<PlayerProp>(*viewer, prop);
    EXPECT_EQ(copy.playerProfile.username, "Bob") << viewer->name;
    EXPECT_FALSE(copy.propsPlayer->emoji->ActiveSelf()) << viewer->name;
    EXPECT_EQ(viewer->room().MasterClient(), ann.actor()) << viewer->name;
  }
  EXPECT_FALSE(On<PlayerProp>(ann, prop).propsPlayer->NameTag()->ActiveSelf())
      << "a prop's name tag shown to a hunter";
  const int32_t view = prop->GetComponent<PlayerNetwork>()->ViewId();
  for (const char* method : {"SyncProfile", "SyncTeam", "RPC_AlertPlayer"})
    EXPECT_TRUE(ann.Logged(fmt::format("{} on view {} from actor {}, who does not own it: ignored",
                                       method, view, cid.actor())))
        << method;
  EXPECT_TRUE(bob.Logged(fmt::format("ProcessPause on view {} from actor {}, who does not own it",
                                     view, ann.actor())));
  // A later joiner is not fooled by the buffered forgeries either.
  Client& dan = Join("Dan");  // red
  Step(2 * kOneWay + 0.1);
  EXPECT_EQ(On<PlayerProp>(dan, prop).playerProfile.username, "Bob");
  EXPECT_FALSE(On<PlayerProp>(dan, prop).propsPlayer->NameTag()->ActiveSelf());
}

// Every move of the local side flag announces the side again; the room keeps one per object.
TEST_F(SyncTest, TheRoomKeepsOneSideAnnouncementPerObject) {
  SetLatency(kOneWay);
  Client& ann = Join("Ann");
  Client& bob = Join("Bob");
  auto prop = Spawn(bob, "Prop_Vase", Vector3(20, 0, 0));
  Step(2 * kOneWay + 0.1);
  const auto buffered = [&] { return server_.GetServer().Rooms().at(0).buffered; };
  const size_t before = buffered();
  for (int flip = 0; flip < 5; ++flip) {
    {
      engine::App::Scope scope(*bob.app);
      common::GameSettings::IsAwayTeam() = !common::GameSettings::IsAwayTeam();
    }
    Step(0.2);
  }
  Step(2 * kOneWay + 0.1);
  EXPECT_EQ(buffered(), before);
  // Later joiners hear the side as last sent (the records may have set Bob's flag again).
  Client& cid = Join("Cid");
  Client& dan = Join("Dan");
  Step(2 * kOneWay + 0.1);
  const bool side = bob.IsAwayTeam();
  for (Client* viewer : {&ann, &cid, &dan}) {
    EXPECT_EQ(On<PlayerProp>(*viewer, prop).awayTeam, side) << viewer->name;
    EXPECT_EQ(On<PlayerProp>(*viewer, prop).propsPlayer->NameTag()->ActiveSelf(),
              viewer->IsAwayTeam() == side)
        << viewer->name;
  }
}

}  // namespace
}  // namespace players::test
