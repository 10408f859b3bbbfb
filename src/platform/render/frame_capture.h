#pragma once
// Reading back what was drawn: screenshots, pixel tests.
#include <cstdint>
#include <string>
#include <vector>

namespace render {

// The bound read framebuffer's lower-left width x height pixels as RGBA8, top row first.
// Needs a current GL context.
std::vector<uint8_t> ReadPixels(int width, int height);

// Writes rgba (w x h, top row first) as a PNG. False with *error naming the file and the fault.
bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h,
              std::string* error);

}  // namespace render
