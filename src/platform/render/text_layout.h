#pragma once
// Lays UTF-8 text out in a pixel rectangle: lines broken at newlines and, when wrapping, at
// spaces (or inside words too long for a line), aligned as the Text asks.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/engine/ui/text.h"
#include "platform/render/text_font.h"

namespace render {

// Code points of UTF-8; malformed bytes become U+FFFD.
void DecodeUtf8(std::string_view utf8, std::vector<uint32_t>* out);

struct TextBox {
  float left = 0, bottom = 0, width = 0, height = 0;  // pixels, y up
  int pixelSize = 14;
  bool bold = false;
  bool wrap = true;
  engine::TextAnchor alignment = engine::TextAnchor::UpperLeft;
};

struct PlacedGlyph {
  const Glyph* glyph;
  float penX;  // pixels
  float baseline;
};

class TextLayout {
 public:
  // True when the text fits the box (its height, and its width when not wrapping).
  bool Layout(std::string_view utf8, const TextBox& box, FontLibrary& fonts, SpriteAtlas& atlas);
  const std::vector<PlacedGlyph>& glyphs() const { return placed_; }
  // Where a caret after the last character stands: pen x, baseline, and the line's metrics.
  float caretX() const { return caret_x_; }
  float caretBaseline() const { return caret_baseline_; }
  const LineMetrics& metrics() const { return metrics_; }

 private:
  struct Line {
    size_t begin, end;
    float width;
  };
  std::vector<uint32_t> codepoints_;
  std::vector<const Glyph*> glyph_of_;
  std::vector<Line> lines_;
  std::vector<PlacedGlyph> placed_;
  LineMetrics metrics_;
  float caret_x_ = 0, caret_baseline_ = 0;
};

}  // namespace render
