/*
 * Holds yaw and pitch as plain angles and rebuilds the rotations from them on every change, so
 * rounding and folded Euler angles never feed back. Input and direct calls both pass through
 * SetLook, where pitch is clamped.
 */
#include "platform/kits/mouse_look.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/kits/fps_input.h"

namespace kits {

float MouseLook::Sensitivity() const {
  return app().Settings().GetFloat(kCameraSensitivityKey, kDefaultCameraSensitivity) *
         sensitivityScale;
}

void MouseLook::Start() {
  engine::GameObject& yaw_object = body ? *body : gameObject();
  // From the facing: Euler angles of a yaw past 90 degrees come back folded.
  const engine::Vector3 f = yaw_object.transform().Forward();
  // Facing +Z gives 0 and facing +X gives 90 degrees.
  yaw_ = glm::degrees(std::atan2(f.x, f.z));
  Apply();
}

void MouseLook::SetLook(float yaw, float pitch) {
  yaw_ = yaw;
  pitch_ = std::clamp(pitch, minimumPitch, maximumPitch);
  Apply();
}

void MouseLook::Update() {
  if (!inputAllowed) return;
  const engine::Input& in = app().GetInput();
  const float s = Sensitivity();
  SetLook(yaw_ + in.GetAxis(input::kMouseX) * s, pitch_ + in.GetAxis(input::kMouseY) * s);
}

void MouseLook::Apply() {
  // When one object carries both angles, two separate writes would overwrite each other, so they
  // are multiplied instead, with yaw outermost to keep the horizon level.
  if (body && body.Get() != &gameObject()) {
    body->transform().localRotation = engine::Euler(0, yaw_, 0);
    transform().localRotation = engine::Euler(-pitch_, 0, 0);
  } else {
    transform().localRotation = engine::Euler(0, yaw_, 0) * engine::Euler(-pitch_, 0, 0);
  }
}

}  // namespace kits
