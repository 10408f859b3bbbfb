#pragma once
// The CPU half of a frame: what each camera sees and how it is grouped into instanced draws.
// Equal meshes with equal looks share a batch; colour and emission travel per instance.
#include <array>
#include <cstdint>
#include <unordered_map>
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
  const void* key = nullptr;  // the same thing frame after frame (its MeshRenderer)
  int mesh = 0;           // the renderer's slot of the mesh's GPU buffers
  uint32_t meshSerial = 0;  // which upload of a mesh the slot holds; a new mesh, a new serial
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
  // Whether the sphere, swept `length` metres along `direction`, enters the frustum.
  bool SeesSwept(const glm::vec3& center, float radius, const glm::vec3& direction,
                 float length) const;
};

// Where shadows can be seen: the cameras' frustums, and the light's way and reach. A caster
// whose bounds, swept along the light that far, enter none of them shades nothing on screen.
struct ShadowReceivers {
  std::vector<Frustum> views;
  glm::vec3 direction{0, -1, 0};  // the way the light travels, unit length
  float reach = 0;                // metres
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

// Which shadow casters a list takes.
struct CasterFilter {
  const ShadowReceivers* receivers = nullptr;  // null: every caster in the light's frustum
  const std::vector<uint8_t>* still = nullptr;  // per item: with it, only those equal to wantStill
  bool wantStill = false;
};

// Appends the shadow casters inside the light's frustum that `filter` takes, grouped by mesh.
void BuildShadowBatches(const std::vector<DrawItem>& items, const Frustum& light,
                        const CasterFilter& filter, BatchScratch& scratch,
                        std::vector<Instance>& instances, std::vector<Batch>& casters);

// Sorts shadow casters into still ones, whose shadows are drawn once into a map kept between
// frames, and the rest, drawn every frame. A caster that has not changed for kStillFrames joins
// the set; one of the set that moves, changes its mesh or flags, or is gone leaves it. Either
// makes the kept map stale.
class StillCasters {
 public:
  static constexpr int kStillFrames = 30;

  // Once per frame with the frame's items. True when the set must be made again and the kept
  // map drawn again (then call Rebuild).
  bool Track(const std::vector<DrawItem>& items);
  // Makes the set anew from the last Track's items: every caster still long enough.
  void Rebuild(const std::vector<DrawItem>& items);
  // Per item of the last Track: 1 if it is in the set.
  const std::vector<uint8_t>& Still() const { return still_; }
  int Count() const { return count_; }

 private:
  struct Track_ {
    int mesh = -1;
    uint32_t meshSerial = 0;
    uint8_t flags = 0;
    glm::mat4 model{0};
    uint32_t seen = 0;   // the frame it was last tracked
    int unchanged = 0;   // frames
    bool still = false;  // in the set
  };
  std::unordered_map<const void*, Track_> tracks_;
  std::vector<uint8_t> still_;
  uint32_t frame_ = 0;
  int count_ = 0;
};

}  // namespace render
