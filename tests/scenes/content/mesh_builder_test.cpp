// Primitives close up with outward normals and counter-clockwise triangles, at their stated size.
#include "scenes/content/mesh_builder.h"

#include <functional>

#include <gtest/gtest.h>

namespace scenes::content {
namespace {

// Measures generated geometry rather than comparing it with stored meshes. Volume and
// WindingAgainstNormals work on the raw triangles of a MeshBuilder, while the bounds come from the
// mesh that Build returns. The first test runs a table of shapes through all of these, and the
// later ones look at normals, at placement with a mirror, and at how ModelBuilder groups pieces by
// material.
struct Shape {
  const char* name;
  std::function<MeshBuilder()> make;
  Vector3 min, max;
};

// A closed surface encloses a positive volume (divergence theorem), and every triangle's winding
// agrees with its vertices' normals.
float Volume(const MeshBuilder& m) {
  // Adds the signed volumes of the tetrahedra between the origin and each triangle. The corners
  // (1,0,0), (0,1,0), (0,0,1) give 1/6; the reverse order gives -1/6. Parts outside the shape
  // cancel, so the origin need not lie inside, and an inside-out surface comes out negative.
  float v = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vector3 a = m.vertices[m.indices[i]].position, b = m.vertices[m.indices[i + 1]].position,
                  c = m.vertices[m.indices[i + 2]].position;
    v += glm::dot(a, glm::cross(b, c)) / 6.0f;
  }
  return v;
}

int WindingAgainstNormals(const MeshBuilder& m) {
  int bad = 0;
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const engine::Vertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]],
                         &c = m.vertices[m.indices[i + 2]];
    const Vector3 face = glm::cross(b.position - a.position, c.position - a.position);
    // A triangle without area has no facing; its zero product would otherwise be counted as bad
    // below.
    if (glm::length(face) < 1e-9f) continue;
    if (glm::dot(face, a.normal + b.normal + c.normal) <= 0) ++bad;
  }
  return bad;
}

TEST(MeshBuilder, PrimitivesAreClosedOutwardAndOfTheirSize) {
  constexpr float kPi = 3.14159265f;
  const std::vector<Shape> shapes = {
      {"box", [] { return Box(Vector3(2, 1, 4)); }, Vector3(-1, -0.5f, -2), Vector3(1, 0.5f, 2)},
      {"block", [] { return Block(Vector3(2, 1, 4)); }, Vector3(-1, 0, -2), Vector3(1, 1, 2)},
      {"cylinder", [] { return Cylinder(0.5f, 2, 32); }, Vector3(-0.5f, 0, -0.5f),
       Vector3(0.5f, 2, 0.5f)},
      {"sphere", [] { return Sphere(1, 32, 16); }, Vector3(-1), Vector3(1)},
      {"capsule", [] { return Capsule(0.5f, 3, 24, 8); }, Vector3(-0.5f, 0, -0.5f),
       Vector3(0.5f, 3, 0.5f)},
      {"extrusion", [] { return Extrude({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.5f); },
       Vector3(0, 0, -0.25f), Vector3(2, 2, 0.25f)},
  };
  // In the order of the shapes above. The capsule is a cylinder of height 2 plus a whole sphere of
  // radius 0.5, and the L-shaped outline has area 3 at a depth of 0.5.
  const float volumes[] = {8, 8, kPi * 0.25f * 2, 4.0f / 3 * kPi,
                           kPi * 0.25f * 2 + 4.0f / 3 * kPi * 0.125f, 3 * 0.5f};
  for (size_t i = 0; i < shapes.size(); ++i) {
    SCOPED_TRACE(shapes[i].name);
    const MeshBuilder m = shapes[i].make();
    const engine::MeshHandle mesh = m.Build(shapes[i].name);
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(mesh->boundsMin[a], shapes[i].min[a], 1e-4f);
      EXPECT_NEAR(mesh->boundsMax[a], shapes[i].max[a], 1e-4f);
    }
    // Flat facets cut inside the true curve: a 32-sided cylinder holds about 0.6% less than a
    // round one.
    EXPECT_NEAR(Volume(m), volumes[i], volumes[i] * 0.03f);
    EXPECT_EQ(WindingAgainstNormals(m), 0);
    for (uint32_t index : m.indices) ASSERT_LT(index, m.vertices.size());
  }
}

TEST(MeshBuilder, LatheKeepsSharpCornersSharpAndSmoothCurvesSmooth) {
  // A cylinder's rim: the side's normals are horizontal, the cap's vertical, none in between.
  for (const engine::Vertex& v : Cylinder(1, 1, 12).vertices)
    EXPECT_TRUE(std::abs(v.normal.y) < 1e-5f || std::abs(std::abs(v.normal.y) - 1) < 1e-5f);
  // A sphere's normals are its positions' directions.
  for (const engine::Vertex& v : Sphere(2, 16, 12).vertices) {
    if (glm::length(v.position) > 0.5f) {
      // 0.97 allows about 14 degrees between normal and direction.
      EXPECT_GT(glm::dot(v.normal, glm::normalize(v.position)), 0.97f);
    }
  }
}

TEST(MeshBuilder, PlacementMovesTurnsAndMirrorsWithoutTurningTheSurfaceInsideOut) {
  MeshBuilder m;
  m.Append(Block(Vector3(1, 2, 1)), Place(Vector3(5, 0, 0), Vector3(0, 0, 90)));
  const engine::MeshHandle mesh = m.Build("turned");
  // The quarter turn about Z sends the block's top from y = 2 to x = -2, and the move by 5 puts it
  // at 3. Its width of 1 becomes the height, from -0.5 to 0.5.
  EXPECT_NEAR(mesh->boundsMin.x, 3, 1e-4f);  // lying on its side, pointing -X
  EXPECT_NEAR(mesh->boundsMax.y, 0.5f, 1e-4f);
  MeshBuilder mirrored;
  // A scale of -1 on one axis reverses every triangle, so unless Append turns the winding back the
  // volume is negative.
  mirrored.Append(Sphere(1, 12, 8), Place(Vector3(0), Vector3(0), Vector3(-1, 1, 1)));
  EXPECT_GT(Volume(mirrored), 0);
  EXPECT_EQ(WindingAgainstNormals(mirrored), 0);
}

TEST(ModelBuilder, MergesPiecesOfOneMaterialIntoOnePart) {
  ModelBuilder b;
  const engine::Material red = Paint(engine::Color(1, 0, 0, 1));
  b.Add(Box(Vector3(1)), red);
  b.Add(Box(Vector3(1)), Paint(engine::Color(0, 0, 1, 1)), Place(Vector3(0, 2, 0)));
  b.Add(Box(Vector3(1)), red, Place(Vector3(3, 0, 0)));
  const Model model = b.Build("two colours");
  ASSERT_EQ(model.parts.size(), 2u);
  EXPECT_EQ(model.parts[0].material, red);
  // A box has 24 vertices, four for each face so that edges stay sharp; the two red boxes share
  // this part although a blue one was added between them.
  EXPECT_EQ(model.parts[0].mesh->vertices.size(), 48u);
  EXPECT_EQ(model.parts[1].mesh->vertices.size(), 24u);
  EXPECT_NEAR(model.boundsMax.x, 3.5f, 1e-5f);
  EXPECT_NEAR(model.boundsMax.y, 2.5f, 1e-5f);
}

}  // namespace
}  // namespace scenes::content
