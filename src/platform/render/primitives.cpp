/*
 * Generates simple meshes as vertex and index lists and places them in a world. The flat shapes
 * are put together from Quad, while the round ones walk an angle and stitch neighbouring columns.
 * Each maker ends in Done, which computes the bounds and freezes the mesh behind a shared handle.
 * PlaceMesh then hangs such a handle on a new object.
 */
#include "platform/render/primitives.h"

#include <cmath>

#include "platform/engine/game_object.h"

#include <glm/gtc/constants.hpp>

namespace render {

using engine::Mesh;
using engine::Vector2;
using engine::Vector3;
using engine::Vertex;

namespace {

// Appends one parallelogram and can be called repeatedly on the same mesh, since its indices start
// at the current vertex count. A second quad has base 4 and so uses vertices 4 to 7.
void Quad(Mesh& m, Vector3 origin, Vector3 u, Vector3 v, Vector3 normal, float tiles) {
  const auto base = static_cast<uint32_t>(m.vertices.size());
  m.vertices.push_back({origin, normal, Vector2(0, 0)});
  m.vertices.push_back({origin + u, normal, Vector2(tiles, 0)});
  m.vertices.push_back({origin + u + v, normal, Vector2(tiles, tiles)});
  m.vertices.push_back({origin + v, normal, Vector2(0, tiles)});
  // u x v is the normal: counter-clockwise around it.
  m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// Bounds come before the mesh turns const; the scene renderer derives its culling sphere from
// them.
engine::MeshHandle Done(Mesh m) {
  m.RecalculateBounds();
  return std::make_shared<const Mesh>(std::move(m));
}

}  // namespace

engine::MeshHandle MakeBox() {
  Mesh m;
  m.name = "box";
  const float h = 0.5f;
  // u and v are chosen so that their cross product gives the normal: here -Z x +Y = +X.
  Quad(m, {h, -h, h}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0}, 1);     // +X
  Quad(m, {-h, -h, -h}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 1);   // -X
  Quad(m, {-h, h, h}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, 1);     // +Y
  Quad(m, {-h, -h, -h}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}, 1);   // -Y
  Quad(m, {-h, -h, h}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 1);     // +Z
  Quad(m, {h, -h, -h}, {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 1);   // -Z
  return Done(std::move(m));
}

engine::MeshHandle MakePlane(float tiles) {
  Mesh m;
  m.name = "plane";
  Quad(m, {-0.5f, 0, 0.5f}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}, tiles);
  return Done(std::move(m));
}

engine::MeshHandle MakeCylinder(int segments) {
  Mesh m;
  m.name = "cylinder";
  // Fewer than 3 segments would enclose no volume, and 0 would divide by zero below.
  segments = segments < 3 ? 3 : segments;
  const float r = 0.5f;
  // One column more than there are segments: the last repeats the first's position with u = 1
  // instead of 0, so the texture does not run backwards across the seam. 16 segments give 17
  // columns, 34 side vertices.
  for (int i = 0; i <= segments; ++i) {
    const float a = glm::two_pi<float>() * i / segments;
    const Vector3 n(std::sin(a), 0, std::cos(a));
    const float u = static_cast<float>(i) / segments;
    m.vertices.push_back({n * r + Vector3(0, -0.5f, 0), n, Vector2(u, 0)});
    m.vertices.push_back({n * r + Vector3(0, 0.5f, 0), n, Vector2(u, 1)});
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
    const uint32_t b = i * 2;
    // Angle grows from +Z towards +X: seen from outside that runs clockwise, so wind b, b+2, b+1.
    m.indices.insert(m.indices.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
  }
  // The caps need vertices of their own because their normals point along Y, not outwards as on
  // the side.
  for (int cap = 0; cap < 2; ++cap) {
    const float y = cap ? 0.5f : -0.5f;
    const Vector3 n(0, cap ? 1.0f : -1.0f, 0);
    const auto centre = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({Vector3(0, y, 0), n, Vector2(0.5f, 0.5f)});
    for (int i = 0; i <= segments; ++i) {
      const float a = glm::two_pi<float>() * i / segments;
      m.vertices.push_back({Vector3(std::sin(a) * r, y, std::cos(a) * r), n,
                            Vector2(0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a))});
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
      const uint32_t a = centre + 1 + i, b = a + 1;
      // Going from a to b turns from +Z towards +X, which is counter-clockwise seen from above;
      // the bottom cap is seen from below, so its order is reversed.
      if (cap)
        m.indices.insert(m.indices.end(), {centre, a, b});
      else
        m.indices.insert(m.indices.end(), {centre, b, a});
    }
  }
  return Done(std::move(m));
}

engine::MeshHandle MakeSphere(int segments, int rings) {
  Mesh m;
  m.name = "sphere";
  segments = segments < 3 ? 3 : segments;
  // Two rings are the least that put a row of vertices between the poles.
  rings = rings < 2 ? 2 : rings;
  for (int j = 0; j <= rings; ++j) {
    const float phi = glm::pi<float>() * j / rings;  // from the top
    for (int i = 0; i <= segments; ++i) {
      const float a = glm::two_pi<float>() * i / segments;
      const Vector3 n(std::sin(phi) * std::sin(a), std::cos(phi), std::sin(phi) * std::cos(a));
      m.vertices.push_back({n * 0.5f, n,
                            Vector2(static_cast<float>(i) / segments, 1.0f - static_cast<float>(j) / rings)});
    }
  }
  // Vertices per ring, seam column included. With 16 segments and 10 rings that is 17 x 11 = 187
  // vertices and 960 indices.
  const auto row = static_cast<uint32_t>(segments + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(rings); ++j)
    for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
      // b lies straight below a. In the first and last ring one triangle of each pair collapses to
      // no area, as a whole row shares the pole's position.
      const uint32_t a = j * row + i, b = a + row;
      m.indices.insert(m.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  return Done(std::move(m));
}

engine::MeshRenderer& PlaceMesh(engine::World& world, const engine::MeshHandle& mesh,
                                const engine::Vector3& position, const engine::Vector3& scale,
                                const engine::Color& color, engine::Transform* parent) {
  // A null mesh is accepted: the object is then called "mesh", and the scene renderer passes over
  // it until a mesh is assigned.
  auto object = world.Create(mesh ? mesh->name : "mesh", parent);
  object->transform().localPosition = position;
  object->transform().localScale = scale;
  auto& r = object->AddComponent<engine::MeshRenderer>();
  r.mesh = mesh;
  r.material.color = color;
  return r;
}

}  // namespace render
