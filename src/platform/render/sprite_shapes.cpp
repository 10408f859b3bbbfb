#include "platform/render/sprite_shapes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace render {
namespace {

struct Rgba {
  float r, g, b, a;
};

float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
// Coverage of a signed distance (negative inside) over one texel.
float Cover(float d) {
  return Clamp01(0.5f - d);
}
float Length(float x, float y) {
  return std::sqrt(x * x + y * y);
}
float RoundedBoxDistance(float px, float py, float hx, float hy, float r) {
  const float qx = std::abs(px) - hx + r, qy = std::abs(py) - hy + r;
  return Length(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}
float SegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float pax = px - ax, pay = py - ay, bax = bx - ax, bay = by - ay;
  const float h = Clamp01((pax * bax + pay * bay) / (bax * bax + bay * bay));
  return Length(pax - bax * h, pay - bay * h);
}

// Paints a w x h sprite; `shade(x, y)` takes texel centres with y up from the centre.
void Paint(SpriteAtlas& atlas, const char* name, int w, int h, int border,
           const std::function<Rgba(float, float)>& shade) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Rgba c = shade(static_cast<float>(x) + 0.5f - w * 0.5f,
                           h * 0.5f - (static_cast<float>(y) + 0.5f));
      uint8_t* d = &px[(static_cast<size_t>(y) * w + x) * 4];
      d[0] = static_cast<uint8_t>(std::lround(Clamp01(c.r) * 255));
      d[1] = static_cast<uint8_t>(std::lround(Clamp01(c.g) * 255));
      d[2] = static_cast<uint8_t>(std::lround(Clamp01(c.b) * 255));
      d[3] = static_cast<uint8_t>(std::lround(Clamp01(c.a) * 255));
    }
  SpriteInfo info;
  info.region = atlas.Allocate(w, h);
  atlas.Write(info.region, px.data(), w * 4);
  info.borderLeft = info.borderRight = info.borderTop = info.borderBottom = border;
  atlas.AddSprite(name, info);
}

