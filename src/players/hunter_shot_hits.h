#pragma once
// The hunters' change to the weapon kit's hit routine. Per striking ray:
//   - layer 22 (props): "TakeDamageFromHunter" (damage as float, the shooter's actor number)
//     to all clients on the networked object at the root of the hit object; the kit then shows
//     its hit marker and impact and skips its own receivers. No team check.
//   - layer 0: an object that takes weapon damage (the destructible items) gets it, the open
//     world's gun progression advances by it and the damage is shown as floating text
//     ("{:.7g}", style "default"); the kit's own receivers are served as well.
//   - any other layer: the kit's handling.
#include <cstdint>
#include <functional>

#include "platform/kits/shot_hit.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace players {

inline constexpr int kPropLayer = 22;

// The layer-0 receiver that lives with the offline modes, installed per App by them: a
// destructible item's ApplyWeaponDamage (false when `object` is not one). The open world's gun
// progression is reached through its seam (common::GunChangeReceiver).
struct WorldHitHooks {
  std::function<bool(engine::GameObject& object, float damage)> ApplyWeaponDamage;
};
WorldHitHooks& HitHooks(engine::App& app);

// The hit routine's hook for a hunter whose shots name `shooterActor`.
kits::HitOutcome HunterShotHit(engine::App& app, const kits::ShotHit& shot, int32_t shooterActor);

}  // namespace players
