/*
 * Registers a joint with the physics scene while it is enabled, and reports whether it holds and
 * how far its anchor has drifted from the rest pose.
 */
#include "platform/physics/joint.h"

#include "platform/engine/transform.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/scene_impl.h"

namespace engine {

using physics_internal::SceneImpl;

Joint::~Joint() {
  if (scene_ && proxy_) scene_->Unregister(*this);
}

void Joint::OnEnable() {
  SceneImpl::Of(app()).Register(*this);
}

void Joint::OnDisable() {
  if (scene_ && proxy_) scene_->Unregister(*this);
}

bool Joint::IsHolding() const {
  return proxy_ && proxy_->constraint;
}

float Joint::AnchorGap() const {
  if (!rest_set_ || !connectedBody) return 0;
  const Vector3 here = Vector3(transform().LocalToWorld() * glm::vec4(anchor, 1));
  const Transform& other = connectedBody->transform();
  // Only position and rotation are applied, so rest_b_position_ is in world units, free of the
  // body's scale.
  const Vector3 there =
      other.Position() + other.Rotation() * rest_b_position_;
  return glm::length(here - there);
}

}  // namespace engine