Rgba Over(Rgba top, Rgba under) {
  const float a = top.a + under.a * (1 - top.a);
  if (a <= 0) return {0, 0, 0, 0};
  auto mix = [&](float t, float u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
  return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

Rgba Disc(float x, float y, float radius, Rgba c) {
  c.a *= Cover(Length(x, y) - radius);
  return c;
}

Rgba Star(float x, float y, float outer, float inner, Rgba c) {
  // Distance-free star: inside when the radius is below the star's edge at this angle.
  const float angle = std::atan2(x, y);
  const float sector = 2.0f * 3.14159265f / 5.0f;
  float t = std::fmod(angle + sector * 10.0f, sector) / sector;  // 0..1 within a point
  t = std::abs(t - 0.5f) * 2.0f;                                // 1 at a tip, 0 between
  const float edge = inner + (outer - inner) * t * t;
  c.a *= Cover(Length(x, y) - edge);
  return c;
}

}  // namespace

void AddProceduralSprites(SpriteAtlas& atlas) {
  const Rgba white{1, 1, 1, 1};
  // A rounded panel, nine-sliced: the corners keep their radius however it is stretched.
  Paint(atlas, kSpriteRounded, 32, 32, 12, [&](float x, float y) {
    Rgba c = white;
    c.a = Cover(RoundedBoxDistance(x, y, 15.5f, 15.5f, 10.0f));
    return c;
  });
  Paint(atlas, "ui/circle", 64, 64, 0, [&](float x, float y) { return Disc(x, y, 31, white); });
  // A five-pointed star (the level stars), tinted by the image colour: the ten-cornered outline,
  // its edge smoothed by the distance to the nearest side.
  Paint(atlas, "ui/star", 64, 64, 0, [&](float x, float y) {
    constexpr float kPi = 3.14159265f, outer = 30.0f, inner = 12.0f;
    float px[10], py[10];
    for (int k = 0; k < 10; ++k) {
      const float a = kPi / 2 + static_cast<float>(k) * kPi / 5;
      const float r = k % 2 ? inner : outer;
      px[k] = r * std::cos(a);
      py[k] = r * std::sin(a);
    }
    bool inside = false;
    float edge = 1e9f;
    for (int k = 0, l = 9; k < 10; l = k++) {
      if ((py[k] > y) != (py[l] > y) && x < (px[l] - px[k]) * (y - py[k]) / (py[l] - py[k]) + px[k])
        inside = !inside;
      edge = std::min(edge, SegmentDistance(x, y, px[k], py[k], px[l], py[l]));
    }
    Rgba c = white;
    c.a = Cover(inside ? -edge : edge);
    return c;
  });
  // A slider knob: a light disc with a soft rim, tinted by the image colour.
  Paint(atlas, kSpriteKnob, 48, 48, 0, [&](float x, float y) {
    const Rgba rim{0.55f, 0.58f, 0.62f, 1};
    return Over(Disc(x, y, 19.5f, white), Disc(x, y, 23, rim));
  });
  // The joystick's ring.
  Paint(atlas, "ui/ring", 128, 128, 0, [&](float x, float y) {
    Rgba c = white;
    c.a = Cover(std::abs(Length(x, y) - 58.0f) - 4.0f);
    return c;
  });
  // An item marker: a ring round a dot, a dark rim under both so it reads on sky and on grass.
  Paint(atlas, "ui/marker", 64, 64, 0, [&](float x, float y) {
    const float r = Length(x, y);
    const float ink = std::min(std::abs(r - 22.0f) - 4.0f, r - 8.0f);
    const Rgba rim{0.1f, 0.1f, 0.1f, 0.6f * Cover(ink - 2.5f)};
    return Over(Rgba{1, 1, 1, Cover(ink)}, rim);
  });
  // The edge marker's pointer: a triangle out at the right (+x), turned toward the target; the
  // marker sits in the middle, so the tip stands out beyond it.
  Paint(atlas, "ui/arrow", 64, 64, 0, [&](float x, float y) {
    const float d = std::max({20.0f - x, (x - 31.0f) + std::abs(y) * 0.9f});
    const Rgba rim{0.1f, 0.1f, 0.1f, 0.6f * Cover(d - 2.0f)};
    return Over(Rgba{1, 1, 1, Cover(d)}, rim);
  });
  // Toggle buttons' backgrounds, nine-sliced like the rounded panel: on is rimmed in green,
  // off is a plain panel; sound off is greyed as well.
  const auto toggle = [&](Rgba fill, Rgba rim) {
    return [=](float x, float y) {
      const float d = RoundedBoxDistance(x, y, 15.5f, 15.5f, 10.0f);
      Rgba c = d < -3.0f ? fill : rim;  // a rim three texels wide
      c.a *= Cover(d);
      return c;
    };
  };
  const Rgba green{0.2f, 0.68f, 0.32f, 1}, rimGrey{0.62f, 0.64f, 0.68f, 1};
  Paint(atlas, "ui/check", 32, 32, 12, toggle(white, green));
  Paint(atlas, "ui/uncheck", 32, 32, 12, toggle(white, rimGrey));
  Paint(atlas, "ui/sound_on", 32, 32, 12, toggle(white, green));
  Paint(atlas, "ui/sound_off", 32, 32, 12, toggle(Rgba{0.78f, 0.79f, 0.82f, 1}, rimGrey));
  // A ticked item of the objective list: a check mark in a disc.
  Paint(atlas, "ui/item_checked", 64, 64, 0, [&](float x, float y) {
    const float mark = std::min(SegmentDistance(x, y, -14, 1, -4, -11), SegmentDistance(x, y, -4, -11, 16, 12));
    const Rgba disc = Disc(x, y, 30, Rgba{0.2f, 0.68f, 0.32f, 1});
    return Over(Rgba{1, 1, 1, Cover(mark - 4.5f)}, disc);
  });
  // The hit marker: four short strokes round the crosshair's middle, tinted by the image.
  Paint(atlas, "ui/hit_marker", 64, 64, 0, [&](float x, float y) {
    const float ax = std::abs(x), ay = std::abs(y);
    return Rgba{1, 1, 1, Cover(SegmentDistance(ax, ay, 9, 9, 24, 24) - 3.0f)};
  });
  Paint(atlas, kSpriteCheckmark, 32, 32, 0, [&](float x, float y) {
    const float d = std::min(SegmentDistance(x, y, -9, 1, -3, -7), SegmentDistance(x, y, -3, -7, 10, 8));
    Rgba c = white;
    c.a = Cover(d - 2.8f);
    return c;
  });
  Paint(atlas, kSpriteArrowDown, 24, 24, 0, [&](float x, float y) {
    // Inside below the two upper edges of a downward triangle.
    const float d = std::max({y - 5.0f, (std::abs(x) * 0.8f - y * 0.6f) - 4.0f, -y - 6.0f});
    Rgba c = white;
    c.a = Cover(d);
    return c;
  });
  // Icons of the on-screen controls, white on clear so the button tints them.
  auto ink = [&](float d) { return Rgba{1, 1, 1, Cover(d)}; };
  Paint(atlas, "ui/icon_fire", 64, 64, 0, [&](float x, float y) {
    float d = std::abs(Length(x, y) - 18.0f) - 2.5f;
    d = std::min(d, SegmentDistance(x, y, 0, 8, 0, 28) - 2.5f);
    d = std::min(d, SegmentDistance(x, y, 0, -8, 0, -28) - 2.5f);
    d = std::min(d, SegmentDistance(x, y, 8, 0, 28, 0) - 2.5f);
    d = std::min(d, SegmentDistance(x, y, -8, 0, -28, 0) - 2.5f);
    return ink(std::min(d, Length(x, y) - 3.0f));
  });
  Paint(atlas, "ui/icon_zoom", 64, 64, 0, [&](float x, float y) {
    float d = std::abs(Length(x + 4, y - 4) - 16.0f) - 3.0f;
    return ink(std::min(d, SegmentDistance(x, y, 8, -8, 24, -24) - 4.0f));
  });
  Paint(atlas, "ui/icon_reload", 64, 64, 0, [&](float x, float y) {
    // An arc open at the top right, its arrowhead there.
    const float angle = std::atan2(y, x);
    float d = std::abs(Length(x, y) - 18.0f) - 3.0f;
    if (angle > 0.2f && angle < 1.2f) d = 1e3f;
    const float head = std::max({-(y - 4.0f), (x - 18.0f) * 0.9f + (y - 4.0f) * 0.5f - 8.0f,
                                 -(x - 18.0f) * 0.9f + (y - 4.0f) * 0.5f - 8.0f});
    return ink(std::min(d, head));
  });
  Paint(atlas, "ui/icon_jump", 64, 64, 0, [&](float x, float y) {
    return ink(std::min(SegmentDistance(x, y, -18, -4, 0, 14), SegmentDistance(x, y, 0, 14, 18, -4)) - 4.0f);
  });
  Paint(atlas, "ui/icon_pause", 64, 64, 0, [&](float x, float y) {
    return ink(std::min(RoundedBoxDistance(x + 10, y, 5, 20, 2), RoundedBoxDistance(x - 10, y, 5, 20, 2)));
  });
  // Round-result badges.
  const Rgba gold{1.0f, 0.78f, 0.18f, 1}, dark{0.12f, 0.12f, 0.14f, 1};
  Paint(atlas, "ui/round_win", 128, 128, 0, [&](float x, float y) {
    return Over(Star(x, y, 46, 22, gold), Disc(x, y, 60, dark));
  });
  Paint(atlas, "ui/badge_winner", 64, 64, 0, [&](float x, float y) { return Star(x, y, 30, 14, gold); });
  auto cross = [&](float x, float y, float size, float thick, Rgba c) {
    const float d =
        std::min(SegmentDistance(x, y, -size, -size, size, size), SegmentDistance(x, y, -size, size, size, -size));
    c.a *= Cover(d - thick);
    return c;
  };
  const Rgba grey{0.62f, 0.64f, 0.68f, 1};
  Paint(atlas, "ui/round_lose", 128, 128, 0, [&](float x, float y) {
    return Over(cross(x, y, 28, 8, grey), Disc(x, y, 60, dark));
  });
  Paint(atlas, "ui/badge_loser", 64, 64, 0, [&](float x, float y) { return cross(x, y, 18, 5, grey); });
  auto shield = [&](float x, float y, Rgba c) {
    // Flat top, pointed bottom.
    const float d = std::max(RoundedBoxDistance(x, y - 4, 44, 50, 12), (std::abs(x) * 0.8f - y - 46) * 0.78f);
    Rgba s = c;
    s.a = Cover(d);
    Rgba inner = white;
    inner.a = 0.35f * Cover(RoundedBoxDistance(x, y - 12, 28, 26, 8));
    return Over(inner, s);
  };
  Paint(atlas, "ui/round_red", 128, 128, 0, [&](float x, float y) { return shield(x, y, {0.86f, 0.2f, 0.2f, 1}); });
  Paint(atlas, "ui/round_blue", 128, 128, 0, [&](float x, float y) { return shield(x, y, {0.2f, 0.42f, 0.9f, 1}); });
  // Every other row of a team list: a dark rounded cell under light text.
  Paint(atlas, "ui/team_cell", 32, 32, 12, [&](float x, float y) {
    Rgba f{0.1f, 0.12f, 0.16f, 0.88f};
    f.a *= Cover(RoundedBoxDistance(x, y, 15.5f, 15.5f, 8.0f));
    return f;
  });
  // The own row of a team list: a rounded cell with a bright outline.
  Paint(atlas, "ui/team_cell_own", 32, 32, 12, [&](float x, float y) {
    const float d = RoundedBoxDistance(x, y, 15.5f, 15.5f, 8.0f);
    const Rgba fill{1.0f, 0.92f, 0.55f, 0.9f};
    const Rgba edge{1.0f, 0.75f, 0.1f, Cover(std::abs(d + 1.5f) - 1.5f)};
    Rgba f = fill;
    f.a *= Cover(d);
    return Over(edge, f);
  });
}

void AddEmojiSprites(SpriteAtlas& atlas, FontLibrary& fonts) {
  struct Named {
    const char* name;
    uint32_t codepoint;
  };
  static constexpr Named kEmoji[] = {
      {"emoji/laugh", 0x1F602}, {"emoji/angry", 0x1F620}, {"emoji/cool", 0x1F60E},
      {"emoji/cry", 0x1F622},   {"emoji/smile", 0x1F600}, {"emoji/wink", 0x1F609},
      {"emoji/thumbs_up", 0x1F44D}, {"emoji/heart", 0x2764},
  };
  constexpr int kSize = 96;
  std::vector<uint8_t> rgba;
  for (const Named& e : kEmoji) {
    if (!fonts.RenderEmoji(e.codepoint, kSize, &rgba)) continue;
    SpriteInfo info;
    info.region = atlas.Allocate(kSize, kSize);
    atlas.Write(info.region, rgba.data(), kSize * 4);
    atlas.AddSprite(e.name, info);
  }
}

}  // namespace render
