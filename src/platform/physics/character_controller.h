#pragma once
// An upright capsule moved by game code rather than by forces: Move sweeps it through the world,
// sliding along walls, climbing steps up to `stepOffset` and slopes up to `slopeLimit`. It is a
// collider too: ray casts hit it, triggers see it (it counts as a moving body for the trigger
// rule), and dynamic bodies are pushed by it. It ignores colliders of its own object and its
// descendants, and triggers.
#include <cstdint>

#include "platform/physics/collider.h"

namespace engine {

enum CollisionFlags : uint32_t {
  kCollisionNone = 0,
  kCollidedSides = 1,
  kCollidedAbove = 2,
  kCollidedBelow = 4,
};

class CharacterController : public Collider {
 public:
  Watched<Vector3, Collider> center{*this, Vector3(0)};
  Watched<float, Collider> radius{*this, 0.5f};  // scaled by the larger of the X and Z scale
  Watched<float, Collider> height{*this, 2.0f};  // total, caps included; scaled by the Y scale
  float slopeLimit = 45.0f;  // degrees: steeper surfaces are walls
  float stepOffset = 0.3f;   // metres it steps up while grounded
  float skinWidth = 0.02f;   // gap kept to surfaces, metres

  // Moves by `motion` (world metres) as far as the world allows and returns what it touched.
  // Outside the physics world it does nothing and returns kCollisionNone.
  CollisionFlags Move(const Vector3& motion);
  // Moves at `speed` (m/s, its vertical part ignored) for this frame's game time, falling under
  // the world's gravity while not grounded. Returns isGrounded().
  bool SimpleMove(const Vector3& speed);

  // The last Move touched ground (a surface no steeper than slopeLimit) below.
  bool isGrounded() const { return (flags_ & kCollidedBelow) != 0; }
  CollisionFlags collisionFlags() const { return flags_; }
  // Displacement of the last Move divided by that frame's game time.
  Vector3 velocity() const { return velocity_; }

  physics_internal::ShapeDesc ShapeIn(const glm::mat4& frame,
                                      const Quaternion& rotation) const override;
  physics_internal::ShapeFields Fields() const override {
    return {center, Vector3(0), radius, height, 0};
  }

 private:
  CollisionFlags flags_ = kCollisionNone;
  Vector3 velocity_ = Vector3(0);
  float fall_speed_ = 0;  // SimpleMove's own fall, m/s
};

}  // namespace engine
