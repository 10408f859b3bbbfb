/*
 * Flashes a colour on an image and hands its alpha to one coroutine, replacing any flash still
 * running.
 */
#include "platform/kits/pain_fade.h"

#include "platform/engine/game_object.h"
#include "platform/kits/fade.h"

namespace kits {

engine::Image* PainFade::Target() {
  if (!image) image = gameObject().GetComponent<engine::Image>();
  return image.Get();
}

void PainFade::FadeIn(const engine::Color& color, float seconds) {
  engine::Image* target = Target();
  if (!target || !IsActiveAndEnabled()) return;
  if (routine_) StopCoroutine(routine_);
  // Set before the routine starts, since the routine is given only alpha values.
  target->color = color;
  routine_ = StartCoroutine(FadeImageAlpha(image, color.a, 0.0f, seconds));
}

void PainFade::OnDisable() {
  // A panel hidden mid-flash must not reappear half-faded when shown again.
  if (engine::Image* target = Target()) target->color.a = 0;
  // Forgets the old id so the next flash does not try to stop it.
  routine_ = 0;
}

}  // namespace kits
