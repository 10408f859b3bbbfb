// The weapon kit in virtual time: fire rate, magazine, reload, fire modes, damage draws,
// shotgun rays, the hit routine's hook, the starting slot and the weapon drop.
#include <gtest/gtest.h>

#include <set>

#include "support/app_fixture.h"
#include "kit_support.h"
#include "platform/engine/input.h"
#include "platform/kits/fps_input.h"
#include "platform/kits/fps_player.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/weapon_pickup.h"

namespace {

using engine::Vector3;
using kits_test::Rig;

// Shared setup for the weapon tests: a wall that records hits, a rig with one gun, and short
// access to the input. Time moves only when a test calls Frame or Advance, so shot counts are
// exact.
class KitsWeaponTest : public testing_support::AppFixture {
 protected:
  static constexpr double kDt = 0.05;
  // A wall 10 m ahead of the rig that records every hit.
  kits_test::Target& Wall(int layer = 0) {
    // The box is 1 m thick, so its near face, where the rays land, is at z = 9.5.
    return kits_test::TargetBox(app(), "Wall", Vector3(0, 1, 10), Vector3(20, 20, 1), layer);
  }
  Rig SingleGun() {
    // Stored before the rig is built because the starting slot comes from this setting; with
    // nothing stored the rig would start from slot 2, which a one-gun rig does not have.
    app().Settings().SetInt("CurrentGunNumber", 0);
    return kits_test::MakeRig(app(), 1);
  }
  engine::Input& In() { return app().GetInput(); }
};

// One row of the timing table: the gun's setup, how long fire is held, and the shots, magazine and
// reserve expected afterwards.
struct FireCase {
  const char* name;
  float fireRate;
  bool semiAuto;
  int clip, ammo;
  float reloadTime;
  double hold;  // seconds "Fire" is held, from the first frame
  int shots;
  int clipAfter, ammoAfter;
};
// googletest finds this overload by argument-dependent lookup and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const FireCase& c, std::ostream* os) {
  *os << c.name;
}

class KitsFireTimingTest : public KitsWeaponTest, public testing::WithParamInterface<FireCase> {};

TEST_P(KitsFireTimingTest, HoldingFire) {
  const FireCase& c = GetParam();
  kits_test::Target& wall = Wall();
  Rig rig = SingleGun();
  kits::WeaponBehavior& gun = *rig.guns[0];
  gun.fireRate = c.fireRate;
  gun.semiAuto = c.semiAuto;
  // The gun starts with a full magazine, so `clip` is both its capacity and the rounds at hand.
  gun.bulletsPerClip = gun.bulletsLeft = c.clip;
  gun.ammo = c.ammo;
  gun.reloadTime = c.reloadTime;
  In().PressButton(kits::input::kFire);
  // A shot can leave only on a frame, so the wait rounds up to the next one: 0.22 s after 0.05 is
  // 0.27, and the gun fires at 0.30.
  Advance(c.hold, kDt);
  In().ReleaseButton(kits::input::kFire);
  EXPECT_EQ(static_cast<int>(wall.hits.size()), c.shots);
  // Rounds move from reserve to magazine and are not lost: 3 loaded and 10 in reserve, after 6
  // shots and one reload of 3, leave 0 and 7.
  EXPECT_EQ(gun.bulletsLeft, c.clipAfter);
  EXPECT_EQ(gun.ammo, c.ammoAfter);
}

// Frames every 0.05 s from t = 0.05; the first shot leaves in the first frame.
INSTANTIATE_TEST_SUITE_P(
    Kits, KitsFireTimingTest,
    testing::Values(
        // 0.05, 0.30, 0.55, 0.80
        FireCase{"FullAutoRepeatsAtItsRate", 0.22f, false, 30, 0, 1.0f, 1.0, 4, 26, 0},
        FireCase{"SemiAutoFiresOncePerPress", 0.22f, true, 30, 0, 1.0f, 1.0, 1, 29, 0},
        // 0.05, 0.15, 0.25, dry: reload until 0.75, then 0.80, 0.90, 1.00 and dry again
        FireCase{"DryMagazineReloadsFromReserve", 0.1f, false, 3, 10, 0.5f, 1.0, 6, 0, 7},
        FireCase{"NoReserveStopsAtEmpty", 0.1f, false, 3, 0, 0.5f, 1.0, 3, 0, 0},
        // The reserve holds less than a magazine: the reload moves what there is.
        FireCase{"ShortReserveReloadsWhatItHas", 0.1f, false, 3, 2, 0.2f, 1.0, 5, 0, 0}),
    [](const testing::TestParamInfo<FireCase>& info) { return std::string(info.param.name); });

