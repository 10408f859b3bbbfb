/*
 * Blends alpha by elapsed time, one write per frame, with a duration of zero going straight to the
 * end value.
 */
#include "platform/kits/fade.h"

#include <algorithm>

#include "platform/engine/app.h"

namespace kits {

engine::Routine FadeImageAlpha(engine::Ref<engine::Image> image, float from, float to,
                               float seconds) {
  float elapsed = 0;
  for (;;) {
    // Checked after every wait, since the image may vanish meanwhile.
    if (!image) co_return;
    const float t = seconds > 0 ? std::clamp(elapsed / seconds, 0.0f, 1.0f) : 1.0f;
    image->color.a = from + (to - from) * t;
    if (t >= 1.0f) co_return;
    co_await engine::NextFrame();
    elapsed += engine::App::Current().DeltaTime();
  }
}

}  // namespace kits
