#pragma once
// A light of the scene. A directional light shines along its object's forward axis (+Z of the
// transform) and may cast shadows; point lights fall off to zero at their range.
#include "platform/engine/component.h"
#include "platform/engine/ui/graphic.h"

namespace engine {

class Light : public Component {
 public:
  enum class Type { Directional, Point };

  Type type = Type::Directional;
  Color color = Color(1, 1, 1, 1);
  float intensity = 1.0f;
  float range = 10.0f;   // point lights only, metres
  bool shadows = false;  // directional lights only; the quality level sets the map size
};

}  // namespace engine
