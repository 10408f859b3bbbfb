#pragma once
// KillPropsPlayer: a destructible target with its own health bar. Nothing in the match calls
// ApplyDamage(float); as a kit damage receiver the hunters' weapons can break it.
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/slider.h"
#include "platform/kits/damage.h"

namespace players {

class KillPropsPlayer : public kits::Damageable {
 public:
  float hitPoints = 150;
  bool broken = false;
  engine::Ref<engine::Slider> health;
  engine::Ref<engine::GameObject> dieEffect;

  void ApplyDamage(float damage);
  void ApplyDamage(const kits::DamageInfo& damage) override { ApplyDamage(damage.amount); }

  void Awake() override;

 private:
  engine::Routine Die();
};

}  // namespace players
