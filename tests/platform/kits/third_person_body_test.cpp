// The third-person body between two Apps over the room service: the owner animates and
// writes spine angles, chest angles, animation type and weapon number; the other copy reads
// them, turns its bones and selects the weapon model.
#include <gtest/gtest.h>

#include "kit_support.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/third_person_body.h"
#include "platform/room/app_client.h"
#include "platform/room/network_view.h"

namespace {

using engine::Vector3;

// Runs two apps against one embedded room server and compares the owner's copy of a hunter with
// the copy in the other app. The same template builds both, and ownership decides whether the
// first-person rig stays active. Data flows from the owner's look and weapon selection through its
// body into the network stream, then into the other body's angles, bones and weapon models. The
// fixture must have both apps in the room and the hunter created before a test looks up a body,
// and stepping the shared clock is what moves data across.
engine::GameObject& Child(engine::App& app, engine::GameObject& parent, const std::string& name) {
  return *app.Objects().Create(name, &parent.transform());
}

// A hunter-like networked object: first-person rig (owner's copy only) and the body.
void BuildHunter(engine::GameObject& go) {
  engine::App& app = go.app();
  // The view is added first because ownership, read from it, decides at the end whether the rig is
  // switched off.
  const bool mine = go.AddComponent<room::NetworkView>().IsMine();
  engine::GameObject& cam = Child(app, go, "Camera");
  cam.AddComponent<engine::Camera>();
  auto& look = cam.AddComponent<kits::MouseLook>();
  look.body = &go;
  engine::GameObject& holder = Child(app, go, "Weapons");
  auto& weapons = holder.AddComponent<kits::PlayerWeapons>();
  weapons.aimCamera = cam.GetComponent<engine::Camera>();
  for (int i = 0; i < 3; ++i) {
    engine::GameObject& gun = Child(app, holder, "Gun" + std::to_string(i));
    // Types 10, 11 and 12 differ from the weapon numbers 0, 1 and 2, so a mix-up of the two
    // streamed values would show.
    gun.AddComponent<kits::WeaponBehavior>().thirdPersonAnimType = 10 + i;
    weapons.weaponOrder.push_back(&gun);
  }
  engine::GameObject& body_object = Child(app, go, "Body");
  body_object.AddComponent<engine::BoxCollider>();
  auto& body = body_object.AddComponent<kits::ThirdPersonBody>();
  // The bones are nested, spine then chest then head, so a turn of the spine carries the others
  // with it and the checks can compare local rotations.
  engine::GameObject& spine = Child(app, body_object, "Spine");
  engine::GameObject& chest = Child(app, spine, "Chest");
  engine::GameObject& head = Child(app, chest, "Head");
  body.spineBone = &spine;
  body.chestBone = &chest;
  body.headBone = &head;
  for (int i = 0; i < 3; ++i)
    body.weaponModels.push_back(&Child(app, chest, "Model" + std::to_string(i)));
  body.weapons = &weapons;
  body.look = &look;
  // The rig is built on both copies and then deactivated here, so the hierarchy is the same
  // everywhere but the other copy has no live look or weapons of its own to take values from.
  if (!mine) {
    cam.SetActive(false);
    holder.SetActive(false);
  }
}

class KitsThirdPersonBodyTest : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      engine::AppOptions o;
      o.name = "app" + std::to_string(i);
      apps_.push_back(std::make_unique<engine::App>(std::move(o)));
      // Both apps need the template under the same name: the owner instantiates by it, and the
      // other app has to build its copy too.
      apps_.back()->Objects().RegisterTemplate("Hunter", BuildHunter);
      room::SetAppConnector(*apps_.back(), server_.MakeConnector());
    }
    // Stored before the hunter exists so that it starts with weapon 1. It is set for the owner
    // alone, so the other copy can learn the number only over the network.
    owner().Settings().SetInt("CurrentGunNumber", 1);
    // The creator enters first, because joining needs the room to exist.
    Enter(owner(), true);
    Enter(other(), false);
    engine::App::Scope scope(owner());
    hunter_ = room::NetworkInstantiate(owner(), "Hunter", Vector3(0), engine::IdentityRotation());
    ASSERT_TRUE(hunter_);
    // The view id is the key by which BodyOn finds the matching object in either app.
    view_ = hunter_->GetComponent<room::NetworkView>()->ViewId();
  }
  // Each tick serves the server and then runs one frame of every app, all on the same clock. The
  // clock carries on between calls and may pass the requested end by less than one frame.
  void Step(double seconds) {
    for (double end = t_ + seconds; t_ < end;) {
      t_ += dt_;
      server_.Service(t_);
      for (auto& a : apps_) a->Frame(dt_);
    }
  }
  // The steps between the calls give the server time to answer; connecting and entering the room
  // are not complete when the calls return. A failed ASSERT here leaves this helper only, not the
  // test.
  void Enter(engine::App& app, bool create) {
    room::Client& c = room::AppClient(app);
    ASSERT_TRUE(c.ConnectUsingSettings());
    Step(0.2);
    ASSERT_TRUE(create ? c.CreateRoom("R", {}) : c.JoinRoom("R"));
    Step(0.2);
    ASSERT_TRUE(c.InRoom());
  }
  engine::App& owner() { return *apps_[0]; }
  engine::App& other() { return *apps_[1]; }
  // Returns null while the app has no object with this view id, so a test checks the other app's
  // result before using it.
  kits::ThirdPersonBody* BodyOn(engine::App& app) {
    auto go = room::FindNetworkObject(app, view_);
    return go ? go->GetComponentInChildren<kits::ThirdPersonBody>() : nullptr;
  }
  static bool Active(kits::ThirdPersonBody& body, int model) {
    return body.weaponModels[model]->ActiveSelf();
  }

  // Declared before the apps so that it is destroyed after them: they hold connectors made by this
  // server.
  room::EmbeddedServer server_;
  std::vector<std::unique_ptr<engine::App>> apps_;
  engine::Ref<engine::GameObject> hunter_;
  int32_t view_ = 0;
  double t_ = 0, dt_ = 1.0 / 60.0;
};

