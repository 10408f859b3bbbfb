/*
 * Carries vertical speed from one Move to the next, since callers supply only the horizontal part.
 * Each call applies a whole frame's time, so it belongs once per frame.
 */
#include "platform/kits/character_mover.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/physics/physics.h"

namespace kits {

namespace {
constexpr float kGroundStick = 2.0f;  // m/s down while standing, so the ground is felt
}  // namespace

bool CharacterMover::IsGrounded() const {
  const auto* cc = gameObject().GetComponent<engine::CharacterController>();
  return cc && cc->isGrounded();
}

engine::Vector3 CharacterMover::Velocity() const {
  const auto* cc = gameObject().GetComponent<engine::CharacterController>();
  return cc ? cc->velocity() : engine::Vector3(0);
}

void CharacterMover::Move(const engine::Vector3& velocity, float jumpSpeed) {
  auto* cc = gameObject().GetComponent<engine::CharacterController>();
  const float dt = app().DeltaTime();
  if (!IsActiveAndEnabled() || !cc || dt <= 0) return;
  // While still rising, a controller that reports ground must not replace the jump's speed with
  // the small downward one.
  if (cc->isGrounded() && vertical_speed_ <= 0)
    vertical_speed_ = jumpSpeed > 0 ? jumpSpeed : -kGroundStick;
  else
    vertical_speed_ += engine::PhysicsScene::Of(app()).gravity().y * gravityMultiplier * dt;
  const auto flags = cc->Move(engine::Vector3(velocity.x, vertical_speed_, velocity.z) * dt);
  // A bumped head ends the rise at once; otherwise it would press against the ceiling until
  // gravity used up the speed.
  if ((flags & engine::kCollidedAbove) && vertical_speed_ > 0) vertical_speed_ = 0;
}

}  // namespace kits