TEST_F(KitsWeaponTest, ReloadTakesItsTimeAndBlocksFire) {
  kits_test::Target& wall = Wall();
  Rig rig = SingleGun();
  kits::WeaponBehavior& gun = *rig.guns[0];
  gun.semiAuto = true;
  gun.bulletsPerClip = gun.bulletsLeft = 5;
  gun.ammo = 20;
  gun.reloadTime = 1.0f;
  for (int i = 0; i < 2; ++i) {
    In().PressButton(kits::input::kFire);
    Advance(0.3, kDt);
    In().ReleaseButton(kits::input::kFire);
    // The button has to be seen up for a while, as a semi-automatic gun fires once per press; two
    // presses take the magazine from 5 to 3.
    Advance(0.1, kDt);
  }
  ASSERT_EQ(gun.bulletsLeft, 3);
  In().PressButton(kits::input::kReload);
  Frame(kDt);
  In().ReleaseButton(kits::input::kReload);
  EXPECT_TRUE(gun.IsReloading());
  In().PressButton(kits::input::kFire);
  // About 0.55 s into a reload of 1 s, so the press falls wholly inside it.
  Advance(0.5, kDt);
  In().ReleaseButton(kits::input::kFire);
  EXPECT_EQ(wall.hits.size(), 2u);  // no shot while reloading
  EXPECT_EQ(gun.bulletsLeft, 3);
  // Brings the total to about 1.15 s, past the end of the reload.
  Advance(0.6, kDt);
  EXPECT_FALSE(gun.IsReloading());
  EXPECT_EQ(gun.bulletsLeft, 5);
  // Only the two missing rounds leave the reserve: 20 - 2 = 18.
  EXPECT_EQ(gun.ammo, 18);
}

TEST_F(KitsWeaponTest, SwitchingWeaponsCancelsAReload) {
  app().Settings().SetInt("CurrentGunNumber", 0);
  Rig rig = kits_test::MakeRig(app(), 2);
  kits::WeaponBehavior& gun = *rig.guns[0];
  // Leaves room in the magazine, so a reload that ran on would show up as a changed count.
  gun.bulletsLeft = 1;
  gun.reloadTime = 1.0f;
  Frame(kDt);
  ASSERT_TRUE(gun.Reload());
  rig.weapons->SelectWeapon(1);
  // Twice the reload time, so a reload merely hidden by the switch would have finished by now.
  Advance(2.0, kDt);
  rig.weapons->SelectWeapon(0);
  Frame(kDt);
  EXPECT_FALSE(gun.IsReloading());
  EXPECT_EQ(gun.bulletsLeft, 1);
  EXPECT_TRUE(gun.Reload());  // a fresh reload may start
}

TEST_F(KitsWeaponTest, TimeScaleZeroHoldsTheFireRateWait) {
  kits_test::Target& wall = Wall();
  Rig rig = SingleGun();
  rig.guns[0]->fireRate = 0.1f;
  In().PressButton(kits::input::kFire);
  Frame(kDt);
  app().SetTimeScale(0);
  // One second of unscaled time is ten times the fire interval, yet with the time scale at 0 none
  // of it counts towards the next shot.
  Advance(1.0, kDt);
  EXPECT_EQ(wall.hits.size(), 1u);
  app().SetTimeScale(1);
  // Two frames of scaled time cover the 0.1 s wait once, which allows exactly one more shot.
  Advance(0.1, kDt);
  EXPECT_EQ(wall.hits.size(), 2u);
}

