#pragma once
// How a surface looks. Plain data: the renderer keys its batches on it, so equal materials on
// equal meshes share a draw call.
#include <string>

#include "platform/engine/ui/graphic.h"

namespace engine {

struct Material {
  Color color = Color(1, 1, 1, 1);       // base colour; alpha < 1 blends when transparent
  std::string texture;                   // a texture by asset name, tinted by color; empty = none
  Color emission = Color(0, 0, 0, 0);    // added light (screens, lamps, muzzle flash), rgb
  bool transparent = false;              // drawn after opaque objects, back to front, blended
  bool unlit = false;                    // ignores lights and fog (sprites, sky, effects)
  bool castShadows = true;
  bool receiveShadows = true;

  bool operator==(const Material&) const = default;
};

}  // namespace engine
