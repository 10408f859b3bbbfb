/*
 * Takes the product afresh on each call, so a changed tint needs no update step.
 */
#include "platform/engine/ui/graphic.h"

#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas_group.h"

namespace engine {

float Graphic::EffectiveAlpha() const {
  return color.a * CanvasGroup::EffectiveAlpha(gameObject());
}

}  // namespace engine
