#pragma once
#include <array>

#include "platform/engine/component.h"

namespace engine {

class Camera : public Component {
 public:
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  // Per layer: objects of that layer farther than this are not drawn; 0 = use farClipPlane.
  std::array<float, 32> layerCullDistances{};
  int depth = 0;

  // The enabled camera tagged "MainCamera" in the App running now, or null.
  static Camera* Main();
  // Effective draw distance of a layer.
  float CullDistance(int layer) const {
    float d = layer >= 0 && layer < 32 ? layerCullDistances[layer] : 0.0f;
    return d > 0 ? d : farClipPlane;
  }
};

}  // namespace engine