TEST_F(KitsWeaponTest, DamageIsAWholeNumberFromMinUpToButNotMax) {
  kits_test::Target& wall = Wall();
  Rig rig = SingleGun();
  kits::WeaponBehavior& gun = *rig.guns[0];
  gun.damageMin = 10;
  gun.damageMax = 13;
  // With no wait between shots a held trigger fires on each frame, so 300 frames give 300 draws;
  // the magazine of 400 keeps a reload from interrupting them.
  gun.fireRate = 0;
  gun.bulletsPerClip = gun.bulletsLeft = 400;
  In().PressButton(kits::input::kFire);
  Advance(300 * kDt, kDt);
  ASSERT_EQ(wall.hits.size(), 300u);
  std::set<float> seen;
  for (const auto& h : wall.hits) seen.insert(h.amount);
  // The upper bound is exclusive, so 13 must not appear. With 300 draws over three values, missing
  // one of them by chance is practically impossible.
  EXPECT_EQ(seen, (std::set<float>{10, 11, 12}));
}

TEST_F(KitsWeaponTest, DamageDrawsReplayWithTheAppSeed) {
  // Builds a separate app for each run, because the seed is passed in through the options at
  // construction, and returns the damage amounts in firing order.
  auto draws = [](uint64_t seed) {
    engine::AppOptions o;
    o.seed = seed;
    engine::App app(std::move(o));
    engine::App::Scope scope(app);
    app.Settings().SetInt("CurrentGunNumber", 0);
    kits_test::Target& wall =
        kits_test::TargetBox(app, "Wall", Vector3(0, 1, 10), Vector3(20, 20, 1));
    Rig rig = kits_test::MakeRig(app, 1);
    rig.guns[0]->damageMin = 1;
    // A wide range makes it very unlikely that two different seeds give the same sequence.
    rig.guns[0]->damageMax = 1000;
    rig.guns[0]->fireRate = 0;
    app.GetInput().PressButton(kits::input::kFire);
    app.Advance(20 * 0.05, 0.05);
    std::vector<float> out;
    for (const auto& h : wall.hits) out.push_back(h.amount);
    return out;
  };
  EXPECT_EQ(draws(5), draws(5));
  EXPECT_NE(draws(5), draws(6));
}

TEST_F(KitsWeaponTest, ShotgunBlastIsOneShotOfSeveralRaysWithOneDamage) {
  kits_test::Target& wall = Wall();
  Rig rig = SingleGun();
  kits::WeaponBehavior& gun = *rig.guns[0];
  gun.projectileCount = 8;
  gun.spread = 6.0f;
  gun.damageMin = 5;
  gun.damageMax = 50;
  gun.semiAuto = true;
  int hook_calls = 0;
  // The hook runs once for each ray that hits, not once per shot. Answering KitDamage lets the
  // wall's receiver still record the hits.
  rig.weapons->hitHandler = [&](const kits::ShotHit&) {
    ++hook_calls;
    return kits::HitOutcome::KitDamage;
  };
  In().PressButton(kits::input::kFire);
  Frame(kDt);
  ASSERT_EQ(wall.hits.size(), 8u);
  EXPECT_EQ(hook_calls, 8);
  // Eight rays cost a single round.
  EXPECT_EQ(gun.bulletsLeft, gun.bulletsPerClip - 1);
  std::set<std::pair<float, float>> points;
  for (const auto& h : wall.hits) {
    // Damage is drawn once per shot and shared by the rays, so the amounts match although the
    // range is 5 to 50.
    EXPECT_EQ(h.amount, wall.hits[0].amount);
    // Inside the 6-degree cone at 9.5 m: within tan(6°) * 9.5 ≈ 1.0 m of the aim point.
    EXPECT_LE(glm::length(glm::vec2(h.point.x, h.point.y - 1)), 1.01f);
    points.insert({h.point.x, h.point.y});
  }
  EXPECT_GT(points.size(), 1u);  // the pellets spread
}

// One row of the hook table: what is struck, whether a hook is installed and what it answers, then
// the receiver's hits and the marker expected.
struct HookCase {
  const char* name;
  int layer;
  bool install;             // a hook is installed
  kits::HitOutcome answer;  // what it answers
  bool receiver;            // the struck object has a kit damage receiver
  size_t kitDamage;         // hits the receiver got
  bool marker;              // the hit marker flashed
};
void PrintTo(const HookCase& c, std::ostream* os) {
  *os << c.name;
}

