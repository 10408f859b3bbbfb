/*
 * Moves pixels from the GPU to memory and from memory to disk. Both functions agree on one layout,
 * tightly packed RGBA8 with the top row first, so what ReadPixels returns goes straight into
 * WritePng with the same width and height.
 */
#include "platform/render/frame_capture.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC  // private to this file: other parts may carry their own copy
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace render {

std::vector<uint8_t> ReadPixels(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  const size_t row = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> pixels(row * static_cast<size_t>(height));
  // With an alignment of 8, an odd width would gain 4 padding bytes a row and run past the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL's first row is the bottom one.
  std::vector<uint8_t> swap(row);
  // Rows trade places from both ends inward: of 5 rows, 0 swaps with 4, 1 with 3, and 2 stays.
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* a = pixels.data() + row * static_cast<size_t>(y);
    uint8_t* b = pixels.data() + row * static_cast<size_t>(height - 1 - y);
    std::memcpy(swap.data(), a, row);
    std::memcpy(a, b, row);
    std::memcpy(b, swap.data(), row);
  }
  return pixels;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h,
              std::string* error) {
  if (w <= 0 || h <= 0 || rgba.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
    *error = fmt::format("cannot write {}: {} bytes are not a {}x{} RGBA picture", path,
                         rgba.size(), w, h);
    return false;
  }
  // Cleared so that an error left by an earlier call is not blamed on this write.
  errno = 0;
  if (!stbi_write_png(path.c_str(), w, h, 4, rgba.data(), w * 4)) {
    *error = fmt::format("cannot write {}: {}", path, errno ? std::strerror(errno) : "write failed");
    return false;
  }
  return true;
}

}  // namespace render
