#pragma once
// The first-person controller's movement, on the object with the player's CharacterController:
// walk and sprint along the object's facing (the look controller turns it), jump, gravity.
// Input comes only from engine::Input ("Horizontal", "Vertical", "Jump", "Sprint").
#include "platform/engine/component.h"
#include "platform/base/math.h"

namespace kits {

class FPSWalker : public engine::Component {
 public:
  float walkSpeed = 4.0f;          // m/s
  float sprintSpeed = 7.0f;        // m/s, forward only
  float jumpSpeed = 5.0f;          // m/s upward at take-off
  float gravityMultiplier = 1.0f;  // of the physics world's gravity
  // Eye height above the capsule's centre, metres; rays cast from the eye along the ground
  // reach this much further.
  float heightModifier = 0.7f;
  bool inputAllowed = true;

  // This frame's movement input (-1..1); zeroed with the input on death.
  float inputX = 0, inputY = 0;
  bool sprintActive = false;

  void CancelSprint() { sprintActive = false; }
  bool Grounded() const;
  engine::Vector3 Velocity() const;

  void Update() override;

 private:
  float vertical_speed_ = 0;  // m/s, up positive
};

}  // namespace kits
