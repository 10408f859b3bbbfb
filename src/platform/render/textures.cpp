/*
 * Hands out GL textures by name, making each on first request from a code-made pattern or a PNG
 * and caching its id. Get checks the cache, Load fills an Image, and Upload turns that into a
 * texture. A single white texture stands in for failures and may be stored under many names, so
 * code that deletes textures has to leave it out. Everything that uploads or deletes, the
 * destructor included, needs the GL context current.
 */
#include "platform/render/textures.h"

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "platform/engine/content_dir.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC  // private to this file: other parts may carry their own copy
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace render {

namespace {

// A repeatable value noise in [0, 1] (no random generator: textures look the same every run).
float Hash(int x, int y) {
  // Unsigned arithmetic wraps on overflow, which the mixing relies on; signed overflow would be
  // undefined. The low 16 bits are then scaled so that both 0 and 1 can occur.
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xffff) / 65535.0f;
}

float Noise(float x, float y, int period) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const float fx = x - xi, fy = y - yi;
  // Lattice points wrap at the period, so a pattern spanning whole periods meets itself at the
  // edges. The second modulo handles negative indices: -1 with period 8 becomes 7.
  auto at = [&](int i, int j) { return Hash(((i % period) + period) % period, ((j % period) + period) % period); };
  // Smoothstep weights flatten the slope at lattice points, hiding the grid: 0.25 becomes about
  // 0.156, while 0.5 stays 0.5.
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * sx;
  const float b = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * sx;
  return a + (b - a) * sy;
}

struct Rgb {
  float r, g, b;
};

Rgb Mix(Rgb a, Rgb b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Greyish-to-white patterns: the material colour tints them.
Rgb Texel(const std::string& name, int x, int y, int size) {
  const float u = static_cast<float>(x) / size, v = static_cast<float>(y) / size;
  if (name == "checker") {
    // Eight squares each way: at size 128 they are 16 texels wide, so texel (20, 5) is in square
    // (1, 0), an odd sum, and comes out grey.
    const bool on = ((x * 8 / size) + (y * 8 / size)) % 2 == 0;
    return on ? Rgb{1, 1, 1} : Rgb{0.55f, 0.55f, 0.55f};
  }
  if (name == "wood") {
    // Planks along u; rings bent by noise, a dark seam between planks.
    const float plank = std::floor(v * 4);
    const float ring =
        std::sin((u * 6 + Noise(u * 8, v * 4 + plank * 3, 8) * 2.5f + plank) * 12.0f);
    const float grain = 0.85f + 0.15f * ring;
    // The first 4% of each plank is darkened. At size 128 a plank is 32 rows, so the seam takes
    // two of them.
    const float seam = std::fmod(v * 4, 1.0f) < 0.04f ? 0.6f : 1.0f;
    return {(0.55f + 0.35f * grain) * seam, (0.42f + 0.28f * grain) * seam,
            (0.30f + 0.18f * grain) * seam};
  }
  if (name == "tiles") {
    const int cells = 4, cell = size / cells;
    const bool grout = x % cell < 2 || y % cell < 2;
    const float shade = 0.9f + 0.1f * Hash(x / cell, y / cell);
    return grout ? Rgb{0.55f, 0.55f, 0.55f} : Rgb{shade, shade, shade};
  }
  if (name == "grass") {
    // The weights add up to 1, so n stays within [0, 1] as a blend factor: broad patches, finer
    // ones, then per-texel speckle.
    const float n = 0.5f * Noise(u * 16, v * 16, 16) + 0.3f * Noise(u * 48, v * 48, 48) +
                    0.2f * Hash(x, y);
    return Mix({0.55f, 0.75f, 0.45f}, {0.95f, 1.0f, 0.85f}, n);
  }
  if (name == "bricks") {
    const int rows = 8, row_h = size / rows, brick_w = size / 4;
    const int row = y / row_h;
    // Odd rows shift by half a brick, 16 texels at size 128, so that vertical joints do not line
    // up from row to row.
    const int bx = x + (row % 2) * brick_w / 2;
    const bool mortar = y % row_h < 2 || bx % brick_w < 2;
    const float shade = 0.8f + 0.2f * Hash(bx / brick_w, row);
    return mortar ? Rgb{0.9f, 0.9f, 0.88f} : Rgb{shade, shade * 0.9f, shade * 0.85f};
  }
  // "white" has no branch of its own and ends here.
  return {1, 1, 1};
}

}  // namespace

