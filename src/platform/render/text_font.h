#pragma once
// Fonts through FreeType: DejaVu Sans (regular and bold) for text, Noto Color Emoji for emoji
// in text and for the emote sprites. Glyphs are rasterised once per pixel size into the atlas.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/sprite_atlas.h"

namespace render {

struct FontPaths {
  std::string regular;
  std::string bold;
  std::string emoji;
};

// The fonts to open: an override when given, else the standard Debian paths. False with
// *error naming the missing file.
bool ResolveFontPaths(const std::string& font_override, const std::string& emoji_override,
                      FontPaths* out, std::string* error);

struct Glyph {
  AtlasRegion region;  // invalid for blanks
  int left = 0;        // pen to the bitmap's left edge, pixels
  int top = 0;         // baseline to the bitmap's top edge, pixels (up)
  float advance = 0;   // pixels
  bool colour = false;  // a colour emoji: drawn untinted
};

struct LineMetrics {
  float ascender = 0;   // above the baseline
  float descender = 0;  // below the baseline, positive
  float lineHeight = 0;
};

class FontLibrary {
 public:
  static std::unique_ptr<FontLibrary> Open(const FontPaths& paths, std::string* error);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The glyph of a code point at a pixel size, rasterised into the atlas on first use; code
  // points the text font lacks come from the emoji font, then the missing-glyph box.
  const Glyph& GetGlyph(uint32_t codepoint, int pixel_size, bool bold, SpriteAtlas& atlas);
  LineMetrics Metrics(int pixel_size, bool bold);
  // An emoji at size x size as straight-alpha RGBA (top row first); false when the font has no
  // such emoji.
  bool RenderEmoji(uint32_t codepoint, int size, std::vector<uint8_t>* rgba);

 private:
  struct Faces;
  explicit FontLibrary(std::unique_ptr<Faces> faces);
  std::unique_ptr<Faces> faces_;
  std::unordered_map<uint64_t, Glyph> glyphs_;
  std::unordered_map<uint32_t, LineMetrics> metrics_;
  std::vector<uint8_t> scratch_;
};

}  // namespace render
