// The prop movement kit: input reader, walker controller and mover on a character capsule.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "kit_support.h"
#include "platform/engine/input.h"
#include "platform/kits/character_input.h"
#include "platform/kits/character_mover.h"
#include "platform/kits/character_walker.h"
#include "platform/kits/fps_input.h"

namespace {

using engine::Vector3;

// Drives a prop through simulated axes and buttons and checks where its capsule ends up. The input
// reader turns axes into a direction relative to a camera, and the walker and mover carry the prop
// along it over the floor. SetUp wires the parts and lets the prop settle, so each test starts
// grounded and can take its current position as the reference. The tests cover direction, a
// blocking wall, a jump and what happens when one part of the chain is switched off.
class KitsPropMovementTest : public testing_support::AppFixture {
 protected:
  static constexpr double kDt = 0.05;
  void SetUp() override {
    kits_test::Box(app(), "Floor", Vector3(0, -0.5f, 0), Vector3(40, 1, 40));
    prop_ = app().Objects().Create("Prop").Get();
    prop_->transform().localPosition = Vector3(0, 1.05f, 0);
    prop_->AddComponent<engine::CharacterController>();
    mover_ = &prop_->AddComponent<kits::CharacterMover>();
    input_ = &prop_->AddComponent<kits::CharacterInput>();
    walker_ = &prop_->AddComponent<kits::CharacterWalker>();
    // The camera is an object of its own and not a child of the prop. The prop turns to face its
    // movement, and a child camera would turn with it and change the direction being asked for.
    camera_ = app().Objects().Create("PropCamera").Get();
    input_->cameraTransform = camera_;
    Advance(0.3, kDt);  // settle onto the floor
  }
  Vector3 Position() const { return prop_->transform().Position(); }

  engine::GameObject* prop_ = nullptr;
  engine::GameObject* camera_ = nullptr;
  kits::CharacterMover* mover_ = nullptr;
  kits::CharacterInput* input_ = nullptr;
  kits::CharacterWalker* walker_ = nullptr;
};

// One camera heading with one pair of axes, and the unit vector along the floor that they must add
// up to.
struct WalkCase {
  const char* name;
  float cameraYaw;    // degrees
  float h, v;         // axes
  Vector3 direction;  // expected world direction
};
void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.name;
}

class KitsWalkDirectionTest : public KitsPropMovementTest,
                              public testing::WithParamInterface<WalkCase> {};

TEST_P(KitsWalkDirectionTest, MovesOnTheFloorRelativeToTheCamera) {
  const WalkCase& c = GetParam();
  // The 20 degree tilt checks that the camera's pitch is left out: a direction taken straight from
  // its forward vector would point into the floor.
  camera_->transform().localRotation = engine::Euler(20, c.cameraYaw, 0);  // tilted down a bit
  ASSERT_TRUE(mover_->IsGrounded());
  const Vector3 start = Position();
  app().GetInput().SetAxis(kits::input::kHorizontal, c.h);
  app().GetInput().SetAxis(kits::input::kVertical, c.v);
  // Easing evenly up to speed over 0.2 s covers as much ground as 0.1 s at full speed, which
  // leaves 2.0 - 0.1 = 1.9 s of walking in the check below.
  Advance(2.0, kDt);
  const Vector3 moved = Position() - start;
  // Eases up to walking speed within 0.2 s, then walks: about 1.9 s at full speed.
  EXPECT_NEAR(glm::length(moved), walker_->walkSpeed * 1.9f, 0.3f);
  // A dot product of 0.99 between unit vectors allows about 8 degrees of error.
  EXPECT_GT(glm::dot(glm::normalize(moved), c.direction), 0.99f);
  EXPECT_NEAR(Position().y, start.y, 0.02f);
  EXPECT_TRUE(mover_->IsGrounded());
  // The prop turns to face where it goes.
  EXPECT_GT(glm::dot(prop_->transform().Forward(), c.direction), 0.99f);
}

// In the last case the camera faces -Z and the backward axis reverses that, so the prop must move
// along +Z.
INSTANTIATE_TEST_SUITE_P(
    Kits, KitsWalkDirectionTest,
    testing::Values(WalkCase{"Forward", 0, 0, 1, Vector3(0, 0, 1)},
                    WalkCase{"ForwardWithCameraTurnedRight", 90, 0, 1, Vector3(1, 0, 0)},
                    WalkCase{"StrafeRight", 0, 1, 0, Vector3(1, 0, 0)},
                    WalkCase{"BackWithCameraTurnedAround", 180, 0, -1, Vector3(0, 0, 1)}),
    [](const testing::TestParamInfo<WalkCase>& info) { return std::string(info.param.name); });

TEST_F(KitsPropMovementTest, AWallStopsIt) {
  kits_test::Box(app(), "Wall", Vector3(0, 1, 3), Vector3(10, 3, 1));  // face at z = 2.5
  app().GetInput().SetAxis(kits::input::kVertical, 1.0f);
  Advance(3.0, kDt);
  const float radius = prop_->GetComponent<engine::CharacterController>()->radius;
  // The capsule's centre must stop one radius short of the face. The next check allows a gap of up
  // to 0.1 m and also fails if the prop never reached the wall.
  EXPECT_LE(Position().z, 2.5f - radius + 0.001f);
  EXPECT_GT(Position().z, 2.5f - radius - 0.1f);
  EXPECT_NEAR(Position().x, 0.0f, 0.01f);
  EXPECT_TRUE(mover_->IsGrounded());
}

TEST_F(KitsPropMovementTest, JumpsFromTheFloorAndComesBack) {
  // SetUp has already settled the prop, so this is its true resting height.
  const float ground = Position().y;
  app().GetInput().PressButton(kits::input::kJump);
  Frame(kDt);
  // Released after one frame so that the button is up when the prop lands.
  app().GetInput().ReleaseButton(kits::input::kJump);
  Advance(0.25, kDt);
  EXPECT_GT(Position().y, ground + 0.5f);
  Advance(1.5, kDt);
  EXPECT_NEAR(Position().y, ground, 0.05f);
  EXPECT_TRUE(mover_->IsGrounded());
}

// Another client's copy: the three parts are disabled and input does not move it.
TEST_F(KitsPropMovementTest, DisabledPartsIgnoreInput) {
  // Breaks the chain at one link per pass: first the reader is off and the walker on, then the
  // other way round. Either one being off must be enough to keep the prop still, even with the
  // mover left enabled.
  for (bool input_on : {false, true}) {
    input_->SetEnabled(input_on);
    walker_->SetEnabled(!input_on);
    const Vector3 start = Position();
    app().GetInput().SetAxis(kits::input::kVertical, 1.0f);
    Advance(0.5, kDt);
    // The pass is added to the message, since both passes fail on the same line.
    EXPECT_NEAR(glm::length(Position() - start), 0.0f, 0.01f) << input_on;
  }
}

}  // namespace
