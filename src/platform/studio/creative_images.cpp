#include "platform/studio/creative_images.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC  // private to this file: other parts may carry their own copy
#include <stb/stb_image_write.h>

namespace studio {

namespace {

std::string Encode(const std::string& id, int w, int h) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : id) hash = (hash ^ c) * 16777619u;
  const uint8_t base[3] = {static_cast<uint8_t>(60 + (hash & 0x7f)),
                           static_cast<uint8_t>(60 + ((hash >> 8) & 0x7f)),
                           static_cast<uint8_t>(60 + ((hash >> 16) & 0x7f))};
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      const bool frame = x < 3 || y < 3 || x >= w - 3 || y >= h - 3;
      const bool band = ((x + y) / 12) % 2 == 0;
      for (int k = 0; k < 3; ++k) {
        const int shade = base[k] + (band ? 40 : 0) + (y * 60) / h;
        p[k] = frame ? 255 : static_cast<uint8_t>(std::min(shade, 255));
      }
      p[3] = 255;
    }
  std::string out;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
      },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

}  // namespace

// Every App of a run, and every run of a process, asks for the same few pictures, and
// encoding one costs far more than serving it: each is made once per process.
std::string CreativePng(const std::string& id, int w, int h) {
  w = std::clamp(w, 1, 1024);
  h = std::clamp(h, 1, 1024);
  static std::mutex mutex;
  static std::map<std::tuple<std::string, int, int>, std::string> made;
  const auto key = std::make_tuple(id, w, h);
  {
    std::lock_guard lock(mutex);
    if (auto it = made.find(key); it != made.end()) return it->second;
  }
  std::string png = Encode(id, w, h);
  constexpr size_t kKept = 256;  // a configuration holds a few dozen creatives
  std::lock_guard lock(mutex);
  if (made.size() < kKept) made.emplace(key, png);
  return png;
}

}  // namespace studio
