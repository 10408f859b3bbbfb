/*
 * Turns a wanted direction or a goal into input for one frame. AimAt derives the wanted angles
 * from the yaw and pitch helpers, TurnAndFire moves the look toward such angles by a bounded step
 * and works the trigger, and NavWalk pushes forward along a path it keeps between calls. NavWalk
 * doesn't turn the player, so a caller has to steer toward its Corner through TurnAndFire. Both
 * can set the vertical axis, so their order within a frame matters.
 */
#include "sim/steering.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/kits/fps_input.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/nav/nav_mesh.h"
#include "platform/physics/collider.h"

namespace sim {

bool AimAt(const engine::Vector3& eye, const engine::Vector3& target,
           const engine::Vector3& forward, float& wantYaw, float& wantPitch) {
  const engine::Vector3 aim = target - eye;
  wantYaw = YawOf(aim);
  wantPitch = PitchOf(aim);
  // Rounding can put the dot product of two unit vectors just above 1, where acos gives NaN and a
  // perfect aim would fail the test.
  const float off = glm::degrees(
      std::acos(std::clamp(glm::dot(glm::normalize(forward), glm::normalize(aim)), -1.0f, 1.0f)));
  return off < 4.0f;
}

namespace {
namespace input = kits::input;
constexpr float kYawRate = 240.0f, kPitchRate = 140.0f;  // degrees per second, a thumb's
constexpr double kRepath = 1.0;                           // seconds between paths
}  // namespace

float WrapDegrees(float d) {
  // fmod keeps the sign of its input, hence the correction below: 190 gives 10, then -170; -190
  // gives -10, 350, then 170.
  d = std::fmod(d + 180.0f, 360.0f);
  if (d < 0) d += 360.0f;
  return d - 180.0f;
}
float YawOf(const engine::Vector3& d) {
  return glm::degrees(std::atan2(d.x, d.z));
}
float PitchOf(const engine::Vector3& d) {
  return glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
}
engine::Vector3 Flat(engine::Vector3 v) {
  v.y = 0;
  return v;
}

engine::Vector3 CenterOf(engine::GameObject& item) {
  if (const auto* box = item.GetComponent<engine::BoxCollider>())
    return item.transform().LocalToWorld() * glm::vec4(box->center, 1.0f);
  return item.transform().Position() + engine::Vector3(0, 0.4f, 0);
}

void TurnAndFire(engine::Input& in, const Look& now, float wantYaw, float wantPitch, double dt,
                 bool fire, const kits::WeaponBehavior* weapon, bool& firing) {
  const float maxYaw = kYawRate * static_cast<float>(dt), maxPitch = kPitchRate * static_cast<float>(dt);
  const float sensitivity = std::max(0.01f, now.sensitivity);
  // Wrapping the difference picks the short way round: from 170 to -170 it turns +20, not -340. At
  // 60 frames a second a step is at most 4 degrees.
  const float dYaw = std::clamp(WrapDegrees(wantYaw - now.yaw), -maxYaw, maxYaw);
  const float dPitch = std::clamp(wantPitch - now.pitch, -maxPitch, maxPitch);
  in.SetAxis(input::kMouseX, dYaw / sensitivity);
  in.SetAxis(input::kMouseY, dPitch / sensitivity);
  // Walking only while facing roughly the way to go.
  if (std::abs(WrapDegrees(wantYaw - now.yaw)) > 60.0f && !fire) in.SetAxis(input::kVertical, 0.2f);
  // A semi-automatic gun wants a press per shot: the finger lifts between two.
  if (fire && weapon && weapon->semiAuto && firing) fire = false;
  // Only a change of state reaches the input, so a semi-automatic gun kept on target alternates
  // press and release from call to call.
  if (fire && !firing) in.PressButton(input::kFire);
  if (!fire && firing) in.ReleaseButton(input::kFire);
  firing = fire;
}

void NavWalk::Toward(const std::shared_ptr<nav::NavMesh>& mesh, const engine::Vector3& feet,
                     const engine::Vector3& goal, double now, engine::Input& in, float reach) {
  if (!mesh) return;
  if (path_.empty() || now - at_ > kRepath || glm::length(goal - goal_) > 0.5f) {
    at_ = now;
    goal_ = goal;
    const auto to = mesh->NearestPoint(goal, reach);
    const auto path = to ? mesh->FindPath(feet, *to) : std::nullopt;
    path_ = path ? *path : std::vector<engine::Vector3>{};
    corner_ = path_.size() > 1 ? 1 : 0;
  }
  while (corner_ + 1 < path_.size() && glm::length(Flat(path_[corner_] - feet)) < 0.5f) ++corner_;
  // The loop above stops at the last corner, so this test ends the walk; the axis is then left
  // untouched, not zeroed.
  if (corner_ < path_.size() && glm::length(Flat(path_[corner_] - feet)) > 0.3f)
    in.SetAxis(input::kVertical, 1.0f);
}

engine::Vector3 NavWalk::Corner(const engine::Vector3& feet) const {
  return corner_ < path_.size() ? path_[corner_] : feet;
}

}  // namespace sim
