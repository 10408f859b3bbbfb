#pragma once
// A car item's demolition: fire at once, then 0.4 s later the burnt look, a heavy body and two
// tyres a side thrown off.
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/material.h"

namespace offline {

class EcplodeCar : public engine::Component {
 public:
  float power = 10;
  float radius = 5;
  engine::Material explodeMaterial;
  engine::Ref<engine::GameObject> explodeFire;
  std::vector<engine::Ref<engine::GameObject>> rightTyre;  // at least two
  std::vector<engine::Ref<engine::GameObject>> leftTyre;   // at least two

  void Explode();
  bool Exploded() const { return exploded_; }

 private:
  engine::Routine Burn();
  bool exploded_ = false;
};

}  // namespace offline
