#pragma once
// What the offline bots read of their own hunter each frame, the gun chores of every frame, and
// the items standing in the scene as a player would track them.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "sim/steering.h"

namespace engine {
class App;
class GameObject;
class Input;
}  // namespace engine
namespace kits {
class MouseLook;
class WeaponBehavior;
}  // namespace kits
namespace nav {
class NavMesh;
}
namespace players {
class PlayerHunter;
}

namespace sim {

struct HunterView {
  players::PlayerHunter* hunter = nullptr;
  kits::MouseLook* look = nullptr;
  kits::WeaponBehavior* weapon = nullptr;  // none while the hands are empty
  engine::Vector3 feet{0.0f}, eye{0.0f}, forward{0.0f};
  float yaw = 0, pitch = 0;
};

// The offline player's hunter; nothing while its body, cameras or look are not there yet.
std::optional<HunterView> SeeHunter();

// Shots that left the gun since the last call (`lastBullets` kept by the caller, -1 at first),
// pressing reload on an empty magazine with ammo left.
int TendWeapon(kits::WeaponBehavior* weapon, int& lastBullets, engine::Input& in);

// Where a bot wants to look and whether it pulls the trigger this frame.
struct Aim {
  float yaw = 0, pitch = 0;
  bool fire = false;
};

// Walking up to an item and shooting it.
class ItemShooter {
 public:
  // Walks toward `item` on `walk` until within `shootFrom` metres of its middle (flat), then
  // aims at the middle and fires once on it. Stuck for two seconds on the way, it shoots from
  // where it stands. Returns what the bot is doing.
  std::string Step(engine::GameObject& item, const HunterView& me, double now, float shootFrom,
                   NavWalk& walk, const std::shared_ptr<nav::NavMesh>& mesh, float reach,
                   engine::Input& in, Aim& aim);

 private:
  double stuckSince_ = -1;
  engine::Vector3 stuckAt_{0.0f};
};

class StandingItems {
 public:
  // Every item now in the scene.
  void Take(engine::App& app);
  void Clear();
  // Drops the items seen gone (destroyed, or no longer there), telling `gone` each one's kind
  // and object (null when the object itself has gone).
  void Sweep(const std::function<void(const std::string& kind, engine::GameObject* object)>& gone);

  const std::vector<engine::Ref<engine::GameObject>>& Objects() const { return objects_; }

 private:
  std::vector<engine::Ref<engine::GameObject>> objects_;
  std::vector<std::string> kinds_;  // the name before its last '_'
};

}  // namespace sim
