#pragma once
// The completion panel's stars: told how many were earned (0-3), it pops them in one after
// another (scaled up from nothing past full size and back, faded in), in game time unless
// `unscaledTime` (a panel shown over a paused game). Stars not earned stay at `emptyColor`.
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/image.h"

namespace kits {

class StarEffect : public engine::Component {
 public:
  std::vector<engine::Ref<engine::Image>> stars;  // left to right
  engine::Color earnedColor = engine::Color(1.0f, 0.84f, 0.1f, 1.0f);
  engine::Color emptyColor = engine::Color(0.3f, 0.3f, 0.3f, 0.6f);
  float firstDelay = 0.3f;  // seconds before the first star
  float interval = 0.5f;    // seconds between stars
  float popTime = 0.35f;    // seconds a star takes to pop in
  float overshoot = 1.3f;   // peak scale of the pop
  bool unscaledTime = false;

  // Starts the effect again for `count` stars (clamped to 0..stars.size()).
  void Show(int count);
  int Count() const { return count_; }
  // Stars fully shown so far.
  int Shown() const { return shown_; }
  bool Done() const { return shown_ >= count_ && playing_ == false; }

 private:
  engine::Routine Play();
  int count_ = 0;
  int shown_ = 0;
  bool playing_ = false;
  engine::RoutineId routine_ = 0;
};

}  // namespace kits
