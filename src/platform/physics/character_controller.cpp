/*
 * Gives the character its upright capsule and turns requested motion into a move by the physics
 * scene. SimpleMove adds gravity and goes through Move, which stores the flags and velocity that
 * later queries read.
 */
#include "platform/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/physics/scene_impl.h"

namespace engine {

using physics_internal::kMinDimension;
using physics_internal::SceneImpl;
using physics_internal::ShapeDesc;
using physics_internal::ShapeKind;

ShapeDesc CharacterController::ShapeIn(const glm::mat4& frame, const Quaternion&) const {
  const Vector3 s(glm::length(Vector3(frame[0])), glm::length(Vector3(frame[1])),
                  glm::length(Vector3(frame[2])));
  ShapeDesc d;
  d.kind = ShapeKind::Capsule;
  d.center = Vector3(frame * glm::vec4(center, 1));
  d.rotation = IdentityRotation();  // always upright
  d.radius = std::max(std::abs(radius) * std::max(s.x, s.z), kMinDimension);
  // Height includes the caps: height 2 and radius 0.5 leave a half segment of 0.5. A height below
  // twice the radius clamps to 0, a sphere.
  d.halfSegment = std::max(0.0f, std::abs(height) * s.y * 0.5f - d.radius);
  return d;
}

CollisionFlags CharacterController::Move(const Vector3& motion) {
  if (!InWorld()) return kCollisionNone;
  const auto result = SceneImpl::Of(app()).MoveCharacter(*this, motion);
  flags_ = static_cast<CollisionFlags>(result.flags);
  const float dt = app().DeltaTime();
  // A paused frame has dt 0, so velocity is zero rather than a division by zero.
  velocity_ = dt > 0 ? result.displacement / dt : Vector3(0);
  return flags_;
}

bool CharacterController::SimpleMove(const Vector3& speed) {
  const float dt = app().DeltaTime();
  // Gravity is added even when grounded, so the capsule still presses down and Move can find the
  // floor again.
  fall_speed_ += SceneImpl::Of(app()).gravity().y * dt;
  Move(Vector3(speed.x * dt, fall_speed_ * dt, speed.z * dt));
  if (isGrounded()) fall_speed_ = 0;
  return isGrounded();
}

}  // namespace engine
