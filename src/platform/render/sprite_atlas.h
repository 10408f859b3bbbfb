#pragma once
// One RGBA texture page for every UI sprite and glyph, so a canvas draws in few calls. Regions
// are packed on shelves; the CPU copy is uploaded by rows as regions are added.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace render {

struct AtlasRegion {
  int x = 0, y = 0, w = 0, h = 0;  // texels, y down from the top row
  bool valid() const { return w > 0 && h > 0; }
};

// A named sprite: its region and the border (texels per side) kept unscaled when stretched.
struct SpriteInfo {
  AtlasRegion region;
  int borderLeft = 0, borderRight = 0, borderBottom = 0, borderTop = 0;
};

class SpriteAtlas {
 public:
  explicit SpriteAtlas(int size = 2048);

  int size() const { return size_; }
  // A free region of w x h with a one-texel gap around it; invalid when the page is full.
  AtlasRegion Allocate(int w, int h);
  // Copies straight-alpha RGBA rows (top first) into the region.
  void Write(const AtlasRegion& region, const uint8_t* rgba, int stride_bytes);
  const uint8_t* Pixels() const { return pixels_.data(); }
  uint8_t* Texel(int x, int y) { return &pixels_[(static_cast<size_t>(y) * size_ + x) * 4]; }

  // Rows changed since the last TakeDirtyRows; empty when min > max.
  void TakeDirtyRows(int* min_row, int* max_row);

  void AddSprite(const std::string& name, const SpriteInfo& info);
  const SpriteInfo* FindSprite(const std::string& name) const;
  // A white region for plain quads.
  const AtlasRegion& White() const { return white_; }

 private:
  int size_;
  std::vector<uint8_t> pixels_;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
  int dirty_min_, dirty_max_;
  AtlasRegion white_;
  std::unordered_map<std::string, SpriteInfo> sprites_;
};

}  // namespace render
