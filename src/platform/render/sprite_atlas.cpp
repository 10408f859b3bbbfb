/*
 * Packs regions left to right on shelves of one RGBA page. Callers take a region from Allocate,
 * fill it through Write and publish it with AddSprite; Write widens a single dirty row span that
 * TakeDirtyRows hands over and resets.
 */
#include "platform/render/sprite_atlas.h"

#include <algorithm>
#include <cstring>

namespace render {

// The dirty span starts as the whole page, so the first take also covers the zeroed texels.
SpriteAtlas::SpriteAtlas(int size)
    : size_(size), pixels_(static_cast<size_t>(size) * size * 4, 0), dirty_min_(0),
      dirty_max_(size - 1) {
  white_ = Allocate(4, 4);
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  Write(white_, white.data(), 16);
}

AtlasRegion SpriteAtlas::Allocate(int w, int h) {
  constexpr int kGap = 1;
  if (w <= 0 || h <= 0 || w + 2 * kGap > size_) return {};
  if (shelf_x_ + w + 2 * kGap > size_) {
    shelf_y_ += shelf_h_;
    shelf_x_ = 0;
    shelf_h_ = 0;
  }
  if (shelf_y_ + h + 2 * kGap > size_) return {};
  // The first 4x4 request lands at (1,1) and uses a 6x6 cell, so the next region starts at x = 7.
  AtlasRegion r{shelf_x_ + kGap, shelf_y_ + kGap, w, h};
  shelf_x_ += w + 2 * kGap;
  shelf_h_ = std::max(shelf_h_, h + 2 * kGap);
  return r;
}

void SpriteAtlas::Write(const AtlasRegion& region, const uint8_t* rgba, int stride_bytes) {
  if (!region.valid()) return;
  for (int row = 0; row < region.h; ++row)
    std::memcpy(Texel(region.x, region.y + row), rgba + static_cast<size_t>(row) * stride_bytes,
                static_cast<size_t>(region.w) * 4);
  dirty_min_ = std::min(dirty_min_, region.y);
  dirty_max_ = std::max(dirty_max_, region.y + region.h - 1);
}

void SpriteAtlas::TakeDirtyRows(int* min_row, int* max_row) {
  *min_row = dirty_min_;
  *max_row = dirty_max_;
  // An inverted span means empty, and the next Write's min and max replace both ends.
  dirty_min_ = size_;
  dirty_max_ = -1;
}

void SpriteAtlas::AddSprite(const std::string& name, const SpriteInfo& info) {
  sprites_[name] = info;
}

// The pointer survives later AddSprite calls, since rehashing an unordered_map doesn't move its
// elements; re-adding the name changes what it points to.
const SpriteInfo* SpriteAtlas::FindSprite(const std::string& name) const {
  auto it = sprites_.find(name);
  return it == sprites_.end() ? nullptr : &it->second;
}

}  // namespace render
