/*
 * Keeps its own eased velocity between frames, separate from what the controller achieves. Without
 * an input reader the wish is zero and it brakes to a stop; without a mover it does nothing.
 */
#include "platform/kits/character_walker.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/kits/character_input.h"
#include "platform/kits/character_mover.h"

namespace kits {

void CharacterWalker::Update() {
  if (!input) input = gameObject().GetComponent<CharacterInput>();
  if (!mover) mover = gameObject().GetComponent<CharacterMover>();
  const float dt = app().DeltaTime();
  if (!mover || dt <= 0) return;
  const engine::Vector3 wish = input ? input->MoveDirection() : engine::Vector3(0);
  const bool run = input && input->SprintHeld();
  const engine::Vector3 target = wish * (run ? runSpeed : walkSpeed);
  const engine::Vector3 change = target - velocity_;
  const float step = acceleration * dt;
  // At 20 m/s² and 0.02 s the speed changes by at most 0.4 m/s. Landing on the target also avoids
  // normalizing a zero change.
  velocity_ = glm::length(change) <= step ? target : velocity_ + glm::normalize(change) * step;

  if (glm::length(wish) > 1e-3f) {
    const float want = glm::degrees(std::atan2(wish.x, wish.z));
    const engine::Vector3 f = transform().Forward();
    const float have = glm::degrees(std::atan2(f.x, f.z));
    // Takes the shorter way round: 170 minus -170 is 340, which becomes -20.
    float delta = std::remainder(want - have, 360.0f);
    const float max_turn = turnSpeed * dt;
    delta = std::clamp(delta, -max_turn, max_turn);
    transform().localRotation = engine::Euler(0, have + delta, 0);
  }
  mover->Move(velocity_, input && input->JumpPressed() ? jumpSpeed : 0.0f);
}

}  // namespace kits
