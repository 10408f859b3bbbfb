// Copies of the player objects on two and three clients over the loopback transport: health
// on every copy, the owner's HUD and clamp, the floating health bar, the hunters' shots
// through Bullet rays, and a round ended by a prop shot dead.
#include <gtest/gtest.h>

#include <cmath>

#include "common/local_player.h"
#include "match_players_fixture.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "players/player_hunter.h"
#include "players/switch_props_player.h"

namespace players::test {
namespace {

using engine::Vector3;

// Ann and Bob each run a whole App in this one process. A test acts through one client and reads
// the result on the others' copies; tests that need an uninvolved witness join a third.
class CopiesTest : public PlayersMatchTest {
 protected:
  void SetUp() override {
    a_ = &Join("Ann");
    b_ = &Join("Bob");
  }
  // `prop` refers to the object on the client that spawned it. On<>() finds the viewer's copy of
  // it, so the same reference serves for every client.
  int32_t Health(Client& viewer, const engine::Ref<engine::GameObject>& prop) {
    return On<PlayerProp>(viewer, prop).current_health;
  }
  engine::GameObject* FloatingBar(Client& viewer, const engine::Ref<engine::GameObject>& prop) {
    return On<PlayerProp>(viewer, prop).propsPlayer->HealthPanel();
  }
  // The HUD is reached through a global instance(), so the client's App has to be in scope before
  // it is asked.
  std::string HudText(Client& c) {
    engine::App::Scope scope(*c.app);
    return offline::UIManager::instance()->ui_Health->text;
  }
  Client* a_ = nullptr;
  Client* b_ = nullptr;
};

TEST_F(CopiesTest, EveryCopyAppliesEveryHitAndOnlyTheOwnersHudShowsIt) {
  Client& c = Join("Cid");
  auto prop = Spawn(*b_, "Prop_Vase", Vector3(20, 0, 0));
  Step(0.3);
  for (Client* viewer : {a_, b_, &c}) {
    EXPECT_EQ(On<PlayerProp>(*viewer, prop).max_health, 300) << viewer->name;
    EXPECT_EQ(Health(*viewer, prop), 300) << viewer->name;
  }
  // 300 - 5 * 50 leaves 50 on each copy, and 50 / 300 is the 16.66667% shown on the owner's HUD.
  for (int hit = 0; hit < 5; ++hit) ASSERT_TRUE(Damage(*a_, prop, 50.0f, a_->actor()));
  Step(0.2);
  for (Client* viewer : {a_, b_, &c}) EXPECT_EQ(Health(*viewer, prop), 50) << viewer->name;
  EXPECT_EQ(HudText(*b_), "16.66667%");
  EXPECT_TRUE(match::test::Shown(b_->m().painFadePanel)) << "the pain flash on the owner's client";
  EXPECT_FALSE(match::test::Shown(a_->m().painFadePanel));
  // The floating bar: on the other clients' copies, with the multiplied maximum.
  for (Client* viewer : {a_, &c}) {
    ASSERT_TRUE(FloatingBar(*viewer, prop)->ActiveSelf()) << viewer->name;
    const engine::Slider& bar = *On<PlayerProp>(*viewer, prop).propsPlayer->playerHealth;
    EXPECT_FLOAT_EQ(bar.maxValue, 300.0f);
    EXPECT_FLOAT_EQ(bar.value(), 50.0f);
  }
  // The owner reads health from the HUD, so the bar over their own prop stays hidden.
  EXPECT_FALSE(FloatingBar(*b_, prop)->ActiveSelf());
}

TEST_F(CopiesTest, TheClampToZeroIsTheOwnersOnlyAndTheDeathReachesEveryRecord) {
  Client& c = Join("Cid");
  auto prop = Spawn(*b_, "Prop_Vase", Vector3(20, 0, 0));
  Step(0.3);
  // 20 rays of 60: lethal after the fifth, the rest lower health only.
  for (int hit = 0; hit < 20; ++hit) ASSERT_TRUE(Damage(*a_, prop, 60.0f, a_->actor()));
  Step(0.2);
  EXPECT_EQ(Health(*b_, prop), 0);
  EXPECT_EQ(HudText(*b_), "0%");
  for (Client* viewer : {a_, &c}) {
    EXPECT_EQ(Health(*viewer, prop), -900) << viewer->name;
    EXPECT_TRUE(On<PlayerProp>(*viewer, prop).isDead);
    EXPECT_FALSE(On<PlayerProp>(*viewer, prop).propsPlayer->propObj->ActiveSelf())
        << "death effect";
    engine::App::Scope scope(*viewer->app);
    EXPECT_NE(viewer->app->Objects().Find("PropDeathFx"), nullptr) << viewer->name;
  }
  // Only the owner reported: one ChangeStat, naming the dead prop's owner and the shooter.
  EXPECT_EQ(a_->events.Count(2), 1u);
  // Both counts are 1: there is a single event in all, and it names Bob. Fifteen hits after the
  // lethal one must not report the death again.
  EXPECT_EQ(a_->events.Count(2, b_->actor()), 1u);
  for (Client* viewer : {a_, b_, &c}) {
    for (const common::PlayerInfo& r : viewer->m().playerInfo) {
      if (r.actor == b_->actor()) {
        EXPECT_FALSE(r.isAlive);
        EXPECT_EQ(r.deaths, 1);
      }
      if (r.actor == a_->actor()) {
        EXPECT_EQ(r.kills, 1);
      }
    }
  }
  EXPECT_EQ(match::test::TextOf(a_->m().ScoreState), "+1 kill");
  EXPECT_EQ(match::test::TextOf(b_->m().ScoreState), "+1 Death");
  // With the 0.2 s above, this is 2.9 s after the hits and the dead prop still exists. By 3.3 s it
  // is gone on all three clients.
  Step(2.7);
  EXPECT_TRUE(CopyOf(*a_, prop));
  Step(0.4);
  for (Client* viewer : {a_, b_, &c}) EXPECT_FALSE(CopyOf(*viewer, prop)) << viewer->name;
}

TEST_F(CopiesTest, EachHitRestartsTheFloatingBarsFiveSeconds) {
  auto prop = Spawn(*b_, "Prop_Vase", Vector3(20, 0, 0));
  Step(0.3);
  for (int hit = 0; hit < 3; ++hit) {
    ASSERT_TRUE(Damage(*a_, prop, 10.0f, a_->actor()));
    // The hits fall at about 0, 2 and 4 s. If a hit didn't restart the time, the bar would vanish
    // near 5 s, long before the check at 8.9 s.
    Step(hit < 2 ? 2.0 : 0.1);
    EXPECT_TRUE(FloatingBar(*a_, prop)->ActiveSelf());
  }
  Step(4.8);  // 4.9 s after the third hit
  EXPECT_TRUE(FloatingBar(*a_, prop)->ActiveSelf());
  Step(0.2);
  EXPECT_FALSE(FloatingBar(*a_, prop)->ActiveSelf());
  EXPECT_EQ(Health(*a_, prop), 270);
}

TEST_F(CopiesTest, OtherClientsSeeTheHuntersBodyOnly) {
  engine::Ref<engine::GameObject> hunter = Local(*a_);
  ASSERT_TRUE(hunter && hunter->GetComponent<PlayerHunter>());
  Step(0.3);
  // This is Bob's copy of Ann's hunter. The first-person parts must be inactive there, or Bob's
  // client would run a second camera and set of weapons.
  const PlayerHunter& copy = On<PlayerHunter>(*b_, hunter);
  for (const auto* o :
       {&copy.fpsCamera, &copy.fpsEffects, &copy.fpsPlayer, &copy.fpsWeapons, &copy.objectPooling})
    EXPECT_FALSE((*o)->ActiveInHierarchy()) << (*o)->name();
  EXPECT_TRUE(copy.playercharacterModel->ActiveSelf());
  EXPECT_FALSE(copy.playercharacterModelOther->ActiveSelf());
  EXPECT_EQ(copy.playerProfile.username, "Ann");
  EXPECT_FALSE(copy.playerUsername->gameObject().ActiveSelf()) << "Ann is on the other side";
  // The body follows the owner's first-person controller.
  const PlayerHunter& own = *hunter->GetComponent<PlayerHunter>();
  {
    engine::App::Scope scope(*a_->app);
    // The controller is put at height 1 and the body is expected at height 0, so the copy has to
    // place the model one unit below the controller.
    own.fpsPlayer->transform().SetPosition(Vector3(15, 1, 15));
  }
  // Gives the new position time to cross the transport and the copy time to settle within 0.1 of
  // it.
  Step(0.5);
  EXPECT_LT(glm::distance(copy.playercharacterModel->transform().Position(), Vector3(15, 0, 15)),
            0.1f);
}

// Puts `hunter`'s eye at `eye`, looking at `target`.
void Aim(Client& c, const engine::Ref<engine::GameObject>& hunter, Vector3 eye, Vector3 target) {
  engine::App::Scope scope(*c.app);
  const PlayerHunter& h = *hunter->GetComponent<PlayerHunter>();
  hunter->transform().SetRotation(engine::IdentityRotation());  // the look turns relative to it
  // The eye sits 0.7 above the controller, so the controller goes that much lower.
  h.fpsPlayer->transform().SetPosition(eye - Vector3(0, 0.7f, 0));
  const Vector3 d = target - eye;
  // Yaw is measured from +z towards +x, and pitch is negative when looking down. From (30, 1.7, 4)
  // to (30, 0.8, 10) the difference is (0, -0.9, 6), which gives yaw 0 and pitch of about -8.5
  // degrees.
  const float yaw = glm::degrees(std::atan2(d.x, d.z));
  const float pitch = glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
  h.fpsCamera->GetComponent<kits::MouseLook>()->SetLook(yaw, pitch);
}

kits::PlayerWeapons& WeaponsOf(const engine::Ref<engine::GameObject>& hunter) {
  return *hunter->GetComponent<PlayerHunter>()->fpsWeapons->GetComponent<kits::PlayerWeapons>();
}

// The shot has to be made with the shooter's App in scope. The result says whether the weapon
// fired, not whether anything was hit.
bool Fire(Client& c, const engine::Ref<engine::GameObject>& hunter) {
  engine::App::Scope scope(*c.app);
  return WeaponsOf(hunter).CurrentWeapon()->Fire();
}

TEST_F(CopiesTest, TwoHitsAreTwoCallsAndAShotgunBlastIsOnePerPellet) {
  Client& c = Join("Cid");
  auto prop = Spawn(*b_, "Prop_Lamp", Vector3(30, 0, 10));
  engine::Ref<engine::GameObject> hunter = Local(*a_);
  Aim(*a_, hunter, Vector3(30, 1.7f, 4), Vector3(30, 0.8f, 10));
  Step(0.3);
  ASSERT_EQ(WeaponsOf(hunter).CurrentSlot(), 2);
  // The sums below use damageMin as the exact damage of a hit, so they hold only while these
  // weapons do no more than their minimum.
  const int32_t pistol = WeaponsOf(hunter).CurrentWeapon()->damageMin;
  ASSERT_TRUE(Fire(*a_, hunter));
  // The pause lets the first hit arrive and the pistol become ready, since the next Fire() must
  // succeed.
  Step(0.3);
  ASSERT_TRUE(Fire(*a_, hunter));
  Step(0.2);
  for (Client* viewer : {a_, b_, &c})
    EXPECT_EQ(Health(*viewer, prop), 300 - 2 * pistol) << viewer->name;
  {
    engine::App::Scope scope(*a_->app);
    ASSERT_TRUE(WeaponsOf(hunter).SelectWeapon(3));
  }
  const auto& shotgun = *WeaponsOf(hunter).CurrentWeapon();
  // One call to Fire() sends eight pellets, and the expected health needs all of them to hit and
  // each to take off its own damageMin.
  ASSERT_TRUE(Fire(*a_, hunter));
  Step(0.2);
  for (Client* viewer : {a_, b_, &c})
    EXPECT_EQ(Health(*viewer, prop), 300 - 2 * pistol - shotgun.projectileCount * shotgun.damageMin)
        << viewer->name;
  EXPECT_EQ(shotgun.projectileCount, 8);
}

TEST_F(CopiesTest, APropShotDeadInARoundEndsItForTheHunters) {
  // The lobby countdown, then round 1: the master's side (red) hides, blue hunts.
  ASSERT_TRUE(StepUntil(
      [&] {
        return a_->m().state == common::GameState::Playing &&
               b_->m().state == common::GameState::Playing;
      },
      45));
  // Fetched after the round has begun, because these have to be the round's own player objects:
  // Ann as a prop and Bob as the hunter.
  engine::Ref<engine::GameObject> prop = Local(*a_);
  engine::Ref<engine::GameObject> hunter = Local(*b_);
  ASSERT_TRUE(prop && prop->GetComponent<PlayerProp>()) << "Ann plays a prop in round 1";
  ASSERT_TRUE(hunter && hunter->GetComponent<PlayerHunter>());
  EXPECT_EQ(prop->name().rfind("Prop_", 0), 0u) << "one of the disguise templates";
  Step(0.5);
  const Vector3 at = prop->transform().Position();
  // Stands 5 units away along z with the eye 1.7 up, and aims 0.3 above the prop's origin so that
  // the ray meets its body and not the floor.
  Aim(*b_, hunter, at + Vector3(0, 1.7f, -5), at + Vector3(0, 0.3f, 0));
  {
    engine::App::Scope scope(*b_->app);
    ASSERT_TRUE(WeaponsOf(hunter).SelectWeapon(4));  // the rifle
  }
  ASSERT_TRUE(StepUntil(
      [&] {
        // Tried at each check with the result ignored, because the rifle may refuse while it isn't
        // ready. The loop ends when the master's list holds a second round entry, the one read as
        // [1] below, or fails after 10 s.
        Fire(*b_, hunter);
        return !a_->m().gameRound.empty() && a_->m().gameRound.size() == 2;
      },
      10))
      << "the master never closed the round";
  EXPECT_FALSE(a_->m().gameRound[1].isRedTeam) << "blue hunted, blue won";
  EXPECT_EQ(b_->events.Count(2, a_->actor()), 1u) << "one death report, from the prop's owner";
  EXPECT_EQ(match::test::TextOf(b_->m().ScoreState), "+1 kill");
}

}  // namespace
}  // namespace players::test