class KitsHitHookTest : public KitsWeaponTest, public testing::WithParamInterface<HookCase> {};

TEST_P(KitsHitHookTest, OneShot) {
  const HookCase& c = GetParam();
  // A plain box instead of Wall(), so that a case can leave the damage receiver out.
  engine::GameObject& wall =
      kits_test::Box(app(), "Wall", Vector3(0, 1, 10), Vector3(20, 20, 1), c.layer);
  kits_test::Target* target = c.receiver ? &wall.AddComponent<kits_test::Target>() : nullptr;
  Rig rig = SingleGun();
  // Equal bounds fix the damage at 30, so the value handed to the hook can be checked exactly.
  rig.guns[0]->damageMin = rig.guns[0]->damageMax = 30;
  engine::GameObject& marker_object = *app().Objects().Create("HitMarker");
  engine::Image& marker = marker_object.AddComponent<engine::Image>();
  // Starts fully transparent, so any visible alpha after the shot comes from a flash.
  marker.color.a = 0;
  rig.weapons->hitMarker = &marker;
  std::vector<kits::ShotHit> seen;
  if (c.install)
    rig.weapons->hitHandler = [&](const kits::ShotHit& s) {
      seen.push_back(s);
      return c.answer;
    };
  In().PressButton(kits::input::kFire);
  Frame(kDt);

  if (c.install) {
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].hit.gameObject(), &wall);
    EXPECT_EQ(seen[0].hit.gameObject()->layer(), c.layer);
    EXPECT_FLOAT_EQ(seen[0].damage, 30.0f);
    EXPECT_FALSE(seen[0].melee);
    EXPECT_EQ(seen[0].shooter, rig.root);
    EXPECT_EQ(seen[0].weapon, rig.guns[0]);
    EXPECT_NEAR(seen[0].hit.point.z, 9.5f, 1e-3f);
  }
  if (target) {
    EXPECT_EQ(target->hits.size(), c.kitDamage);
  }
  // Read in the same frame as the shot, before a fade has had time to bring the alpha down to a
  // half.
  EXPECT_EQ(marker.color.a > 0.5f, c.marker);
}