TEST_F(KitsThirdPersonBodyTest, StreamCarriesAimAndWeaponToTheOtherCopy) {
  Step(0.1);
  kits::ThirdPersonBody& mine = *BodyOn(owner());
  hunter_->GetComponentInChildren<kits::MouseLook>()->SetLook(0, 20);
  Step(0.5);
  kits::ThirdPersonBody* copy = BodyOn(other());
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(mine.IsOwnersCopy());
  EXPECT_FALSE(copy->IsOwnersCopy());

  // The spine takes half of the look's pitch of 20 with the sign reversed, because a positive look
  // pitch is up while a positive X rotation tilts down.
  EXPECT_EQ(mine.spineAngles, Vector3(-10, 0, 0));
  EXPECT_EQ(copy->spineAngles, mine.spineAngles);
  EXPECT_EQ(copy->chestAngles, mine.chestAngles);
  EXPECT_EQ(copy->weaponNumber, 1);
  // Weapon 1 was built with animation type 10 + 1.
  EXPECT_EQ(copy->animationType, 11);
  EXPECT_EQ(copy->LastSelectedWeapon(), 1);
  EXPECT_FALSE(Active(*copy, 0));
  EXPECT_TRUE(Active(*copy, 1));
  EXPECT_FALSE(Active(*copy, 2));

  // Every copy turns spine and chest; only the other copy turns the head.
  const engine::Quaternion pitched = engine::Euler(-10, 0, 0);
  // A dot product near 1 means the two unit quaternions describe the same rotation.
  EXPECT_NEAR(glm::dot(copy->spineBone->transform().localRotation, pitched), 1.0f, 1e-5f);
  EXPECT_NEAR(glm::dot(mine.spineBone->transform().localRotation, pitched), 1.0f, 1e-5f);
  // The head adds a further 6 degrees upward of its own, on top of what it inherits from spine and
  // chest.
  EXPECT_NEAR(glm::dot(copy->headBone->transform().localRotation, engine::Euler(-6, 0, 0)), 1.0f,
              1e-5f);
  EXPECT_EQ(mine.headBone->transform().localRotation, engine::IdentityRotation());
  // The owner's body collider is off so its own shots pass; the other copy's stays.
  EXPECT_FALSE(mine.gameObject().GetComponent<engine::BoxCollider>()->Enabled());
  EXPECT_TRUE(copy->gameObject().GetComponent<engine::BoxCollider>()->Enabled());

  {
    engine::App::Scope scope(owner());
    hunter_->GetComponentInChildren<kits::PlayerWeapons>()->SelectWeapon(2);
  }
  // The selection is made in the owner's app, so it needs some ticks to reach the other copy.
  Step(0.3);
  EXPECT_EQ(copy->weaponNumber, 2);
  EXPECT_EQ(copy->animationType, 12);
  EXPECT_TRUE(Active(*copy, 2));
  EXPECT_FALSE(Active(*copy, 1));
}

TEST_F(KitsThirdPersonBodyTest, ARepeatedWeaponNumberSelectsNothing) {
  Step(0.5);
  kits::ThirdPersonBody* copy = BodyOn(other());
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(Active(*copy, 1));
  // Hiding the model by hand makes a repeated selection visible: the weapon number stays 1
  // throughout, and the model may reappear only if the copy selects again without a change.
  copy->weaponModels[1]->SetActive(false);  // a selection would show it again
  Step(0.5);
  EXPECT_FALSE(Active(*copy, 1));
  EXPECT_EQ(copy->LastSelectedWeapon(), 1);
}

}  // namespace
