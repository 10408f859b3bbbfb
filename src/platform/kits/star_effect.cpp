/*
 * Animates the earned stars with one coroutine that works out each star's look afresh from a
 * shared elapsed time. Show puts the stars back to the empty look and starts Play, which ends
 * itself once the finished stars reach the count.
 */
#include "platform/kits/star_effect.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"

namespace kits {

namespace {

void Look(engine::Image& star, const engine::Color& color, float alpha, float scale) {
  star.color = color;
  star.color.a = color.a * alpha;
  star.transform().localScale = engine::Vector3(scale, scale, 1);
}

}  // namespace

void StarEffect::Show(int count) {
  if (routine_) StopCoroutine(routine_);
  routine_ = 0;
  count_ = std::clamp(count, 0, static_cast<int>(stars.size()));
  shown_ = 0;
  for (auto& star : stars)
    if (star) Look(*star, emptyColor, 1, 1);
  playing_ = true;
  const engine::RoutineId id = StartCoroutine(Play());
  // Play may finish before StartCoroutine returns, as a count of 0 allows; routine_ is then
  // already cleared and must stay so.
  if (playing_) routine_ = id;
}

engine::Routine StarEffect::Play() {
  float t = 0;
  // One clock for the whole effect, so a long frame cannot skip a star's end state.
  for (;;) {
    int shown = 0;
    for (int i = 0; i < count_; ++i) {
      const engine::Ref<engine::Image>& star = stars[static_cast<size_t>(i)];
      const float local = t - firstDelay - interval * static_cast<float>(i);
      if (local < 0) break;
      // With the default timings, at t = 1.0 the second star has local 0.2, u about 0.57 and scale
      // about 1.24.
      const float u = popTime > 0 ? std::min(local / popTime, 1.0f) : 1.0f;
      // Up to the overshoot in the first 60 %, settling to 1 after.
      const float scale = u < 0.6f ? overshoot * (u / 0.6f)
                                   : overshoot + (1.0f - overshoot) * ((u - 0.6f) / 0.4f);
      if (star) Look(*star, earnedColor, std::min(1.0f, u * 2.0f), scale);
      // A null star counts too, otherwise the loop would never reach count_.
      if (u >= 1.0f) ++shown;
    }
    shown_ = shown;
    if (shown_ >= count_) break;
    co_await engine::NextFrame();
    engine::App& app = engine::App::Current();
    t += unscaledTime ? app.UnscaledDeltaTime() : app.DeltaTime();
  }
  playing_ = false;
  routine_ = 0;
}

}  // namespace kits
