#pragma once
// Sprites made while the game runs (an advert's downloaded picture), by name. The renderer
// looks a sprite name up here when its atlas does not know it; `version` rises with every Set,
// so a replaced picture is uploaded again.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace engine {

struct RuntimeSprite {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, top row first
  uint64_t version = 0;
};

struct RuntimeSprites {
  std::map<std::string, RuntimeSprite> sprites;
  uint64_t version = 0;

  void Set(const std::string& name, int width, int height, std::vector<uint8_t> rgba) {
    RuntimeSprite& s = sprites[name];
    s.width = width;
    s.height = height;
    s.rgba = std::move(rgba);
    s.version = ++version;
  }
  const RuntimeSprite* Find(const std::string& name) const {
    auto it = sprites.find(name);
    return it == sprites.end() ? nullptr : &it->second;
  }
};

}  // namespace engine
