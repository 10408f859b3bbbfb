#pragma once
// What the offline bots do with their thumbs: turn the look toward a wanted direction at a
// thumb's rate, pull the trigger (a press per shot for a semi-automatic gun), and walk a path of
// the navigation mesh corner by corner.
#include <memory>
#include <vector>

#include "platform/base/math.h"

namespace engine {
class GameObject;
class Input;
}  // namespace engine
namespace kits {
class WeaponBehavior;
}
namespace nav {
class NavMesh;
}

namespace sim {

float WrapDegrees(float degrees);  // into [-180, 180)
float YawOf(const engine::Vector3& direction);
float PitchOf(const engine::Vector3& direction);
engine::Vector3 Flat(engine::Vector3 v);
// The middle of what is seen of an item: its box collider's, else a little above its base.
engine::Vector3 CenterOf(engine::GameObject& item);

// The angles that aim from `eye` at `target`; true when `forward` (the camera's) is within four
// degrees of it, near enough to shoot.
bool AimAt(const engine::Vector3& eye, const engine::Vector3& target,
           const engine::Vector3& forward, float& wantYaw, float& wantPitch);

struct Look {
  float yaw = 0, pitch = 0;  // degrees, now
  float sensitivity = 1;     // degrees per unit of mouse axis
};

// Sets the mouse axes to turn from `now` toward the wanted angles at most at a thumb's rate,
// slows the walk while facing far off the way to go, and presses or releases fire. `firing`
// is the trigger's state, kept by the caller between frames.
void TurnAndFire(engine::Input& in, const Look& now, float wantYaw, float wantPitch, double dt,
                 bool fire, const kits::WeaponBehavior* weapon, bool& firing);

// A path on the navigation mesh to a goal, planned again once a second or when the goal moves.
class NavWalk {
 public:
  // Walks (the vertical axis) toward the path's next corner; nothing without a mesh or a path.
  void Toward(const std::shared_ptr<nav::NavMesh>& mesh, const engine::Vector3& feet,
              const engine::Vector3& goal, double now, engine::Input& in, float reach = 3.0f);
  // The corner walked to, or `feet` when there is none.
  engine::Vector3 Corner(const engine::Vector3& feet) const;
  void Clear() { path_.clear(); }

 private:
  std::vector<engine::Vector3> path_;
  size_t corner_ = 0;
  double at_ = -1;
  engine::Vector3 goal_{0.0f};
};

}  // namespace sim
