#pragma once
// Textures by name: procedural ones made in code ("checker", "wood", "tiles", "grass", "bricks",
// "white") and PNG files under the assets folder ("textures/<name>.png", or a name ending in
// ".png" relative to the folder). Each is made on first use and kept; a name that cannot be
// loaded is logged once and drawn white.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace render {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top row first
};

// The procedural image of that name, or an empty one.
Image MakeProceduralImage(const std::string& name, int size = 128);

class TextureRegistry {
 public:
  // engine::ContentDir(): $PROPHUNT_ASSETS, the installed folder or the source tree's.
  static std::filesystem::path DefaultAssetsDir();

  explicit TextureRegistry(std::filesystem::path assets_dir = DefaultAssetsDir());
  ~TextureRegistry();
  TextureRegistry(const TextureRegistry&) = delete;
  TextureRegistry& operator=(const TextureRegistry&) = delete;

  // Where a problem is reported (once per name).
  using Report = std::function<void(const std::string& message)>;
  // The GL texture of a name (made on first use, white when it cannot be had). Needs the GL
  // context the registry's textures live in.
  uint32_t Get(const std::string& name, const Report& report);
  uint32_t White();
  // Adds or replaces a texture made in code.
  void Register(const std::string& name, const Image& image);

 private:
  uint32_t Upload(const Image& image);
  bool Load(const std::string& name, Image* image, std::string* error) const;

  std::filesystem::path assets_dir_;
  std::unordered_map<std::string, uint32_t> textures_;
  uint32_t white_ = 0;
};

}  // namespace render
