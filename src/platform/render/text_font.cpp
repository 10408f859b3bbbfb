/*
 * Resolves and opens regular, bold and emoji font faces, then turns code points into bitmaps in
 * the sprite atlas. A glyph request looks in the cache first, then tries the text face, then the
 * emoji face, and builds RGBA pixels in a shared scratch buffer before writing them to the atlas.
 * Metrics have their own cache. Both kinds of request change the current pixel size of the text
 * face, so each sets it again before reading anything from that face.
 */
#include "platform/render/text_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace render {
namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* kNotoEmoji = "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf";

bool FileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// Packs the three values without overlap: bold in bit 0, the size in bits 1 to 15, the code point
// from bit 16 up. 'A' (65) at 14 px bold gives 0x41001D. The mask keeps a large size out of the
// code point's bits.
uint64_t GlyphKey(uint32_t cp, int px, bool bold) {
  return (static_cast<uint64_t>(cp) << 16) | (static_cast<uint64_t>(px & 0x7fff) << 1) |
         (bold ? 1u : 0u);
}

// Area-averaged resize of premultiplied BGRA into straight RGBA, centred in a square.
void ResizeEmoji(const FT_Bitmap& bm, int size, std::vector<uint8_t>* out) {
  out->assign(static_cast<size_t>(size) * size * 4, 0);
  const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
  if (w <= 0 || h <= 0) return;
  // The longer side fills the square and the shorter keeps its proportion: a 136 x 128 bitmap at
  // size 64 becomes 64 x 60, with two empty rows above and below.
  const float scale = static_cast<float>(size) / static_cast<float>(std::max(w, h));
  const int dw = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int dh = std::max(1, static_cast<int>(std::lround(h * scale)));
  const int ox = (size - dw) / 2, oy = (size - dh) / 2;
  for (int y = 0; y < dh; ++y) {
    // Each target pixel averages a span of source pixels. With 128 rows reduced to 60, row 7
    // covers source rows 14 to 16. The max keeps at least one row in the span when enlarging,
    // where the division would otherwise give an empty span and a zero count below.
    const int sy0 = y * h / dh, sy1 = std::max(sy0 + 1, (y + 1) * h / dh);
    for (int x = 0; x < dw; ++x) {
      const int sx0 = x * w / dw, sx1 = std::max(sx0 + 1, (x + 1) * w / dw);
      float acc[4] = {0, 0, 0, 0};
      for (int sy = sy0; sy < sy1; ++sy) {
        const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(sy) * bm.pitch;
        for (int sx = sx0; sx < sx1; ++sx)
          for (int c = 0; c < 4; ++c) acc[c] += row[sx * 4 + c];
      }
      const float n = static_cast<float>((sy1 - sy0) * (sx1 - sx0));
      const float a = acc[3] / n;
      uint8_t* dst = &(*out)[(static_cast<size_t>(oy + y) * size + ox + x) * 4];
      // A fully transparent pixel keeps the zeros from the assign above, which also avoids
      // dividing by zero alpha.
      if (a <= 0) continue;
      // BGRA premultiplied -> RGBA straight.
      dst[0] = static_cast<uint8_t>(std::min(255.0f, acc[2] / n * 255.0f / a));
      // Dividing by alpha undoes the premultiplication: a stored 64 at alpha 128 comes back as
      // 127. The min holds rounding excess within a byte.
      dst[1] = static_cast<uint8_t>(std::min(255.0f, acc[1] / n * 255.0f / a));
      dst[2] = static_cast<uint8_t>(std::min(255.0f, acc[0] / n * 255.0f / a));
      dst[3] = static_cast<uint8_t>(std::lround(a));
    }
  }
}

}  // namespace

bool ResolveFontPaths(const std::string& font_override, const std::string& emoji_override,
                      FontPaths* out, std::string* error) {
  FontPaths p;
  if (font_override.empty()) {
    p.regular = kDejaVu;
    // A missing bold file is not an error: bold text then uses the regular face. That is why the
    // check below looks at the regular and emoji paths alone.
    p.bold = FileExists(kDejaVuBold) ? kDejaVuBold : kDejaVu;
  } else {
    p.regular = p.bold = font_override;
  }
  p.emoji = emoji_override.empty() ? kNotoEmoji : emoji_override;
  for (const std::string* path : {&p.regular, &p.emoji}) {
    if (!FileExists(*path)) {
      if (error)
        *error = "font file not found: " + *path +
                 (path == &p.emoji ? " (install fonts-noto-color-emoji)"
                                   : " (install fonts-dejavu-core)");
      return false;
    }
  }
  *out = std::move(p);
  // The result is handed over only here, so a failed call leaves *out as it was.
  return true;
}

// Owns the FreeType handles. bold may be the same handle as regular, so the destructor skips it in
// that case to avoid releasing one face twice. Faces go before the library because
// FT_Done_FreeType would destroy the faces still attached to it.
struct FontLibrary::Faces {
  FT_Library library = nullptr;
  FT_Face regular = nullptr;
  FT_Face bold = nullptr;
  FT_Face emoji = nullptr;
  int emoji_strike_px = 0;
  ~Faces() {
    for (FT_Face f : {bold != regular ? bold : nullptr, regular, emoji})
      if (f) FT_Done_Face(f);
    if (library) FT_Done_FreeType(library);
  }
};

