/*
 * Puts one scene component at a time into a tiny scene and checks what it switches or fires as
 * time passes and boxes move. Mover and Volume make the pairs for the trigger tests, where a
 * position written to the transform takes effect in the following Frame. MakeShooter builds the
 * rig for the auto-fire test, which reads a shot from the drop in the gun's bullets.
 */
#include <gtest/gtest.h>

#include "offline/auto_shoot.h"
#include "offline/block_area.h"
#include "offline/disable_objects.h"
#include "offline/edge_climb_trigger_activate.h"
#include "platform/engine/camera.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "support/app_fixture.h"

namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector3;

class SceneComponentsTest : public testing_support::AppFixture {
 protected:
  // A small moving box that triggers volumes it passes through.
  Ref<GameObject> Mover(const char* name, Vector3 at) {
    auto o = Create(name);
    o->transform().localPosition = at;
    o->AddComponent<engine::BoxCollider>().size = Vector3(0.5f);
    // Kinematic, so the tests can place it through its transform without gravity or contacts
    // moving it.
    o->AddComponent<engine::Rigidbody>().SetIsKinematic(true);
    return o;
  }
  Ref<GameObject> Volume(const char* name) {
    auto o = Create(name);
    auto& box = o->AddComponent<engine::BoxCollider>();
    // Spans -2 to 2 on each axis: a mover at 0.5 is inside, one at 10 is out.
    box.size = Vector3(4);
    box.isTrigger = true;
    return o;
  }
};

TEST_F(SceneComponentsTest, DisableObjectsHidesAfterItsWaitInGameTimeAndSetsItsList) {
  struct Case {
    bool enableDisable;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    auto other = Create("other");
    // Starts opposite to the value it should end with, so the change can be seen.
    other->SetActive(!c.enableDisable);
    auto holder = Create("timed");
    holder->SetActive(false);
    auto& timed = holder->AddComponent<offline::DisableObjects>();
    timed.isD = true;
    timed.waitTime = 3;
    timed.EnableDisable = c.enableDisable;
    timed.Obj = {other};
    holder->SetActive(true);
    // Of the 3 s, 1 passes here, none during the pause and 1.75 after it; the last 0.25 completes
    // the wait. Quarter-second steps add up exactly.
    Advance(1.0, 0.25);
    app().SetTimeScale(0);  // paused: the wait does not advance
    Advance(10.0, 0.25);
    EXPECT_TRUE(holder->ActiveSelf());
    app().SetTimeScale(1);
    Advance(1.75, 0.25);
    EXPECT_TRUE(holder->ActiveSelf());
    EXPECT_EQ(other->ActiveSelf(), !c.enableDisable);
    Advance(0.25, 0.25);  // 3 s of game time since it was shown
    EXPECT_FALSE(holder->ActiveSelf());
    EXPECT_EQ(other->ActiveSelf(), c.enableDisable);
  }
}

TEST_F(SceneComponentsTest, DisableObjectsWithoutIsDStaysShown) {
  auto holder = Create("plain");
  holder->AddComponent<offline::DisableObjects>().waitTime = 1;
  Advance(5.0, 0.25);
  EXPECT_TRUE(holder->ActiveSelf());
}

TEST_F(SceneComponentsTest, BlockAreaHidesWhenTheFirstOfTwoLeaves) {
  auto area = Volume("area");
  auto& wall = Create("wall")->AddComponent<engine::MeshRenderer>();
  wall.SetEnabled(false);
  area->AddComponent<offline::BlockArea>().mesh = &wall;
  auto a = Mover("a", Vector3(10, 0, 0));
  auto b = Mover("b", Vector3(-10, 0, 0));
  Frame();
  EXPECT_FALSE(wall.Enabled());
  a->transform().localPosition = Vector3(0.5f, 0, 0);
  Frame();
  EXPECT_TRUE(wall.Enabled());
  // The second box enters in a frame of its own, so that a's exit below is the only event in its
  // frame.
  b->transform().localPosition = Vector3(-0.5f, 0, 0);
  Frame();
  a->transform().localPosition = Vector3(10, 0, 0);
  Frame();
  EXPECT_FALSE(wall.Enabled());  // b is still inside: no count, as specified
}

