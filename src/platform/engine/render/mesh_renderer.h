#pragma once
// Shows a mesh at its object's transform. Drawn when the component is enabled and its object is
// active in the hierarchy, within the camera's cull distance of the object's layer.
#include "platform/engine/component.h"
#include "platform/engine/render/material.h"
#include "platform/engine/render/mesh.h"

namespace engine {

class MeshRenderer : public Component {
 public:
  MeshHandle mesh;
  Material material;
};

}  // namespace engine
