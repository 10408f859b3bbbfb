#include "platform/kits/figure_pose.h"

#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/kits/third_person_body.h"

namespace kits {

namespace {

void Turn(const engine::Ref<engine::GameObject>& limb, float pitch, float yaw = 0, float roll = 0) {
  if (limb) limb->transform().localRotation = engine::Euler(pitch, yaw, roll);
}

}  // namespace

void FigurePose::Start() {
  if (!hideOwnersCopy || !body || !body->IsOwnersCopy()) return;
  for (engine::MeshRenderer* r : gameObject().GetComponentsInChildren<engine::MeshRenderer>(true))
    r->SetEnabled(false);
}

void FigurePose::LateUpdate() {
  const float dt = app().DeltaTime();
  const engine::Vector3 at = transform().Position();
  if (have_last_ && dt > 0) {
    const engine::Vector3 v = (at - last_) / dt;
    // Smoothed over about a tenth of a second: network copies move in steps.
    const float k = std::min(1.0f, dt * 10.0f);
    speed_ += (std::sqrt(v.x * v.x + v.z * v.z) - speed_) * k;
    vertical_ += (v.y - vertical_) * k;
  }
  last_ = at;
  have_last_ = true;

  motion_ = std::abs(vertical_) > 1.5f ? Motion::Air
            : speed_ > runSpeed        ? Motion::Run
            : speed_ > 0.4f            ? Motion::Walk
                                       : Motion::Idle;
  // A stride of about 1.4 m per leg cycle; idle breathes slowly.
  phase_ += dt * (motion_ == Motion::Idle ? 1.5f : speed_ * 4.4f);
  if (phase_ > 6.2831853f) phase_ -= 6.2831853f;
  const float s = std::sin(phase_);

  float leg = 0, swing = 0;  // degrees; forward is a negative pitch
  switch (motion_) {
    case Motion::Idle: break;
    case Motion::Walk: leg = 28 * s; swing = 6 * s; break;
    case Motion::Run: leg = 48 * s; swing = 10 * s; break;
    case Motion::Air: break;
  }
  if (motion_ == Motion::Air) {
    Turn(legLeft, -35);
    Turn(legRight, -10);
  } else {
    Turn(legLeft, -leg);
    Turn(legRight, leg);
  }

  // Arms by the gun held: both straight out for a pistol; the long guns with the right hand on
  // the grip (elbow bent) and the left out under the barrel.
  const int type = body ? body->animationType : 0;
  const float breathe = motion_ == Motion::Idle ? 2.0f * s : swing;
  if (type <= 0) {
    Turn(armRight, -84 + breathe, -8);
    Turn(armLeft, -84 + breathe, 8);
    Turn(forearmRight, 0);
    Turn(forearmLeft, 0);
  } else {
    Turn(armRight, -40 + breathe, 0, 10);
    Turn(forearmRight, -62);
    Turn(armLeft, -72 + breathe, 22);
    Turn(forearmLeft, -14);
  }
}

}  // namespace kits
