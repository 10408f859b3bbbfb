#pragma once
// The creatives' pictures, drawn in code: a banded gradient in colours taken from the
// creative's id, with a frame, so each advert looks different and needs no asset file.
#include <string>

namespace studio {

// PNG bytes of w x h (1..1024 each).
std::string CreativePng(const std::string& id, int w, int h);

}  // namespace studio
