#pragma once
// Destroys its object after `lifetime` seconds of game time (impacts, shells, thrown pickups).
#include "platform/engine/component.h"

namespace kits {

class TimedDestroy : public engine::Component {
 public:
  float lifetime = 5.0f;
  void Start() override;

 private:
  engine::Routine Run();
};

}  // namespace kits
