#pragma once
// One ray of a shot (or a melee blow) that struck a collider, as the weapon kit's hit routine
// sees it, and the hook through which a game changes what such a hit does.
#include <functional>

#include "platform/base/math.h"
#include "platform/physics/physics.h"

namespace engine {
class GameObject;
}

namespace kits {

class WeaponBehavior;

struct ShotHit {
  engine::RaycastHit hit;
  float damage = 0;  // melee damage, or the shot's roll from [damageMin, damageMax)
  bool melee = false;
  engine::Vector3 direction = engine::Vector3(0);  // unit, the ray's
  WeaponBehavior* weapon = nullptr;
  engine::GameObject* shooter = nullptr;  // the player that shot (the weapon manager's owner)
};

// What the kit still does after the hook. Whatever the hook answers, the kit then pushes a hit
// physics body and places the impact effect.
enum class HitOutcome {
  KitDamage,  // the kit serves its own damage receivers (hit marker when one took the damage)
  Handled,    // the hook dealt the damage: the kit shows its hit marker and skips its receivers
};

using ShotHitHandler = std::function<HitOutcome(const ShotHit&)>;

}  // namespace kits
