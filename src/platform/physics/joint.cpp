#include "platform/physics/joint.h"

#include "platform/engine/transform.h"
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
  if (!proxy_ || !proxy_->frames_set || !connectedBody) return 0;
  const Vector3 here = Vector3(transform().LocalToWorld() * glm::vec4(anchor, 1));
  const Transform& other = connectedBody->transform();
  const Vector3 there =
      other.Position() + other.Rotation() * physics_internal::FromBt(proxy_->frame_b.getOrigin());
  return glm::length(here - there);
}

}  // namespace engine
