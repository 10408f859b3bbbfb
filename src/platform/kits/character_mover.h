#pragma once
// The prop movement kit's mover: moves the CharacterController of its object at a given
// horizontal velocity under gravity, and jumps. Does nothing while disabled.
#include "platform/engine/component.h"
#include "platform/base/math.h"

namespace kits {

class CharacterMover : public engine::Component {
 public:
  float gravityMultiplier = 1.0f;  // of the physics world's gravity

  // One frame's move: `velocity` (m/s, its vertical part ignored); `jumpSpeed` > 0 starts a
  // jump at that upward speed when grounded.
  void Move(const engine::Vector3& velocity, float jumpSpeed = 0);
  bool IsGrounded() const;
  engine::Vector3 Velocity() const;  // of the last move, m/s

 private:
  float vertical_speed_ = 0;
};

}  // namespace kits
