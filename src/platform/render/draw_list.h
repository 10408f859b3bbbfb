#pragma once
// The CPU half of a frame: what each camera sees and how it is grouped into instanced draws.
// Equal meshes with equal looks share a batch; colour and emission travel per instance.
#include <array>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace render {

enum DrawFlags : uint8_t {
  kUnlit = 1,
  kTransparent = 2,
  kCastShadows = 4,
  kReceiveShadows = 8,
};

// One MeshRenderer this frame, in world space.
struct DrawItem {
  int mesh = 0;           // the renderer's slot of the mesh's GPU buffers
  uint32_t texture = 0;   // GL texture name
  uint8_t flags = 0;
  int layer = 0;
  int triangles = 0;
  glm::mat4 model{1};
  glm::vec4 color{1};
  glm::vec4 emission{0};
  glm::vec3 center{0};    // of the world bounds' sphere
  float radius = 0;
};

// What the vertex shader reads per instance (locations 3..8).
struct Instance {
  glm::mat4 model;
  glm::vec4 color;
  glm::vec4 emission;
};

struct Batch {
  int mesh = 0;
  uint32_t texture = 0;
  uint8_t flags = 0;
  int first = 0;  // into the instance list
  int count = 0;
  int triangles = 0;  // per instance
  float nearest = 0;  // metres from the camera to its nearest instance
};

// Planes of a view-projection (OpenGL clip space), normals pointing inwards.
struct Frustum {
  std::array<glm::vec4, 6> planes{};
  static Frustum From(const glm::mat4& view_projection);
  bool Sees(const glm::vec3& center, float radius) const;
};

struct CameraView {
  glm::vec3 position{0};
  Frustum frustum;
  std::array<float, 32> cullDistance{};  // per layer, metres
};

// Scratch kept between frames so that a steady frame allocates nothing.
struct BatchScratch {
  std::vector<uint32_t> order;
  std::vector<float> distance;
};

// Appends the items the camera sees: opaque ones grouped by mesh, texture and flags, nearest
// first within a batch and batches by their nearest instance (the software rasteriser then skips
// hidden fragments early); transparent ones farthest first, neighbours with equal keys merged.
// Instances go to `instances`.
void BuildCameraBatches(const std::vector<DrawItem>& items, const CameraView& view,
                        BatchScratch& scratch, std::vector<Instance>& instances,
                        std::vector<Batch>& opaque, std::vector<Batch>& transparent);

// Appends shadow casters inside the light's frustum, grouped by mesh only.
void BuildShadowBatches(const std::vector<DrawItem>& items, const Frustum& light,
                        BatchScratch& scratch, std::vector<Instance>& instances,
                        std::vector<Batch>& casters);

}  // namespace render