std::unique_ptr<FontLibrary> FontLibrary::Open(const FontPaths& paths, std::string* error) {
  // Held by a unique_ptr from the start, so every early return below releases whatever has been
  // opened so far.
  auto faces = std::make_unique<Faces>();
  if (FT_Init_FreeType(&faces->library) != 0) {
    if (error) *error = "FreeType failed to start";
    return nullptr;
  }
  auto open = [&](const std::string& path, FT_Face* face) {
    if (FT_New_Face(faces->library, path.c_str(), 0, face) == 0) return true;
    *face = nullptr;
    if (error) *error = "font file unreadable: " + path;
    return false;
  };
  if (!open(paths.regular, &faces->regular)) return nullptr;
  if (paths.bold == paths.regular)
    faces->bold = faces->regular;
  else if (!open(paths.bold, &faces->bold))
    return nullptr;
  if (!open(paths.emoji, &faces->emoji)) return nullptr;
  // Colour bitmap fonts come in fixed strikes. The first one is selected once here, and the glyph
  // code relies on it without choosing a size for the emoji face again.
  if (!FT_HAS_COLOR(faces->emoji) || faces->emoji->num_fixed_sizes < 1 ||
      FT_Select_Size(faces->emoji, 0) != 0) {
    if (error) *error = "not a colour bitmap emoji font: " + paths.emoji;
    return nullptr;
  }
  faces->emoji_strike_px = faces->emoji->available_sizes[0].height;
  return std::unique_ptr<FontLibrary>(new FontLibrary(std::move(faces)));
}

FontLibrary::FontLibrary(std::unique_ptr<Faces> faces) : faces_(std::move(faces)) {}
FontLibrary::~FontLibrary() = default;

LineMetrics FontLibrary::Metrics(int pixel_size, bool bold) {
  pixel_size = std::clamp(pixel_size, 1, 1024);
  const uint32_t key = static_cast<uint32_t>(pixel_size) << 1 | (bold ? 1u : 0u);
  if (auto it = metrics_.find(key); it != metrics_.end()) return it->second;
  FT_Face face = bold ? faces_->bold : faces_->regular;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
  LineMetrics m;
  // FreeType gives these in 1/64 pixel, so 832 means 13 px. Its descender is negative below the
  // baseline, hence the sign change.
  m.ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  m.descender = -static_cast<float>(face->size->metrics.descender) / 64.0f;
  m.lineHeight = static_cast<float>(face->size->metrics.height) / 64.0f;
  metrics_[key] = m;
  return m;
}

const Glyph& FontLibrary::GetGlyph(uint32_t codepoint, int pixel_size, bool bold,
                                   SpriteAtlas& atlas) {
  pixel_size = std::clamp(pixel_size, 1, 1024);
  // The atlas is not part of the key, so a library must be used with one atlas for its whole life:
  // a cached region means nothing in another.
  const uint64_t key = GlyphKey(codepoint, pixel_size, bold);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

  Glyph g;
  FT_Face face = bold ? faces_->bold : faces_->regular;
  FT_UInt index = FT_Get_Char_Index(face, codepoint);
  // The emoji face is asked only when the text face lacks the code point. If both lack it, index
  // stays 0 and the branch below draws the text face's missing-glyph box.
  const FT_UInt emoji_index = index ? 0 : FT_Get_Char_Index(faces_->emoji, codepoint);
  if (emoji_index) {
    // Colour emoji: one fixed strike scaled to the line's size, sitting on the baseline.
    if (FT_Load_Glyph(faces_->emoji, emoji_index, FT_LOAD_COLOR) == 0 &&
        faces_->emoji->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
      const int size = std::max(1, pixel_size);
      ResizeEmoji(faces_->emoji->glyph->bitmap, size, &scratch_);
      g.region = atlas.Allocate(size, size);
      atlas.Write(g.region, scratch_.data(), size * 4);
      g.colour = true;
      g.left = 0;
      // At 20 px the emoji reaches 17 px above the baseline and 3 px below it, and the pen moves
      // on by 22 px.
      g.top = static_cast<int>(std::lround(size * 0.85f));
      g.advance = static_cast<float>(size) * 1.1f;
    }
  } else {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size));
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
      const FT_GlyphSlot slot = face->glyph;
      const FT_Bitmap& bm = slot->bitmap;
      g.left = slot->bitmap_left;
      g.top = slot->bitmap_top;
      g.advance = static_cast<float>(slot->advance.x) / 64.0f;
      // A space has no bitmap, so it keeps its advance but gets no region.
      if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        scratch_.resize(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            uint8_t* d = &scratch_[(static_cast<size_t>(y) * w + x) * 4];
            // White with coverage as alpha lets the text colour be applied by multiplication when
            // the glyph is drawn.
            d[0] = d[1] = d[2] = 255;
            d[3] = bm.buffer[static_cast<ptrdiff_t>(y) * bm.pitch + x];
          }
        g.region = atlas.Allocate(w, h);
        atlas.Write(g.region, scratch_.data(), w * 4);
      }
    }
  }
  // Failed loads are cached too, as a blank glyph with no advance, so they are not tried again.
  // References to unordered_map elements survive rehashing, which lets TextLayout keep pointers to
  // glyphs while more are added.
  return glyphs_.emplace(key, g).first->second;
}

// Bypasses the glyph cache and the atlas: the pixels go straight to the caller's buffer, which is
// left untouched on failure.
bool FontLibrary::RenderEmoji(uint32_t codepoint, int size, std::vector<uint8_t>* rgba) {
  const FT_UInt index = FT_Get_Char_Index(faces_->emoji, codepoint);
  if (!index || FT_Load_Glyph(faces_->emoji, index, FT_LOAD_COLOR) != 0) return false;
  if (faces_->emoji->glyph->bitmap.pixel_mode != FT_PIXEL_MODE_BGRA) return false;
  ResizeEmoji(faces_->emoji->glyph->bitmap, size, rgba);
  return true;
}

}  // namespace render