INSTANTIATE_TEST_SUITE_P(
    Kits, KitsHitHookTest,
    testing::Values(
        // The game's prop layer: the hook sends its own damage; the kit only marks the hit.
        HookCase{"Layer22HandledByTheHook", 22, true, kits::HitOutcome::Handled, true, 0, true},
        HookCase{"Layer22WithoutAHookIsAnyHit", 22, false, kits::HitOutcome::KitDamage, true, 1,
                 true},
        // Layer 0: the hook adds its effects and the kit's receivers still take the damage.
        HookCase{"Layer0KitReceiversServed", 0, true, kits::HitOutcome::KitDamage, true, 1, true},
        HookCase{"NoReceiverNoMarker", 5, true, kits::HitOutcome::KitDamage, false, 0, false}),
    [](const testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

TEST_F(KitsWeaponTest, TwoHitsAreTwoHookCallsWithTheirOwnDamage) {
  kits_test::Box(app(), "Prop", Vector3(0, 1, 10), Vector3(2, 2, 2), 22);
  Rig rig = SingleGun();
  rig.guns[0]->semiAuto = true;
  std::vector<float> damages;
  rig.weapons->hitHandler = [&](const kits::ShotHit& s) {
    // Answering Handled keeps the kit's own damage out, so the list holds just what the hook was
    // told for the prop's layer.
    if (s.hit.gameObject()->layer() == 22) damages.push_back(s.damage);
    return kits::HitOutcome::Handled;
  };
  for (int i = 0; i < 2; ++i) {
    In().PressButton(kits::input::kFire);
    Advance(0.2, kDt);
    In().ReleaseButton(kits::input::kFire);
    Advance(0.2, kDt);
  }
  ASSERT_EQ(damages.size(), 2u);
  for (float d : damages) {
    EXPECT_GE(d, rig.guns[0]->damageMin);
    EXPECT_LT(d, rig.guns[0]->damageMax);
  }
}

TEST_F(KitsWeaponTest, AHitBodyIsPushedWhateverTheHookAnswers) {
  engine::GameObject& crate = kits_test::Box(app(), "Crate", Vector3(0, 1, 5), Vector3(1, 1, 1));
  engine::Rigidbody& body = crate.AddComponent<engine::Rigidbody>();
  // Keeps the crate level with the aim line and leaves the shot as the only push.
  body.SetUseGravity(false);
  Rig rig = SingleGun();
  rig.guns[0]->force = 3.0f;
  rig.weapons->hitHandler = [](const kits::ShotHit&) { return kits::HitOutcome::Handled; };
  In().PressButton(kits::input::kFire);
  Frame(kDt);
  // The force acts as an impulse, so speed is force over mass: a mass of 1 would give 3 m/s.
  // Handled suppresses the kit's damage but not this push.
  EXPECT_NEAR(body.velocity().z, 3.0f / body.mass(), 1e-3f);
}

TEST_F(KitsWeaponTest, MeleeUsesItsDamageRangeAndRate) {
  // The near face is at z = 1.0, inside the melee range of 1.5 m set below.
  kits_test::Target& near_wall =
      kits_test::TargetBox(app(), "Near", Vector3(0, 1, 1.5f), Vector3(4, 4, 1));
  Rig rig = SingleGun();
  kits::WeaponBehavior& gun = *rig.guns[0];
  gun.meleeDamage = 40;
  gun.meleeRange = 1.5f;
  gun.meleeRate = 0.5f;
  for (int i = 0; i < 3; ++i) {  // presses at 0.05, 0.25, 0.45 (s): the rate lets one through
    In().PressButton(kits::input::kMelee);
    Frame(kDt);
    In().ReleaseButton(kits::input::kMelee);
    Advance(0.15, kDt);
  }
  ASSERT_EQ(near_wall.hits.size(), 1u);
  EXPECT_FLOAT_EQ(near_wall.hits[0].amount, 40.0f);
  EXPECT_TRUE(near_wall.hits[0].melee);
  // A melee strike spends no ammunition.
  EXPECT_EQ(gun.bulletsLeft, gun.bulletsPerClip);
  near_wall.transform().localPosition = Vector3(0, 1, 3);  // face at 2.5 m, out of reach
  // Waits out the melee interval, so the miss that follows is due to the distance and not to the
  // rate.
  Advance(0.5, kDt);
  In().PressButton(kits::input::kMelee);
  Frame(kDt);
  EXPECT_EQ(near_wall.hits.size(), 1u);
}

TEST_F(KitsWeaponTest, ZoomNarrowsTheViewAndSlowsTheLookWhileHeld) {
  app().Settings().SetInt("CurrentGunNumber", 0);
  // A second gun is needed for the switch at the end of the test.
  Rig rig = kits_test::MakeRig(app(), 2);
  auto& look = rig.camera->gameObject().AddComponent<kits::MouseLook>();
  rig.weapons->look = &look;
  rig.camera->fieldOfView = 60;
  rig.guns[0]->zoomFOV = 30;
  rig.guns[0]->zoomSensitivity = 0.4f;
  Frame(kDt);
  EXPECT_FLOAT_EQ(rig.camera->fieldOfView, 60);  // untouched until a zoom
  In().PressButton(kits::input::kZoom);
  Frame(kDt);
  EXPECT_TRUE(rig.weapons->IsZoomed());
  EXPECT_FLOAT_EQ(rig.camera->fieldOfView, 30);
  // Zooming multiplies the look's own sensitivity of 2.5 by the gun's factor: 2.5 * 0.4 = 1.0.
  EXPECT_FLOAT_EQ(look.Sensitivity(), 2.5f * 0.4f);
  In().ReleaseButton(kits::input::kZoom);
  Frame(kDt);
  EXPECT_FLOAT_EQ(rig.camera->fieldOfView, 60);
  EXPECT_FLOAT_EQ(look.Sensitivity(), 2.5f);
  // A weapon switch while zoomed gives the view back too.
  In().PressButton(kits::input::kZoom);
  Frame(kDt);
  // No frame runs between the switch and the checks, so SelectWeapon itself has to end the zoom,
  // although the button is still held.
  rig.weapons->SelectWeapon(1);
  EXPECT_FALSE(rig.weapons->IsZoomed());
  EXPECT_FLOAT_EQ(rig.camera->fieldOfView, 60);
}

// One row of the starting-slot table: the stored setting and the slot that a rig of four guns
// should select.
struct SlotCase {
  const char* name;
  int stored;  // -1: nothing stored
  int selected;
};
void PrintTo(const SlotCase& c, std::ostream* os) {
  *os << c.name;
}

class KitsStartSlotTest : public KitsWeaponTest, public testing::WithParamInterface<SlotCase> {};

TEST_P(KitsStartSlotTest, FromStoredSetting) {
  // A negative value leaves the setting absent, which is how the default is reached. A stored 9 is
  // beyond the four slots and ends at slot 0.
  if (GetParam().stored >= 0) app().Settings().SetInt("CurrentGunNumber", GetParam().stored);
  Rig rig = kits_test::MakeRig(app(), 4);
  Frame(kDt);
  const int s = GetParam().selected;
  EXPECT_EQ(rig.weapons->CurrentSlot(), s);
  // Exactly one gun object is active; the failing slot number is printed.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(rig.guns[i]->gameObject().ActiveSelf(), i == s) << i;
  EXPECT_TRUE(rig.guns[s]->haveWeapon);
}

INSTANTIATE_TEST_SUITE_P(Kits, KitsStartSlotTest,
                         testing::Values(SlotCase{"DefaultIsSlot2", -1, 2},
                                         SlotCase{"Stored1", 1, 1},
                                         SlotCase{"StoredEmptySlotFallsBackToFirst", 9, 0}),
                         [](const testing::TestParamInfo<SlotCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(KitsWeaponTest, DropThrowsThePickupThenReportsIt) {
  app().Objects().RegisterTemplate("GunPickup", [](engine::GameObject& go) {
    go.AddComponent<engine::BoxCollider>().size = Vector3(0.3f);
    // The body lets the dropped pickup be thrown; its velocity is read in the callback below.
    go.AddComponent<engine::Rigidbody>();
    go.AddComponent<kits::WeaponPickup>();
  });
  kits_test::ScopedReceiver scoped(app());
  app().Settings().SetInt("CurrentGunNumber", 1);
  Rig rig = kits_test::MakeRig(app(), 3);
  Frame(kDt);
  // Gives the drop a weapon to fall back to: from slot 1 the search passes slot 2 and wraps to
  // slot 0.
  rig.guns[0]->haveWeapon = true;
  kits::WeaponBehavior& gun = *rig.guns[1];
  gun.pickupTemplate = "GunPickup";
  gun.bulletsLeft = 7;
  gun.ammo = 40;
  bool in_world_when_reported = false;
  // The state is captured inside the callback, since checks made after the frame could not tell
  // whether the report came before or after the throw.
  scoped.receiver.onDropped = [&](engine::GameObject& pickup) {
    auto* body = pickup.GetComponent<engine::Rigidbody>();
    in_world_when_reported = body && glm::length(body->velocity()) > 1.0f && !gun.haveWeapon;
  };
  In().PressButton(kits::input::kDrop);
  Frame(kDt);

  ASSERT_EQ(scoped.receiver.dropped.size(), 1u);
  // A Ref turns false once its object is destroyed, which is how the end of the test sees that the
  // pickup is gone.
  engine::Ref<engine::GameObject> pickup = scoped.receiver.dropped[0];
  ASSERT_TRUE(pickup);
  EXPECT_TRUE(in_world_when_reported);
  const auto* p = pickup->GetComponent<kits::WeaponPickup>();
  // The pickup carries the slot and both ammunition counts, so the same weapon can be restored
  // from it.
  EXPECT_EQ(p->weaponSlot, 1);
  EXPECT_EQ(p->bulletsLeft, 7);
  EXPECT_EQ(p->ammo, 40);
  EXPECT_FALSE(gun.haveWeapon);
  EXPECT_EQ(rig.weapons->CurrentSlot(), 0);  // the next weapon held, wrapping

  // Walked into once its delay is over, it gives the weapon back.
  EXPECT_TRUE(p->pickupDelay > 0);
  auto* back = pickup->GetComponent<kits::WeaponPickup>();
  // Calls PickUp directly, without a collision; the walking test covers the trigger route.
  ASSERT_TRUE(back->PickUp(*rig.weapons));
  Frame(kDt);
  EXPECT_FALSE(pickup);
  EXPECT_EQ(rig.weapons->CurrentSlot(), 1);
  EXPECT_EQ(gun.bulletsLeft, 7);
}

TEST_F(KitsWeaponTest, DroppingTheOnlyWeaponLeavesTheHandsEmpty) {
  app().Objects().RegisterTemplate(
      "GunPickup", [](engine::GameObject& go) { go.AddComponent<kits::WeaponPickup>(); });
  kits_test::ScopedReceiver scoped(app());
  kits_test::Target& wall = Wall();
  Rig rig = SingleGun();
  rig.guns[0]->pickupTemplate = "GunPickup";
  In().PressButton(kits::input::kDrop);
  Frame(kDt);
  EXPECT_EQ(scoped.receiver.dropped.size(), 1u);
  // Slot -1 stands for empty hands.
  EXPECT_EQ(rig.weapons->CurrentSlot(), -1);
  EXPECT_FALSE(rig.guns[0]->gameObject().ActiveSelf());
  In().ReleaseButton(kits::input::kDrop);
  In().PressButton(kits::input::kFire);
  // Long enough for several shots, had the dropped gun still reacted to the trigger.
  Advance(0.5, kDt);
  EXPECT_TRUE(wall.hits.empty());
}

TEST_F(KitsWeaponTest, WalkingIntoAPickupAfterItsDelayTakesTheWeaponBack) {
  app().Objects().RegisterTemplate("GunPickup", [](engine::GameObject& go) {
    auto& trigger = go.AddComponent<engine::SphereCollider>();
    // A trigger reports the overlap without blocking the capsule, so the player can step into the
    // pickup.
    trigger.isTrigger = true;
    trigger.radius = 0.5f;
    go.AddComponent<kits::WeaponPickup>().pickupDelay = 1.0f;
  });
  app().Settings().SetInt("CurrentGunNumber", 1);
  Rig rig = kits_test::MakeRig(app(), 2);
  auto& capsule = rig.root->AddComponent<engine::CharacterController>();
  rig.root->AddComponent<kits::FPSPlayer>().weapons = rig.weapons;
  Frame(kDt);
  rig.guns[0]->haveWeapon = true;
  rig.guns[1]->pickupTemplate = "GunPickup";
  rig.guns[1]->bulletsLeft = 4;
  // Dropped by a direct call, so the pickup delay of 1 s starts here, without a button press or a
  // frame.
  engine::Ref<engine::GameObject> pickup = rig.weapons->DropWeapon();
  ASSERT_TRUE(pickup);
  ASSERT_EQ(rig.weapons->CurrentSlot(), 0);
  // It lies 0.6 m ahead at eye height: stepping onto it at once does not take it.
  pickup->transform().localPosition = Vector3(0, 1, 3);
  capsule.Move(Vector3(0, 0, 2.5f));
  // Only 0.2 s of the 1 s delay has passed, so the overlap must not give the weapon back.
  Advance(0.2, kDt);
  EXPECT_TRUE(pickup);
  capsule.Move(Vector3(0, 0, -2.5f));
  // Stepping away and waiting brings the total to 1.2 s, so the next approach comes after the
  // delay.
  Advance(1.0, kDt);
  capsule.Move(Vector3(0, 0, 2.5f));
  Advance(0.2, kDt);
  EXPECT_FALSE(pickup);
  EXPECT_EQ(rig.weapons->CurrentSlot(), 1);
  EXPECT_EQ(rig.guns[1]->bulletsLeft, 4);
}

TEST_F(KitsWeaponTest, AWeaponWithoutPickupIsNotDroppedNorReported) {
  kits_test::ScopedReceiver scoped(app());
  // The gun keeps its default pickupTemplate, so there is nothing to spawn; the drop is refused
  // and the gun stays held and selected.
  Rig rig = SingleGun();
  In().PressButton(kits::input::kDrop);
  Frame(kDt);
  EXPECT_TRUE(scoped.receiver.dropped.empty());
  EXPECT_EQ(rig.weapons->CurrentSlot(), 0);
  EXPECT_TRUE(rig.guns[0]->haveWeapon);
}

}  // namespace
