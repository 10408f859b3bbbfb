#pragma once
// The full-screen fade of the first-person kit: from opaque to clear when a level starts and
// back to opaque when it is left. Its routines are stopped when the local player dies.
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/image.h"

namespace kits {

class LevelFade : public engine::Component {
 public:
  engine::Ref<engine::Image> image;  // the Image on this object when null
  float fadeInTime = 1.0f;           // seconds, run from Start when fadeInOnStart
  bool fadeInOnStart = true;

  void FadeIn(float seconds);   // alpha 1 -> 0
  void FadeOut(float seconds);  // alpha 0 -> 1
  bool IsFading() const;

  void Start() override;

 private:
  void Run(float from, float to, float seconds);
  engine::RoutineId routine_ = 0;
};

}  // namespace kits
