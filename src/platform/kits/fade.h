#pragma once
// A timed routine that moves an image's alpha from one value to another over game time.
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/image.h"

namespace kits {

// Sets the alpha of `image` to `from` at once, then moves it linearly to `to` over `seconds` of
// scaled game time (time scale 0 holds it); ends at `to`. Does nothing once the image is gone.
engine::Routine FadeImageAlpha(engine::Ref<engine::Image> image, float from, float to,
                               float seconds);

}  // namespace kits
