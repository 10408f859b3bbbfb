#pragma once
// Triangle meshes the scene shares between objects. A mesh is immutable once handed to a
// MeshRenderer; objects that show the same MeshHandle are drawn together (instanced).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/math.h"

namespace engine {

struct Vertex {
  Vector3 position{0};
  Vector3 normal{0, 1, 0};
  Vector2 uv{0};
};

struct Mesh {
  std::string name;                 // for logs and the debug overlay
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;    // triangles, counter-clockwise seen from outside
  Vector3 boundsMin{0}, boundsMax{0};  // local space

  // Sets the bounds from the vertices; builders call it once they are done.
  void RecalculateBounds();
};

using MeshHandle = std::shared_ptr<const Mesh>;

}  // namespace engine
