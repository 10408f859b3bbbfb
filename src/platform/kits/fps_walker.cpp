/*
 * Turns input axes and buttons into one CharacterController move per frame. Update reads the
 * input, builds a level direction from the object's facing, works out the vertical speed from
 * ground contact, jump and gravity, and moves by both together. With inputAllowed off, inputX and
 * inputY keep their last values and still drive the walk, so whoever turns it off has to zero
 * them; gravity goes on regardless.
 */
#include "platform/kits/fps_walker.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/kits/fps_input.h"
#include "platform/physics/physics.h"

namespace kits {

namespace {
// Downward speed kept while standing, so each move touches the ground and stays grounded.
constexpr float kGroundStick = 2.0f;
}  // namespace

bool FPSWalker::Grounded() const {
  const auto* cc = gameObject().GetComponent<engine::CharacterController>();
  return cc && cc->isGrounded();
}

engine::Vector3 FPSWalker::Velocity() const {
  const auto* cc = gameObject().GetComponent<engine::CharacterController>();
  return cc ? cc->velocity() : engine::Vector3(0);
}

void FPSWalker::Update() {
  auto* cc = gameObject().GetComponent<engine::CharacterController>();
  const float dt = app().DeltaTime();
  if (!cc || dt <= 0) return;
  const engine::Input& in = app().GetInput();
  const bool grounded = cc->isGrounded();
  if (inputAllowed) {
    inputX = std::clamp(in.GetAxis(input::kHorizontal), -1.0f, 1.0f);
    inputY = std::clamp(in.GetAxis(input::kVertical), -1.0f, 1.0f);
    // A sprint starts only on the ground but lasts through a jump while the button and forward are
    // held.
    sprintActive = in.GetButton(input::kSprint) && inputY > 0 && (grounded || sprintActive);
  } else {
    sprintActive = false;
  }

  engine::Vector3 forward = transform().Forward();
  engine::Vector3 right = transform().Right();
  forward.y = right.y = 0;
  if (glm::length(forward) > 1e-4f) forward = glm::normalize(forward);
  if (glm::length(right) > 1e-4f) right = glm::normalize(right);
  engine::Vector3 move = right * inputX + forward * inputY;
  // Full forward and strafe give a length of 1.41, cut to 1 so diagonals are no faster; shorter
  // input keeps its partial speed.
  if (glm::length(move) > 1.0f) move = glm::normalize(move);
  move *= sprintActive ? sprintSpeed : walkSpeed;

  // A rising jump skips this branch even if the controller still reports ground contact.
  if (grounded && vertical_speed_ <= 0) {
    vertical_speed_ = -kGroundStick;
    if (inputAllowed && in.GetButtonDown(input::kJump)) vertical_speed_ = jumpSpeed;
  } else {
    vertical_speed_ += engine::PhysicsScene::Of(app()).gravity().y * gravityMultiplier * dt;
  }
  const engine::CollisionFlags flags =
      cc->Move((move + engine::Vector3(0, vertical_speed_, 0)) * dt);
  // Ends the rise at a ceiling, so the player does not hang there until gravity has used up the
  // speed.
  if ((flags & engine::kCollidedAbove) && vertical_speed_ > 0) vertical_speed_ = 0;
}

}  // namespace kits
