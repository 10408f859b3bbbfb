/*
 * Drives one image's alpha through a single coroutine slot: both fade directions end in Run, which
 * stops the fade still held in that slot before it starts another.
 */
#include "platform/kits/level_fade.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/kits/fade.h"

namespace kits {

void LevelFade::Start() {
  if (fadeInOnStart) FadeIn(fadeInTime);
}

void LevelFade::FadeIn(float seconds) {
  Run(1.0f, 0.0f, seconds);
}
void LevelFade::FadeOut(float seconds) {
  Run(0.0f, 1.0f, seconds);
}

bool LevelFade::IsFading() const {
  return routine_ != 0 && app().Routines().IsRunning(routine_);
}

void LevelFade::Run(float from, float to, float seconds) {
  if (!image) image = gameObject().GetComponent<engine::Image>();
  // With no image or while inactive nothing changes, not even a fade already stored.
  if (!image || !IsActiveAndEnabled()) return;
  if (routine_) StopCoroutine(routine_);
  routine_ = StartCoroutine(FadeImageAlpha(image, from, to, seconds));
}

}  // namespace kits
