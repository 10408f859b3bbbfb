#pragma once
// Procedural meshes: primitives, surfaces of revolution and extrusions, gathered into models
// whose parts share one mesh per material. Everything is in metres; +Y is up.
//
//   MeshBuilder vase = Lathe({{0, 0}, {0.12f, 0}, {0.2f, 0.3f}, {0.07f, 0.6f}, {0, 0.6f}}, 24);
//   ModelBuilder b;
//   b.Add(vase, Paint(engine::Color(0.2f, 0.4f, 0.8f, 1)));
//   b.Add(Box({0.1f, 0.02f, 0.1f}), Paint(gold), Place({0, 0.61f, 0}));
//   Model model = b.Build("Vase");
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/render/material.h"
#include "platform/engine/render/mesh.h"

namespace scenes::content {

using engine::Vector2;
using engine::Vector3;

// Where a piece goes inside what it is added to.
struct Placement {
  Vector3 position{0.0f};
  engine::Quaternion rotation = engine::IdentityRotation();
  Vector3 scale{1.0f};
};
inline Placement Place(Vector3 position, Vector3 euler = Vector3(0), Vector3 scale = Vector3(1)) {
  return Placement{position, engine::Euler(euler.x, euler.y, euler.z), scale};
}

// Triangles being put together; counter-clockwise seen from outside, as engine::Mesh wants.
struct MeshBuilder {
  std::vector<engine::Vertex> vertices;
  std::vector<uint32_t> indices;

  void Append(const MeshBuilder& other, const Placement& at = {});
  size_t TriangleCount() const { return indices.size() / 3; }
  engine::MeshHandle Build(const std::string& name) const;
};

// A box centred on the origin.
MeshBuilder Box(const Vector3& size);
// A box standing on y = 0, centred in x and z.
MeshBuilder Block(const Vector3& size);
// Closed cylinder standing on y = 0.
MeshBuilder Cylinder(float radius, float height, int segments = 16);
// A cone (or frustum when `topRadius` > 0) standing on y = 0.
MeshBuilder Cone(float radius, float topRadius, float height, int segments = 16);
MeshBuilder Sphere(float radius, int segments = 16, int rings = 10);  // centred
// Capsule standing on y = 0, `height` from bottom to top (at least 2 * radius).
MeshBuilder Capsule(float radius, float height, int segments = 12, int rings = 4);
// Surface of revolution about Y of a profile of (radius, height) points, in order. Profile points
// at radius 0 close the surface; corners sharper than about 35 degrees stay sharp.
MeshBuilder Lathe(const std::vector<Vector2>& profile, int segments = 24);
// A flat outline (x, y; counter-clockwise, simple polygon) extruded along Z, centred on z = 0.
MeshBuilder Extrude(const std::vector<Vector2>& outline, float depth);

// A look: just a colour, or a glowing one.
engine::Material Paint(const engine::Color& color);
engine::Material Glow(const engine::Color& color, float strength = 1.0f);

struct ModelPart {
  engine::MeshHandle mesh;
  engine::Material material;
};

// What one object shows: one mesh per material.
struct Model {
  std::string name;
  std::vector<ModelPart> parts;
  Vector3 boundsMin{0.0f}, boundsMax{0.0f};
  size_t VertexCount() const;
};

// Gathers pieces by material and merges those of the same material into one mesh.
class ModelBuilder {
 public:
  void Add(const MeshBuilder& mesh, const engine::Material& material, const Placement& at = {});
  // Every part of `model`, each with its own material.
  void Add(const Model& model, const Placement& at = {});
  bool Empty() const { return groups_.empty(); }
  Model Build(const std::string& name) const;

 private:
  struct Group {
    engine::Material material;
    MeshBuilder mesh;
  };
  std::vector<Group> groups_;
};

}  // namespace scenes::content
