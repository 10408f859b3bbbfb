#pragma once
// The kit's damage receivers: anything a weapon of the kit can hurt (the player, AI body
// parts, breakables). The hit routine looks for one on the hit object and its parents.
#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"

namespace kits {

struct DamageInfo {
  float amount = 0;
  engine::Vector3 point = engine::Vector3(0);      // world, where it struck
  engine::Vector3 direction = engine::Vector3(0);  // unit, the way it travelled; 0 when none
  float force = 0;                                 // impulse it carries, N·s
  engine::Ref<engine::GameObject> source;          // who dealt it; may be null
  bool melee = false;
  bool drowning = false;  // from staying under water
};

class Damageable : public engine::Component {
 public:
  virtual void ApplyDamage(const DamageInfo& damage) = 0;
};

}  // namespace kits
