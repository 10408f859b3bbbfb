// SceneImpl's joints: Bullet constraints between two bodies of the world.
#include <cmath>

#include "platform/base/check.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/scene_impl.h"

namespace engine::physics_internal {

namespace {

// A frame whose X axis is `axis` (Bullet's cone-twist and hinge both turn about their frame's
// axes: twist about X for the cone, Z for the hinge).
btQuaternion AxisFrame(const Vector3& axis, int along) {
  // An axis shorter than 1e-6 cannot be normalized without dividing by almost nothing, so +Y is
  // used instead.
  const btVector3 to = glm::length(axis) > 1e-6f ? ToBt(glm::normalize(axis)) : btVector3(0, 1, 0);
  const btVector3 from = along == 0 ? btVector3(1, 0, 0) : btVector3(0, 0, 1);
  // Opposite vectors have no single shortest arc between them, so a half turn about a
  // perpendicular axis is chosen. With `along` 0 and an axis of (-1, 0, 0) the dot product is -1,
  // and half a turn about Y carries +X onto -X.
  if (from.dot(to) < -0.9999f) {
    const btVector3 side = along == 0 ? btVector3(0, 1, 0) : btVector3(1, 0, 0);
    return btQuaternion(side, SIMD_PI);
  }
  return shortestArcQuat(from, to);
}

}  // namespace

// Only ties the joint to a new proxy. The Bullet constraint comes later from BuildJoints, once
// both bodies are ready.
void SceneImpl::Register(Joint& joint) {
  PH_CHECK(!joint.proxy_, "joint registered twice");
  auto j = std::make_unique<JointProxy>();
  j->joint = &joint;
  joint.proxy_ = j.get();
  joint.scene_ = this;
  // The proxy lives on the heap, so joint.proxy_ stays valid when the vector grows and moves its
  // elements.
  joints_.push_back(std::move(j));
}

void SceneImpl::Unregister(Joint& joint) {
  JointProxy* j = joint.proxy_;
  if (!j) return;
  // The constraint must leave the world before the erase below frees the proxy that owns it.
  DropJoint(*j);
  joint.proxy_ = nullptr;
  joint.scene_ = nullptr;
  std::erase_if(joints_, [j](const auto& x) { return x.get() == j; });
}

void SceneImpl::DropJoint(JointProxy& j) {
  if (!j.constraint) return;
  // The world was given a raw pointer, so removal has to come before the reset that frees the
  // constraint.
  world_->removeConstraint(j.constraint.get());
  j.constraint.reset();
  // With no bodies recorded, DropJoints no longer matches this proxy. It stays in joints_, so a
  // later BuildJoints can make its constraint again.
  j.a = j.b = nullptr;
}

void SceneImpl::DropJoints(const BodyProxy& b) {
  for (auto& j : joints_)
    if (j->a == &b || j->b == &b) DropJoint(*j);
}

// Makes a constraint for each joint that has none. A joint whose bodies are not ready is skipped
// without an error and tried again on the next call.
void SceneImpl::BuildJoints() {
  for (auto& jp : joints_) {
    JointProxy& j = *jp;
    if (j.constraint) continue;
    Joint& joint = *j.joint;
    Rigidbody* own = joint.gameObject().GetComponent<Rigidbody>();
    Rigidbody* other = joint.connectedBody.Get();
    if (!own || !other || own == other) continue;
    BodyProxy* a = own->proxy_;
    BodyProxy* b = other->proxy_;
    if (!a || !b || a->rb->scene_ != this || b->rb->scene_ != this) continue;
    // Constraints do not move kinematic bodies, so one between two of them would have nothing to
    // act on.
    if (!a->in_world || !b->in_world || (a->kinematic && b->kinematic)) continue;
    btRigidBody& ra = *a->body;
    btRigidBody& rb = *b->body;
    // The frames are taken from the poses at the first build and kept in the joint. A constraint
    // rebuilt later therefore pulls the bodies back to that first arrangement instead of accepting
    // wherever they are by then.
    if (!joint.rest_set_) {
      const Transform& t = joint.transform();
      const Vector3 anchor = Vector3(t.LocalToWorld() * glm::vec4(joint.anchor, 1));
      const Vector3 axis = t.Rotation() * joint.axis;
      const int along = joint.kind == Joint::Kind::Hinge ? 2 : 0;
      const btTransform world(AxisFrame(axis, along), ToBt(anchor));
      // One world frame is expressed in each body's own space, so both sides coincide at the
      // start. An unrotated body at (0, 2, 0) with the anchor at (0, 3, 0) stores the origin (0,
      // 1, 0).
      const btTransform fa = ra.getWorldTransform().inverse() * world;
      const btTransform fb = rb.getWorldTransform().inverse() * world;
      joint.rest_a_position_ = FromBt(fa.getOrigin());
      joint.rest_a_rotation_ = FromBt(fa.getRotation());
      joint.rest_b_position_ = FromBt(fb.getOrigin());
      joint.rest_b_rotation_ = FromBt(fb.getRotation());
      joint.rest_set_ = true;
    }
    const btTransform frame_a(ToBt(joint.rest_a_rotation_), ToBt(joint.rest_a_position_));
    const btTransform frame_b(ToBt(joint.rest_b_rotation_), ToBt(joint.rest_b_position_));
    constexpr float kDeg = 3.14159265f / 180.0f;
    switch (joint.kind) {
      case Joint::Kind::Ball:
        j.constraint = std::make_unique<btPoint2PointConstraint>(
            ra, rb, frame_a.getOrigin(), frame_b.getOrigin());
        break;
      case Joint::Kind::ConeTwist: {
        auto c = std::make_unique<btConeTwistConstraint>(ra, rb, frame_a, frame_b);
        const float swing = joint.swingLimitDegrees * kDeg;
        // The same swing limit on both axes makes the cone round. Bullet takes radians.
        c->setLimit(swing, swing, joint.twistLimitDegrees * kDeg);
        j.constraint = std::move(c);
        break;
      }
      case Joint::Kind::Hinge: {
        auto c = std::make_unique<btHingeConstraint>(ra, rb, frame_a, frame_b);
        c->setLimit(joint.lowAngleDegrees * kDeg, joint.highAngleDegrees * kDeg);
        j.constraint = std::move(c);
        break;
      }
    }
    world_->addConstraint(j.constraint.get(), /*disableCollisionsBetweenLinkedBodies=*/true);
    j.a = a;
    j.b = b;
    // A sleeping body would not react to the new constraint until something else woke it.
    ra.activate(true);
    rb.activate(true);
  }
}

}  // namespace engine::physics_internal
