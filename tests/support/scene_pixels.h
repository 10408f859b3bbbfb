#pragma once
// Reading a whole rendered frame: the colour under a world point seen by the scene's camera,
// the ink of a text inside its on-screen rectangle, and a rectangle's mean colour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"

namespace test_support {

struct Rgb {
  int r = 0, g = 0, b = 0;
  std::string str() const { return fmt::format("({}, {}, {})", r, g, b); }
};

inline int Distance(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

inline Rgb ToRgb(const engine::Color& c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

// Hue in degrees (0..360), or -1 for a grey with no hue to speak of.
inline float Hue(Rgb c) {
  const int hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
  if (hi - lo < 12) return -1;
  const float d = static_cast<float>(hi - lo);
  float h = 0;
  if (hi == c.r)
    h = 60.0f * std::fmod((c.g - c.b) / d + 6.0f, 6.0f);
  else if (hi == c.g)
    h = 60.0f * ((c.b - c.r) / d + 2.0f);
  else
    h = 60.0f * ((c.r - c.g) / d + 4.0f);
  return h;
}

// How far apart two colours' hues are (0..180); greys match only greys.
inline float HueDistance(Rgb a, Rgb b) {
  const float ha = Hue(a), hb = Hue(b);
  if (ha < 0 || hb < 0) return ha < 0 && hb < 0 ? 0.0f : 180.0f;
  const float d = std::fabs(ha - hb);
  return std::min(d, 360.0f - d);
}

// A frame read back: RGBA rows, top row first.
struct Picture {
  std::vector<uint8_t> rgba;
  int width = 0, height = 0;

  // x, y in pixels from the top left.
  Rgb At(int x, int y) const {
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // x, y in UI pixels (origin bottom left, as screen rectangles are).
  Rgb AtUi(float x, float y) const {
    return At(static_cast<int>(x), height - 1 - static_cast<int>(y));
  }
  // Pixels of a UI rectangle within `tolerance` of `colour`.
  int CountNear(const engine::Rect& r, Rgb colour, int tolerance) const {
    int n = 0;
    ForEach(r, [&](Rgb c) { n += Distance(c, colour) <= tolerance; });
    return n;
  }
  Rgb Mean(const engine::Rect& r) const {
    long sr = 0, sg = 0, sb = 0, n = 0;
    ForEach(r, [&](Rgb c) {
      sr += c.r;
      sg += c.g;
      sb += c.b;
      ++n;
    });
    if (n == 0) return {};
    return {static_cast<int>(sr / n), static_cast<int>(sg / n), static_cast<int>(sb / n)};
  }
  // Distinct colours in a UI rectangle, coarsely binned: a flat fill has one or two.
  int Variety(const engine::Rect& r) const {
    std::vector<int> seen;
    ForEach(r, [&](Rgb c) {
      const int bin = (c.r / 16) * 256 + (c.g / 16) * 16 + c.b / 16;
      if (std::find(seen.begin(), seen.end(), bin) == seen.end()) seen.push_back(bin);
    });
    return static_cast<int>(seen.size());
  }

  template <class F>
  void ForEach(const engine::Rect& r, F f) const {
    const int x0 = std::max(0, static_cast<int>(r.min.x)), x1 = std::min(width, static_cast<int>(r.max.x));
    const int y0 = std::max(0, static_cast<int>(r.min.y)), y1 = std::min(height, static_cast<int>(r.max.y));
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) f(At(x, height - 1 - y));
  }
};

inline engine::Rect Grown(engine::Rect r, float by) {
  r.min -= engine::Vector2(by);
  r.max += engine::Vector2(by);
  return r;
}

// The enabled camera drawn last (the highest depth): the one whose picture is on top.
inline engine::Camera* TopCamera(engine::App& app) {
  engine::Camera* top = nullptr;
  for (engine::Camera* c : app.Objects().FindObjectsOfType<engine::Camera>())
    if (c->IsActiveAndEnabled() && (!top || c->depth >= top->depth)) top = c;
  return top;
}

// Where a world point lands on a width x height screen seen by `camera` (a pinhole with +X
// right, +Y up and +Z ahead), in pixels from the top left. False behind the camera or off
// screen.
inline bool Project(const engine::Camera& camera, const engine::Vector3& world, int width,
                    int height, int* x, int* y) {
  const auto& t = camera.transform();
  const engine::Vector3 p = glm::inverse(t.Rotation()) * (world - t.Position());
  if (p.z <= camera.nearClipPlane) return false;
  const float f = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float nx = p.x / (p.z * f * aspect), ny = p.y / (p.z * f);
  *x = static_cast<int>((nx * 0.5f + 0.5f) * width);
  *y = static_cast<int>((0.5f - ny * 0.5f) * height);
  return *x >= 0 && *x < width && *y >= 0 && *y < height;
}

// The text's ink: pixels near its colour inside its screen rectangle, and those in a band
// `margin` wide around it (a text drawn elsewhere, or spilling out, shows there).
struct Ink {
  int inside = 0, around = 0;
};
inline Ink TextInk(const Picture& picture, const engine::Text& text, int tolerance = 60,
                   float margin = 24) {
  const engine::Rect r = engine::ScreenRectOf(text.gameObject());
  const Rgb colour = ToRgb(text.color);
  Ink ink;
  ink.inside = picture.CountNear(r, colour, tolerance);
  ink.around = picture.CountNear(Grown(r, margin), colour, tolerance) - ink.inside;
  return ink;
}

}  // namespace test_support
