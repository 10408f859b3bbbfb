/*
 * Decodes UTF-8, breaks it into lines and gives each glyph a pen position and baseline inside a
 * box. Layout runs in passes over member vectors that are reused between calls: code points, their
 * glyphs, line ranges, then placed glyphs. The placed glyphs point into the FontLibrary's cache,
 * so that library must outlive the layout's results.
 */
#include "platform/render/text_layout.h"

#include <algorithm>
#include <cmath>

namespace render {
namespace {

// Column and Row need the anchors numbered row by row, three to a row: value 5 is column 2, row 1.
int Column(engine::TextAnchor a) {
  return static_cast<int>(a) % 3;  // 0 left, 1 centre, 2 right
}
int Row(engine::TextAnchor a) {
  return static_cast<int>(a) / 3;  // 0 upper, 1 middle, 2 lower
}

}  // namespace

void DecodeUtf8(std::string_view s, std::vector<uint32_t>* out) {
  out->clear();
  constexpr uint32_t kReplacement = 0xFFFD;
  constexpr uint32_t kMinOf[4] = {0, 0x80, 0x800, 0x10000};  // overlong forms are malformed
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra =
        b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
    bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
    // The mask keeps the lead byte's payload bits. For E2 82 AC, extra is 2, the mask is 0x0F, and
    // the value grows from 0x2 to 0x82 to 0x20AC.
    uint32_t cp = ok ? (extra == 0 ? b : b & (0x3Fu >> extra)) : 0;
    for (int k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) ok = cp >= kMinOf[extra] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      out->push_back(kReplacement);
      // Only one byte is skipped, so decoding picks up again at the next possible lead byte. The
      // overlong pair C0 80 therefore gives two replacements.
      ++i;
      continue;
    }
    out->push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
}

bool TextLayout::Layout(std::string_view utf8, const TextBox& box, FontLibrary& fonts,
                        SpriteAtlas& atlas) {
  DecodeUtf8(utf8, &codepoints_);
  metrics_ = fonts.Metrics(box.pixelSize, box.bold);
  glyph_of_.clear();
  for (uint32_t cp : codepoints_)
    glyph_of_.push_back(cp == '\n' ? nullptr : &fonts.GetGlyph(cp, box.pixelSize, box.bold, atlas));

  // Break into lines.
  lines_.clear();
  size_t begin = 0, last_space = SIZE_MAX;
  float width = 0, width_at_space = 0;
  for (size_t i = 0; i < codepoints_.size(); ++i) {
    if (codepoints_[i] == '\n') {
      // The newline belongs to no line range, so its null entry in glyph_of_ is never
      // dereferenced.
      lines_.push_back({begin, i, width});
      begin = i + 1;
      width = 0;
      last_space = SIZE_MAX;
      continue;
    }
    const float advance = glyph_of_[i]->advance;
    // Requiring i > begin puts at least one glyph on a line however narrow the box is. A space
    // never starts a new line; it may hang past the edge.
    if (box.wrap && i > begin && width + advance > box.width && codepoints_[i] != ' ') {
      if (last_space != SIZE_MAX) {
        // The space at the break is dropped and the rest of the word moves down. With 10 px glyphs
        // in a 50 px box, "abc def" overflows at 'e': the first line ends at width 30 and the next
        // starts with 'd', width 10.
        lines_.push_back({begin, last_space, width_at_space});
        begin = last_space + 1;
        width = 0;
        for (size_t k = begin; k < i; ++k) width += glyph_of_[k]->advance;
      } else {
        lines_.push_back({begin, i, width});
        begin = i;
        width = 0;
      }
      last_space = SIZE_MAX;
    }
    if (codepoints_[i] == ' ') {
      last_space = i;
      width_at_space = width;
    }
    width += advance;
  }
  // Added even when empty, so there is at least one line: empty text still gets a caret, and
  // lines_.size() - 1 below cannot wrap around.
  lines_.push_back({begin, codepoints_.size(), width});

  const float lh = metrics_.lineHeight;
  const float block = static_cast<float>(lines_.size() - 1) * lh + metrics_.ascender +
                      metrics_.descender;
  const float top = box.bottom + box.height;
  float block_top = top;
  if (Row(box.alignment) == 1) block_top = box.bottom + box.height * 0.5f + block * 0.5f;
  if (Row(box.alignment) == 2) block_top = box.bottom + block;

  placed_.clear();
  float widest = 0;
  for (size_t l = 0; l < lines_.size(); ++l) {
    const Line& line = lines_[l];
    widest = std::max(widest, line.width);
    // Line starts and baselines are rounded to whole pixels; the pen then gathers fractional
    // advances along the line.
    const float baseline = std::round(block_top - metrics_.ascender - static_cast<float>(l) * lh);
    float pen = box.left;
    if (Column(box.alignment) == 1) pen = box.left + (box.width - line.width) * 0.5f;
    if (Column(box.alignment) == 2) pen = box.left + box.width - line.width;
    pen = std::round(pen);
    for (size_t i = line.begin; i < line.end; ++i) {
      placed_.push_back({glyph_of_[i], pen, baseline});
      pen += glyph_of_[i]->advance;
    }
    // Overwritten for each line, so the last line's end remains.
    caret_x_ = pen;
    caret_baseline_ = baseline;
  }
  return block <= box.height + 0.5f && (box.wrap || widest <= box.width + 0.5f);
}

}  // namespace render