TEST_F(SceneComponentsTest, EdgeClimbTriggerSwitchesOnAndStaysOn) {
  auto area = Volume("edge");
  auto climb = Create("climb");
  auto& trigger = climb->AddComponent<engine::BoxCollider>();
  trigger.isTrigger = true;
  trigger.SetEnabled(false);
  area->AddComponent<offline::EdgeClimbTriggerActivate>().triggerToActivate = &trigger;
  auto a = Mover("a", Vector3(10, 0, 0));
  Frame();
  EXPECT_FALSE(trigger.Enabled());
  a->transform().localPosition = Vector3(0, 0, 0);
  Frame();
  EXPECT_TRUE(trigger.Enabled());
  a->transform().localPosition = Vector3(10, 0, 0);
  Frame();
  EXPECT_TRUE(trigger.Enabled());
}

// A player rig facing +Z with one gun of 10 m range, its camera tagged as the main one.
struct Shooter {
  Ref<GameObject> player;
  Ref<kits::PlayerWeapons> weapons;
  Ref<kits::WeaponBehavior> gun;
};

// Camera and gun hang below the player, so destroying the player takes the whole rig along. The
// camera keeps its parent's position, which puts the eye at (0, 1, 0). The one gun is slot 0.
Shooter MakeShooter(engine::App& app) {
  Shooter s;
  s.player = app.Objects().Create("Player");
  s.player->transform().localPosition = Vector3(0, 1, 0);
  auto cam = app.Objects().Create("Camera", &s.player->transform());
  cam->SetTag("MainCamera");
  auto& camera = cam->AddComponent<engine::Camera>();
  auto holder = app.Objects().Create("Weapons", &s.player->transform());
  s.weapons = &holder->AddComponent<kits::PlayerWeapons>();
  s.weapons->aimCamera = &camera;
  auto gun_obj = app.Objects().Create("Gun", &holder->transform());
  gun_obj->AddComponent<engine::AudioSource>();
  s.gun = &gun_obj->AddComponent<kits::WeaponBehavior>();
  s.gun->range = 10;
  s.weapons->weaponOrder = {gun_obj};
  return s;
}

TEST_F(SceneComponentsTest, AutoShootFiresOnlyAtFleshInReachWithAutoFireOn) {
  struct Case {
    const char* tag;
    float z;
    bool autoFire;
    bool walker;  // the walker's height adds to the reach
    bool fires;
  };
  // 10.6 lies just past the gun's range of 10; a height modifier of 0.7 stretches the reach to
  // 10.7, so the same target is hit.
  const Case cases[] = {
      {"Flesh", 5, true, false, true},     {"Flesh", 5, false, false, false},
      {"Untagged", 5, true, false, false}, {"Flesh", 10.6f, true, false, false},
      {"Flesh", 10.6f, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tag << " at " << c.z << " auto " << c.autoFire);
    Shooter s = MakeShooter(app());
    auto target = Create("target");
    target->SetTag(c.tag);
    // The box is 1 deep: for z = 10.6 its centre is at 11.1. Height 1 matches the camera.
    target->transform().localPosition = Vector3(0, 1, c.z + 0.5f);  // near face at z
    target->AddComponent<engine::BoxCollider>().size = Vector3(1);
    Frame();
    ASSERT_TRUE(s.weapons->SelectWeapon(0));
    s.gun->autoFire = c.autoFire;
    if (c.walker) s.player->AddComponent<kits::FPSWalker>().heightModifier = 0.7f;
    auto& shooter = s.player->AddComponent<offline::AutoShoot>();
    shooter.playerWeaponComponent = s.weapons;
    const int before = s.gun->bulletsLeft;
    Frame();
    EXPECT_EQ(s.gun->bulletsLeft < before, c.fires);
    // Stays at 10 even with the walker: the extra height is not part of this field. It is 0 while
    // auto-fire is off.
    EXPECT_EQ(shooter.reachDistance, c.autoFire ? 10.0f : 0.0f);
    // The frame that follows completes the removal; a target left behind could be hit in the next
    // case.
    engine::Destroy(s.player);
    engine::Destroy(target);
    Frame();
  }
}

}  // namespace
