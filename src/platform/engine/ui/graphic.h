#pragma once
// Base of what a canvas draws (Image, Text): a tint and whether it takes pointer hits.
#include <glm/vec4.hpp>

#include "platform/engine/component.h"

namespace engine {

using Color = glm::vec4;  // r, g, b, a in 0..1

class Graphic : public Component {
 public:
  Color color = Color(1, 1, 1, 1);
  bool raycastTarget = true;

  // Colour alpha times the alpha of the canvas groups above; what the renderer shows.
  float EffectiveAlpha() const;
};

}  // namespace engine
