/*
 * Computes a mesh's local axis-aligned box from its vertex positions; without vertices the box
 * shrinks to the origin.
 */
#include "platform/engine/render/mesh.h"

#include <glm/common.hpp>

namespace engine {

void Mesh::RecalculateBounds() {
  if (vertices.empty()) {
    boundsMin = boundsMax = Vector3(0);
    return;
  }
  boundsMin = boundsMax = vertices.front().position;
  for (const auto& v : vertices) {
    boundsMin = glm::min(boundsMin, v.position);
    boundsMax = glm::max(boundsMax, v.position);
  }
}

}  // namespace engine
