// Joints: a body held under a kinematic one stays at its anchor whatever the kind; the joint
// lets go when either body or the joint leaves the world, and takes hold again when back.
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace {

using engine::Vector3;
using physics_test::PhysicsFixture;

class JointTest : public PhysicsFixture {
 protected:
  // A kinematic hook at y = 5 and a dynamic 1 m box hanging below it, held at its top.
  engine::Joint& Hang(engine::Joint::Kind kind) {
    auto hook = Object("Hook", Vector3(0, 5, 0));
    hook->AddComponent<engine::BoxCollider>().size = Vector3(0.4f);
    hook_ = &hook->AddComponent<engine::Rigidbody>();
    hook_->SetIsKinematic(true);
    box_ = Object("Box", Vector3(0, 4.2f, 0));
    box_->AddComponent<engine::BoxCollider>().size = Vector3(0.6f, 1, 0.6f);
    body_ = &box_->AddComponent<engine::Rigidbody>();
    body_->SetMass(5);
    auto& joint = box_->AddComponent<engine::Joint>();
    joint.kind = kind;
    joint.connectedBody = hook_;
    joint.anchor = Vector3(0, 0.5f, 0);
    joint.axis = Vector3(1, 0, 0);  // the hinge swings in the YZ plane
    return joint;
  }
  engine::Rigidbody* hook_ = nullptr;
  engine::Rigidbody* body_ = nullptr;
  engine::Ref<engine::GameObject> box_;
};

class JointKindTest : public JointTest, public testing::WithParamInterface<engine::Joint::Kind> {};

TEST_P(JointKindTest, HoldsAHangingBodyAtItsAnchor) {
  engine::Joint& joint = Hang(GetParam());
  Step();
  EXPECT_TRUE(joint.IsHolding());
  body_->SetVelocity(Vector3(0, 0, 3));  // a swing
  for (int i = 0; i < 120; ++i) {
    Step();
    ASSERT_LT(joint.AnchorGap(), 0.05f) << "step " << i;
  }
  // The anchor stays at the hook's foot, 0.5 m above the box's centre.
  const Vector3 anchor(0, 4.7f, 0);
  EXPECT_NEAR(glm::length(box_->transform().Position() - anchor), 0.5f, 0.06f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, JointKindTest,
                         testing::Values(engine::Joint::Kind::Ball, engine::Joint::Kind::ConeTwist,
                                         engine::Joint::Kind::Hinge));

TEST_F(JointTest, LetsGoWhenTheConnectedBodyIsDestroyed) {
  engine::Joint& joint = Hang(engine::Joint::Kind::Ball);
  Step(10);
  ASSERT_TRUE(joint.IsHolding());
  engine::Destroy(&hook_->gameObject());
  Step();
  EXPECT_FALSE(joint.IsHolding());
  const float y = box_->transform().Position().y;
  Step(30);
  EXPECT_LT(box_->transform().Position().y, y - 1.0f);  // falls free
  engine::Destroy(box_.Get());
  Step();
}

TEST_F(JointTest, DisabledLetsGoAndEnabledHoldsAgainAtTheSameRestPose) {
  engine::Joint& joint = Hang(engine::Joint::Kind::ConeTwist);
  Step(10);
  joint.SetEnabled(false);
  Step(20);
  EXPECT_FALSE(joint.IsHolding());
  EXPECT_GT(joint.AnchorGap(), 0.1f);  // fell away from the hook
  // Put it back under the hook: the joint holds it there again.
  box_->transform().localPosition = Vector3(0, 4.2f, 0);
  body_->SetVelocity(Vector3(0));
  joint.SetEnabled(true);
  Step(60);
  EXPECT_TRUE(joint.IsHolding());
  EXPECT_LT(joint.AnchorGap(), 0.05f);
  EXPECT_GT(box_->transform().Position().y, 3.9f);
}

TEST_F(JointTest, TwoKinematicBodiesWaitUntilOneIsDynamic) {
  engine::Joint& joint = Hang(engine::Joint::Kind::Ball);
  body_->SetIsKinematic(true);
  Step(3);
  EXPECT_FALSE(joint.IsHolding());
  body_->SetIsKinematic(false);
  Step(30);
  EXPECT_TRUE(joint.IsHolding());
  EXPECT_LT(joint.AnchorGap(), 0.05f);
}

}  // namespace
