/*
 * Turns axes and buttons into a world-space wish, and answers as if nothing were pressed while
 * inactive. It stores nothing, so each call reads the current input.
 */
#include "platform/kits/character_input.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/kits/fps_input.h"

namespace kits {

engine::Vector3 CharacterInput::MoveDirection() const {
  if (!IsActiveAndEnabled()) return engine::Vector3(0);
  const engine::Input& in = app().GetInput();
  const float x = std::clamp(in.GetAxis(input::kHorizontal), -1.0f, 1.0f);
  const float y = std::clamp(in.GetAxis(input::kVertical), -1.0f, 1.0f);
  engine::Vector3 forward(0, 0, 1), right(1, 0, 0);
  if (cameraTransform) {
    forward = cameraTransform->transform().Forward();
    forward.y = 0;
    // A camera looking straight down still steers by its up vector.
    if (glm::length(forward) < 1e-4f) forward = cameraTransform->transform().Up();
    forward.y = 0;
    forward = glm::length(forward) > 1e-4f ? glm::normalize(forward) : engine::Vector3(0, 0, 1);
    // Up cross forward gives right: forward (0, 0, 1) yields (1, 0, 0), the same as the default
    // axes.
    right = glm::cross(engine::Vector3(0, 1, 0), forward);
  }
  engine::Vector3 move = right * x + forward * y;
  // Shortens only what exceeds 1: both axes at 1 give 1.41, cut to 1, while a lone axis at 0.5
  // stays 0.5.
  return glm::length(move) > 1.0f ? glm::normalize(move) : move;
}

bool CharacterInput::JumpPressed() const {
  return IsActiveAndEnabled() && app().GetInput().GetButtonDown(input::kJump);
}

bool CharacterInput::SprintHeld() const {
  return IsActiveAndEnabled() && app().GetInput().GetButton(input::kSprint);
}

}  // namespace kits
