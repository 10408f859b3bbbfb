/*
 * Turns the fields of box, sphere and capsule colliders and a world matrix into world-space
 * volumes, and ties each collider's registration with the physics scene to its enable and disable
 * calls. While a proxy exists, field writes are reported to the scene and queries read the proxy's
 * data after pending changes are synced. Without one, the closest point comes from a volume built
 * on the spot from the transform.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/physics/scene_impl.h"
#include "platform/physics/shape.h"

namespace engine {

using physics_internal::kMinDimension;
using physics_internal::SceneImpl;
using physics_internal::ShapeDesc;
using physics_internal::ShapeKind;

namespace {

// Column lengths are never negative, so a mirrored axis loses its sign: scale (-2, 1, 1) reads as
// (2, 1, 1).
Vector3 ScaleOf(const glm::mat4& frame) {
  return Vector3(glm::length(Vector3(frame[0])), glm::length(Vector3(frame[1])),
                 glm::length(Vector3(frame[2])));
}

Vector3 PointIn(const glm::mat4& frame, const Vector3& local) {
  return Vector3(frame * glm::vec4(local, 1));
}

}  // namespace

Collider::~Collider() {
  // Objects leave through OnDisable; this only guards a component freed some other way.
  if (scene_ && proxy_) scene_->Unregister(*this, false);
}

void Collider::Written() {
  if (scene_ && proxy_) scene_->NoteEdited(*proxy_);
}

void Collider::OnEnable() {
  SceneImpl::Of(app()).Register(*this);
}

void Collider::OnDisable() {
  if (scene_ && proxy_) scene_->Unregister(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
  if (!proxy_) return nullptr;
  scene_->SyncPending();  // a collider or body that just entered has no role yet
  return proxy_ && proxy_->body ? proxy_->body->rb : nullptr;
}

ShapeDesc Collider::WorldShape() const {
  return ShapeIn(transform().LocalToWorld(), transform().Rotation());
}

Vector3 Collider::ClosestPoint(const Vector3& position) const {
  if (proxy_) {
    scene_->SyncPending();
    return physics_internal::ClosestPointOn(proxy_->desc, position);
  }
  return physics_internal::ClosestPointOn(WorldShape(), position);
}

ShapeDesc BoxCollider::ShapeIn(const glm::mat4& frame, const Quaternion& rotation) const {
  ShapeDesc d;
  d.kind = ShapeKind::Box;
  d.center = PointIn(frame, center);
  d.rotation = rotation;
  // Size 1 at scale 2 gives half extent 1; the floor keeps a flat box from having zero thickness.
  d.halfExtents = glm::max(glm::abs(size * ScaleOf(frame)) * 0.5f, Vector3(kMinDimension));
  return d;
}

ShapeDesc SphereCollider::ShapeIn(const glm::mat4& frame, const Quaternion& rotation) const {
  const Vector3 s = ScaleOf(frame);
  ShapeDesc d;
  d.kind = ShapeKind::Sphere;
  d.center = PointIn(frame, center);
  d.rotation = rotation;
  d.radius = std::max(std::abs(radius) * std::max({s.x, s.y, s.z}), kMinDimension);
  return d;
}

ShapeDesc CapsuleCollider::ShapeIn(const glm::mat4& frame, const Quaternion& rotation) const {
  const Vector3 s = ScaleOf(frame);
  // An out-of-range direction is clamped, so 5 acts as Z and s[axis] stays in bounds.
  const int axis = std::clamp(direction.value(), 0, 2);
  const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
  ShapeDesc d;
  d.kind = ShapeKind::Capsule;
  d.center = PointIn(frame, center);
  // The shape's own axis is +Y; turn it onto the chosen local axis.
  Quaternion to_axis = IdentityRotation();
  if (axis == 0) to_axis = glm::angleAxis(-glm::half_pi<float>(), Vector3(0, 0, 1));
  if (axis == 2) to_axis = glm::angleAxis(glm::half_pi<float>(), Vector3(1, 0, 0));
  d.rotation = rotation * to_axis;
  d.radius = std::max(std::abs(radius) * across, kMinDimension);
  // Height 2 and radius 0.5 at scale 1 leave 0.5; height 0.8 would give -0.1, so it becomes 0 and
  // the capsule is a sphere.
  d.halfSegment = std::max(0.0f, std::abs(height) * s[axis] * 0.5f - d.radius);
  return d;
}

}  // namespace engine
