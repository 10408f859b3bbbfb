#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics_fixture.h"
#include "platform/engine/world.h"

namespace {

using engine::BoxCollider;
using engine::CharacterController;
using engine::Vector3;

constexpr float kRadius = 0.5f;
constexpr float kSkin = 0.02f;

class PhysicsCharacterControllerTest : public physics_test::PhysicsFixture {
 protected:
  // A 2 m tall, 0.5 m radius character with its feet at `feet`.
  CharacterController& Walker(const Vector3& feet) {
    auto& cc = Object("walker", feet)->AddComponent<CharacterController>();
    cc.center = Vector3(0, 1, 0);
    cc.radius = kRadius;
    cc.height = 2;
    cc.skinWidth = kSkin;
    return cc;
  }
  Vector3 Feet(const CharacterController& cc) { return cc.transform().Position(); }
  // Walks by `step` per frame with a small fall, like a controller applying gravity.
  void Walk(CharacterController& cc, const Vector3& step, int frames) {
    for (int i = 0; i < frames; ++i) {
      cc.Move(step + Vector3(0, -0.05f, 0));
      Step();
    }
  }
};

TEST_F(PhysicsCharacterControllerTest, FallsToTheFloorAndStaysGrounded) {
  Floor();
  auto& cc = Walker(Vector3(0, 0.5f, 0));
  EXPECT_FALSE(cc.SimpleMove(Vector3(0)));
  EXPECT_FALSE(cc.isGrounded());
  for (int i = 0; i < 60; ++i) {
    cc.SimpleMove(Vector3(0));
    Step();
  }
  EXPECT_TRUE(cc.isGrounded());
  EXPECT_EQ(cc.collisionFlags(), engine::kCollidedBelow);
  EXPECT_NEAR(Feet(cc).y, kSkin, 5e-3f);
  // Standing still keeps it grounded frame after frame, without sinking.
  for (int i = 0; i < 60; ++i) {
    EXPECT_TRUE(cc.SimpleMove(Vector3(0)));
    Step();
  }
  EXPECT_NEAR(Feet(cc).y, kSkin, 5e-3f);
  // A jump leaves the ground.
  cc.Move(Vector3(0, 0.5f, 0));
  EXPECT_FALSE(cc.isGrounded());
  EXPECT_NEAR(Feet(cc).y, kSkin + 0.5f, 5e-3f);
}

struct WallCase {
  float thickness;
  float per_frame;
  int frames;
};

TEST_F(PhysicsCharacterControllerTest, CannotWalkThroughAWall) {
  const std::vector<WallCase> cases = {
      {1.0f, 0.1f, 60},
      {0.1f, 0.1f, 60},
      {0.05f, 0.5f, 20},  // faster than the wall is thick
      {0.1f, 10.0f, 1},   // one long move across it
  };
  Floor();
  for (const WallCase& c : cases) {
    SCOPED_TRACE(c.thickness);
    SCOPED_TRACE(c.per_frame);
    auto& wall = Box("wall", Vector3(3, 2, 0), Vector3(c.thickness, 4, 4));
    auto& cc = Walker(Vector3(0, kSkin, 0));
    const float face = 3 - c.thickness / 2;
    Walk(cc, Vector3(c.per_frame, 0, 0), c.frames);
    EXPECT_LE(Feet(cc).x, face - kRadius + 1e-3f);
    EXPECT_GE(Feet(cc).x, face - kRadius - kSkin - 1e-2f);  // it got there
    EXPECT_TRUE(cc.collisionFlags() & engine::kCollidedSides);
    engine::Destroy(&wall.gameObject());
    engine::Destroy(&cc.gameObject());
    Step();
  }
}

TEST_F(PhysicsCharacterControllerTest, SlidesAlongAWall) {
  Floor();
  Box("wall", Vector3(3, 2, 0), Vector3(1, 4, 40));
  auto& cc = Walker(Vector3(1, kSkin, 0));
  Walk(cc, Vector3(0.1f, 0, 0.1f), 60);
  EXPECT_NEAR(Feet(cc).x, 2.5f - kRadius - kSkin, 1e-2f);
  EXPECT_NEAR(Feet(cc).z, 6, 0.05f);  // the motion along the wall is kept
  EXPECT_TRUE(cc.isGrounded());
}

struct StepCase {
  float height;
  bool climbs;
};

TEST_F(PhysicsCharacterControllerTest, StepsUpToStepOffset) {
  Floor();
  for (const StepCase& c : {StepCase{0.2f, true}, StepCase{0.6f, false}}) {
    SCOPED_TRACE(c.height);
    auto& ledge = Box("ledge", Vector3(6, c.height / 2, 0), Vector3(9, c.height, 4));  // from x 1.5
    auto& cc = Walker(Vector3(0, kSkin, 0));
    Walk(cc, Vector3(0, 0, 0), 2);  // settle onto the floor
    Walk(cc, Vector3(0.05f, 0, 0), 60);
    if (c.climbs) {
      EXPECT_GT(Feet(cc).x, 2.9f);
      EXPECT_NEAR(Feet(cc).y, c.height + kSkin, 1e-2f);
    } else {
      EXPECT_LE(Feet(cc).x, 1.5f - kRadius + 1e-3f);
      EXPECT_NEAR(Feet(cc).y, kSkin, 1e-2f);
    }
    EXPECT_TRUE(cc.isGrounded());
    engine::Destroy(&ledge.gameObject());
    engine::Destroy(&cc.gameObject());
    Step();
  }
}

struct SlopeCase {
  float degrees;
  bool climbs;
};

TEST_F(PhysicsCharacterControllerTest, ClimbsSlopesUpToSlopeLimit) {
  Floor();
  for (const SlopeCase& c : {SlopeCase{30, true}, SlopeCase{60, false}}) {
    SCOPED_TRACE(c.degrees);
    // A ramp rising along +X whose top face meets the floor a little before x = 5.
    auto ramp = Object("ramp", Vector3(5, 0, 0));
    ramp->transform().localRotation = engine::Euler(0, 0, c.degrees);
    ramp->AddComponent<BoxCollider>().size = Vector3(10, 1, 4);
    auto& cc = Walker(Vector3(0, kSkin, 0));
    for (int i = 0; i < 160; ++i) {
      cc.SimpleMove(Vector3(3, 0, 0));  // walking pace, real gravity
      Step();
    }
    if (c.climbs) {
      EXPECT_GT(Feet(cc).y, 1.5f);
      EXPECT_TRUE(cc.isGrounded());
    } else {
      EXPECT_LT(Feet(cc).y, 0.4f);
      EXPECT_LT(Feet(cc).x, 4.6f);
      // Pushed into it sideways with no fall and no step, it is a wall: nothing lifts it.
      cc.stepOffset = 0;
      const float y = Feet(cc).y;
      for (int i = 0; i < 20; ++i) cc.Move(Vector3(0.05f, 0, 0));
      EXPECT_NEAR(Feet(cc).y, y, 1e-3f);
    }
    engine::Destroy(ramp);
    engine::Destroy(&cc.gameObject());
    Step();
  }
}

// A held weapon or a body model under the character must not stop it.
TEST_F(PhysicsCharacterControllerTest, IgnoresItsOwnHierarchyButIsHitByRays) {
  Floor();
  auto& cc = Walker(Vector3(0, kSkin, 0));
  auto weapon = Object("weapon", Vector3(0));
  weapon->transform().SetParent(&cc.transform(), false);
  weapon->transform().localPosition = Vector3(0, 1, 0.8f);
  weapon->AddComponent<BoxCollider>().size = Vector3(0.2f, 0.2f, 0.6f);
  Walk(cc, Vector3(0, 0, 0.1f), 10);
  EXPECT_NEAR(Feet(cc).z, 1, 1e-3f);
  EXPECT_NEAR(cc.velocity().z, 0.1f * 60, 1e-2f);

  engine::RaycastHit hit;
  ASSERT_TRUE(scene().Raycast(Vector3(-5, 1, 1), Vector3(1, 0, 0), hit));
  EXPECT_EQ(hit.collider.Get(), &cc);
  EXPECT_NEAR(hit.distance, 5 - kRadius, 1e-3f);
}

TEST_F(PhysicsCharacterControllerTest, IsPushedOutOfAWallThatMovedIntoIt) {
  Floor();
  auto& cc = Walker(Vector3(0, kSkin, 0));
  Walk(cc, Vector3(0), 2);
  Box("door", Vector3(0.8f, 1, 0),
      Vector3(1, 2, 2));  // its face at x 0.3 cuts 0.2 into the capsule
  cc.Move(Vector3(0, -0.01f, 0));
  EXPECT_NEAR(Feet(cc).x, 0.3f - kRadius, 5e-3f);
  EXPECT_TRUE(cc.isGrounded());
}

TEST_F(PhysicsCharacterControllerTest, OutsideTheWorldMoveDoesNothing) {
  auto& cc = Walker(Vector3(0));
  cc.SetEnabled(false);
  EXPECT_EQ(cc.Move(Vector3(1, 0, 0)), engine::kCollisionNone);
  EXPECT_EQ(Feet(cc), Vector3(0));
}

}  // namespace
