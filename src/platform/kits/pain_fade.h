#pragma once
// The pain flash: a full-screen HUD image that shows a colour at once and fades it out.
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/image.h"

namespace kits {

class PainFade : public engine::Component {
 public:
  // The flashed image; the Image on this object when null.
  engine::Ref<engine::Image> image;

  // Shows `color` at once and fades its alpha to 0 over `seconds` of game time. A flash during
  // a flash restarts from the new colour. The caller activates the panel; a flash on an
  // inactive panel does nothing.
  void FadeIn(const engine::Color& color, float seconds);

  void OnDisable() override;

 private:
  engine::Image* Target();
  engine::RoutineId routine_ = 0;
};

}  // namespace kits
