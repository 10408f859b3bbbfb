#pragma once
// A joint holds this object's Rigidbody to `connectedBody` at `anchor`. The two bodies do not
// collide with each other while joined. The joint takes hold at the first step in which both
// bodies are in the world and at least one is dynamic, and keeps the relative placement the
// bodies had then as its rest pose; it lets go when either body leaves the world (disabled,
// destroyed) or the joint does, and takes hold again, with the same rest pose, when both are
// back.
#include "platform/base/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace engine {

class Rigidbody;
namespace physics_internal {
struct JointProxy;
class SceneImpl;
}  // namespace physics_internal

class Joint : public Component {
 public:
  enum class Kind {
    Ball,       // the anchor points stay together; any rotation
    ConeTwist,  // a ball whose `axis` swings within a cone and twists within limits (shoulders)
    Hinge,      // turns about `axis` only, between the angle limits (knees, elbows)
  };
  ~Joint() override;

  Kind kind = Kind::ConeTwist;
  Ref<Rigidbody> connectedBody;
  Vector3 anchor = Vector3(0);       // this object's local space
  Vector3 axis = Vector3(0, 1, 0);   // this object's local space
  float swingLimitDegrees = 40.0f;   // ConeTwist: half angle of the cone
  float twistLimitDegrees = 20.0f;   // ConeTwist: either way about the axis
  float lowAngleDegrees = -90.0f;    // Hinge
  float highAngleDegrees = 0.0f;     // Hinge

  // The joint holds the two bodies now.
  bool IsHolding() const;
  // World distance between the anchor on this body and where the connected body holds it; a
  // holding joint keeps it near 0. 0 before the joint first took hold.
  float AnchorGap() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_internal::SceneImpl;
  physics_internal::SceneImpl* scene_ = nullptr;
  physics_internal::JointProxy* proxy_ = nullptr;
  // The rest pose: the joint's frame in each body's frame, taken at the first hold.
  bool rest_set_ = false;
  Vector3 rest_a_position_ = Vector3(0), rest_b_position_ = Vector3(0);
  Quaternion rest_a_rotation_ = IdentityRotation(), rest_b_rotation_ = IdentityRotation();
};

}  // namespace engine
