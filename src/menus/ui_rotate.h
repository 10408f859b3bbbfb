#pragma once
// Spins a menu decoration by fixed degrees per frame (not scaled by the frame time) about its
// own axes, or about the world's when `worldPivote` is set.
#include "platform/engine/component.h"

namespace menus {

class UI_Rotate : public engine::Component {
 public:
  float xForceDirection = 0.0f;  // degrees per frame
  float yForceDirection = 0.0f;
  float zForceDirection = 0.0f;
  float speedMultiplier = 1.0f;
  bool worldPivote = false;

  void Start() override;
  void Update() override;

 private:
  bool world_axes_ = false;
};

}  // namespace menus