Image MakeProceduralImage(const std::string& name, int size) {
  static const char* const kNames[] = {"checker", "wood", "tiles", "grass", "bricks", "white"};
  // The empty image has width 0, which Load reads as "not a procedural name" before it turns to
  // files. A new pattern needs an entry in kNames as well as a branch in Texel.
  if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames) || size <= 0)
    return {};
  Image image{size, size, std::vector<uint8_t>(static_cast<size_t>(size) * size * 4)};
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const Rgb c = Texel(name, x, y, size);
      uint8_t* p = &image.rgba[(static_cast<size_t>(y) * size + x) * 4];
      // Adding 0.5 rounds to the nearest byte instead of truncating.
      p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255 + 0.5f);
      p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255 + 0.5f);
      p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255 + 0.5f);
      p[3] = 255;
    }
  return image;
}

std::filesystem::path TextureRegistry::DefaultAssetsDir() {
  return engine::ContentDir();
}

TextureRegistry::TextureRegistry(std::filesystem::path assets_dir)
    : assets_dir_(std::move(assets_dir)) {}

TextureRegistry::~TextureRegistry() {
  // Failed names share the white texture's id, so it is skipped here and deleted once afterwards.
  for (auto& [name, texture] : textures_)
    if (texture != white_) glDeleteTextures(1, &texture);
  if (white_) glDeleteTextures(1, &white_);
}

uint32_t TextureRegistry::White() {
  // Made on demand because the constructor makes no GL calls.
  if (!white_) white_ = Upload(Image{1, 1, {255, 255, 255, 255}});
  return white_;
}

uint32_t TextureRegistry::Upload(const Image& image) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows go up in image order, so the top row lies at texture coordinate v = 0.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, image.rgba.data());
  // The minifying filter below reads mip levels; without them the texture would be incomplete and
  // could not be sampled properly.
  glGenerateMipmap(GL_TEXTURE_2D);
  // Nearest mip level: trilinear costs the software rasteriser twice the taps for little gain.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void TextureRegistry::Register(const std::string& name, const Image& image) {
  auto found = textures_.find(name);
  // The old id dies here, so anyone who kept it must call Get again. An empty image maps the name
  // to white.
  if (found != textures_.end() && found->second != white_) glDeleteTextures(1, &found->second);
  textures_[name] = image.width > 0 ? Upload(image) : White();
}

bool TextureRegistry::Load(const std::string& name, Image* image, std::string* error) const {
  *image = MakeProceduralImage(name);
  // Procedural names win, so a PNG called "grass" in the textures folder is never reached through
  // that name.
  if (image->width > 0) return true;
  // Names come from content: keep them inside the assets folder.
  const std::filesystem::path relative =
      name.size() > 4 && name.ends_with(".png") ? std::filesystem::path(name)
                                                : std::filesystem::path("textures") / (name + ".png");
  // Joining an absolute path with operator/ discards the left side, so a name such as "/a" turns
  // into "/a.png". The is_absolute test rejects that case, and the other test rejects any ".."
  // component.
  for (const auto& part : relative)
    if (part == ".." || relative.is_absolute()) {
      *error = fmt::format("texture '{}' names a file outside the assets folder", name);
      return false;
    }
  const std::filesystem::path file = assets_dir_ / relative;
  int w = 0, h = 0, channels = 0;
  // Asking for 4 channels makes the decoder expand grey or RGB files to RGBA, so the copy below
  // can count on w * h * 4 bytes whatever the file holds.
  stbi_uc* data = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
  if (!data) {
    *error = fmt::format("texture '{}': cannot load {} ({})", name, file.string(),
                         stbi_failure_reason() ? stbi_failure_reason() : "unknown");
    return false;
  }
  image->width = w;
  image->height = h;
  image->rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  return true;
}

uint32_t TextureRegistry::Get(const std::string& name, const Report& report) {
  if (name.empty()) return White();
  if (auto found = textures_.find(name); found != textures_.end()) return found->second;
  Image image;
  std::string error;
  if (!Load(name, &image, &error)) {
    if (report) report(error);
    // Storing white under the failed name makes later calls hit the cache, so the problem is
    // reported once and the file is not tried again. Register can still replace the entry.
    return textures_[name] = White();
  }
  return textures_[name] = Upload(image);
}

}  // namespace render
