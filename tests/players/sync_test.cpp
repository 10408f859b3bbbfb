// What the owners announce and what is refused: name tags for team mates only, also on a
// client that joins later; the master role handed on when an owner pauses; forged damage and
// pause calls ignored.
#include <gtest/gtest.h>

#include "match_players_fixture.h"
#include "players/player_hunter.h"
#include "players/switch_props_player.h"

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

struct ForgeCase {
  const char* name;
  int sender;  // client index: 0 Ann, 1 Bob (the owner), 2 Cid
  int actor;   // > 0: the actor number of that client index + 1; else the value itself
  bool applied;
};
// Named in test lists by this, not by its bytes.
void PrintTo(const ForgeCase& c, std::ostream* os) {
  *os << c.name;
}

class ForgedDamageTest : public PlayersMatchTest, public testing::WithParamInterface<ForgeCase> {};

TEST_P(ForgedDamageTest, DamageIsTakenFromTheShooterItNamesOrFromTheOwnerForZones) {
  const ForgeCase& f = GetParam();
  std::vector<Client*> cs{&Join("Ann"), &Join("Bob"), &Join("Cid")};
  auto prop = Spawn(*cs[1], "Prop_Vase", Vector3(20, 0, 0));
  Step(0.3);
  const int32_t actor = f.actor > 0 ? cs[f.actor - 1]->actor() : f.actor;
  ASSERT_TRUE(Damage(*cs[f.sender], prop, 10.0f, actor));
  Step(0.3);
  for (Client* viewer : cs)
    EXPECT_EQ(On<PlayerProp>(*viewer, prop).current_health, f.applied ? 290 : 300) << viewer->name;
  if (!f.applied) {
    const int32_t sender = cs[f.sender]->actor();
    const std::string line =
        actor == -1 || actor == -2
            ? fmt::format("TakeDamageFromHunter with actor {} from actor {}, who does not own",
                          actor, sender)
            : fmt::format("TakeDamageFromHunter naming actor {} sent by actor {}: ignored", actor,
                          sender);
    for (Client* viewer : cs) EXPECT_TRUE(viewer->Logged(line)) << viewer->name << ": " << line;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, ForgedDamageTest,
                         testing::Values(ForgeCase{"ShooterNamesItself", 0, 1, true},
                                         ForgeCase{"ShooterNamesAnother", 2, 1, false},
                                         ForgeCase{"OwnerNamesAnother", 1, 1, false},
                                         ForgeCase{"DumpFromAnotherClient", 0, -1, false},
                                         ForgeCase{"TimeOutFromAnotherClient", 2, -2, false},
                                         ForgeCase{"TimeOutFromTheOwner", 1, -2, true},
                                         ForgeCase{"DumpFromTheOwner", 1, -1, true},
                                         ForgeCase{"NoActor", 0, 0, false},
                                         ForgeCase{"OtherNegativeValue", 1, -3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace players::test
