#pragma once
// The offline scenes' gunshots as noises: every shot the local hunter fires is heard within
// `range` metres by the AI characters of the kit (the neighbour).
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace kits {
class WeaponBehavior;
}  // namespace kits

namespace players {

class ShotNoise : public engine::Component {
 public:
  float range = 12.0f;  // metres a gunshot carries indoors and out

  void LateUpdate() override;

 private:
  engine::Ref<kits::WeaponBehavior> last_;
  int bullets_ = 0;
};

}  // namespace players
