// Navigation meshes built from a scene's static colliders: paths round walls, no path to an
// island, points on and off the mesh, and which colliders count as ground or walls.
#include <gtest/gtest.h>

#include <cmath>

#include "support/app_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/nav/nav_geometry.h"
#include "platform/physics/physics.h"

namespace {

using engine::Vector3;

class NavMeshTest : public testing_support::AppFixture {
 protected:
  engine::GameObject& Box(const std::string& name, Vector3 center, Vector3 size, int layer = 0) {
    engine::GameObject& box = *Create(name);
    box.transform().localPosition = center;
    box.SetLayer(layer);
    box.AddComponent<engine::BoxCollider>().size = size;
    return box;
  }
  // A 20 x 20 m floor, top at y = 0, centred on the origin.
  void Floor() { Box("Floor", Vector3(0, -0.5f, 0), Vector3(20, 1, 20)); }
  // A wall across the floor at z = 0 from x = -6 to 6.
  void Wall() { Box("Wall", Vector3(0, 1.5f, 0), Vector3(12, 3, 0.4f)); }
  std::shared_ptr<nav::NavMesh> Build() {
    auto mesh = nav::BuildForScene(app());
    EXPECT_TRUE(mesh);
    return mesh;
  }
};

float Length(const std::vector<Vector3>& path) {
  float total = 0;
  for (size_t i = 1; i < path.size(); ++i) total += glm::length(path[i] - path[i - 1]);
  return total;
}

// Whether the segment crosses the plane z = 0 within |x| < half_width.
bool CrossesWall(const Vector3& a, const Vector3& b, float half_width) {
  if ((a.z < 0) == (b.z < 0)) return false;
  const float t = a.z / (a.z - b.z);
  return std::abs(a.x + (b.x - a.x) * t) < half_width;
}

TEST_F(NavMeshTest, PathGoesRoundAWall) {
  Floor();
  Wall();
  auto mesh = Build();
  ASSERT_TRUE(mesh);
  const Vector3 start(1, 0, -5), end(-1, 0, 5);
  auto path = mesh->FindPath(start, end);
  ASSERT_TRUE(path);
  ASSERT_GE(path->size(), 3u);
  EXPECT_LT(glm::length(path->front() - start), 0.3f);
  EXPECT_LT(glm::length(path->back() - end), 0.3f);
  for (size_t i = 1; i < path->size(); ++i)
    EXPECT_FALSE(CrossesWall((*path)[i - 1], (*path)[i], 6.0f + 0.3f)) << "segment " << i;
  // Round the end of the wall (x = 6 plus the agent's radius) and back: well over the 10 m
  // straight line.
  EXPECT_GT(Length(*path), 2 * std::hypot(6.0f, 5.0f) - 0.5f);
  EXPECT_TRUE(Logged("nav: "));
}

TEST_F(NavMeshTest, OpenFloorPathIsStraight) {
  Floor();
  auto mesh = Build();
  ASSERT_TRUE(mesh);
  auto path = mesh->FindPath(Vector3(1, 0, -5), Vector3(-1, 0, 5));
  ASSERT_TRUE(path);
  EXPECT_EQ(path->size(), 2u);
}

TEST_F(NavMeshTest, NoPathToAnIsland) {
  Floor();
  Box("Island", Vector3(40, -0.5f, 0), Vector3(6, 1, 6));
  auto mesh = Build();
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(mesh->IsOnMesh(Vector3(40, 0, 0)));
  EXPECT_FALSE(mesh->FindPath(Vector3(0, 0, 0), Vector3(40, 0, 0)));
  EXPECT_TRUE(mesh->FindPath(Vector3(39, 0, -1), Vector3(41, 0, 1)));
}

struct PointCase {
  const char* name;
  Vector3 point;
  bool on;
};

TEST_F(NavMeshTest, PointsOnAndOffTheMesh) {
  Floor();
  Wall();
  auto mesh = Build();
  ASSERT_TRUE(mesh);
  const PointCase cases[] = {
      {"open floor", Vector3(3, 0, 4), true},
      {"a little above the floor", Vector3(3, 0.3f, 4), true},
      {"inside the wall", Vector3(0, 0, 0), false},
      {"on top of the wall", Vector3(0, 3, 0), false},  // 0.4 m wide: too narrow to stand
      {"beside the floor", Vector3(13, 0, 0), false},
      {"high above the floor", Vector3(3, 4, 4), false},
      {"just past the walkable edge", Vector3(9.6f, 0, 0), true},  // the mesh stops near 9.4
  };
  for (const PointCase& c : cases) EXPECT_EQ(mesh->IsOnMesh(c.point), c.on) << c.name;
  auto nearest = mesh->NearestPoint(Vector3(0, 0, 0.1f));
  ASSERT_TRUE(nearest);
  EXPECT_GT(std::abs(nearest->z), 0.2f + 0.3f);  // off the wall by the agent's radius
  EXPECT_FALSE(mesh->NearestPoint(Vector3(60, 0, 0)));
}

struct BlockCase {
  const char* name;
  bool blocks;
};

// What stands in the middle of the floor: only a static solid box on a gathered layer is an
// obstacle to walk round.
TEST(NavGatherTest, OnlyStaticSolidBoxesOnGatheredLayersAreWalls) {
  const BlockCase cases[] = {{"static", true},    {"trigger", false}, {"body", false},
                             {"layer 5", false},  {"disabled", false}};
  for (const BlockCase& c : cases) {
    engine::App app;
    engine::App::Scope scope(app);
    auto box = [&](Vector3 center, Vector3 size, int layer) -> engine::GameObject& {
      engine::GameObject& o = *app.Objects().Create("Box");
      o.transform().localPosition = center;
      o.SetLayer(layer);
      o.AddComponent<engine::BoxCollider>().size = size;
      return o;
    };
    box(Vector3(0, -0.5f, 0), Vector3(20, 1, 20), 0);
    const std::string name = c.name;
    engine::GameObject& wall =
        box(Vector3(0, 1.5f, 0), Vector3(12, 3, 0.4f), name == "layer 5" ? 5 : 0);
    if (name == "trigger") wall.GetComponent<engine::BoxCollider>()->isTrigger = true;
    if (name == "body") wall.AddComponent<engine::Rigidbody>();
    if (name == "disabled") wall.GetComponent<engine::BoxCollider>()->SetEnabled(false);
    nav::GatherSettings gather;
    gather.colliderLayers = ~(1 << 5);
    auto mesh = nav::BuildForScene(app, gather);
    ASSERT_TRUE(mesh) << c.name;
    auto path = mesh->FindPath(Vector3(1, 0, -5), Vector3(-1, 0, 5));
    ASSERT_TRUE(path) << c.name;
    EXPECT_EQ(path->size() > 2, c.blocks) << c.name;
  }
}

TEST_F(NavMeshTest, ShownMeshesOnMeshLayersAreGround) {
  // A floor that is only a shown quad (no collider) on layer 3.
  auto quad = std::make_shared<engine::Mesh>();
  quad->vertices = {
      {Vector3(-5, 0, -5)}, {Vector3(5, 0, -5)}, {Vector3(5, 0, 5)}, {Vector3(-5, 0, 5)}};
  quad->indices = {0, 2, 1, 0, 3, 2};  // counter-clockwise seen from above
  engine::GameObject& floor = *Create("Quad");
  floor.SetLayer(3);
  floor.AddComponent<engine::MeshRenderer>().mesh = quad;
  nav::GatherSettings gather;
  gather.meshLayers = 1 << 3;
  auto mesh = nav::BuildForScene(app(), gather);
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(mesh->IsOnMesh(Vector3(0, 0, 0)));
  gather.meshLayers = 1 << 4;
  EXPECT_FALSE(nav::BuildForScene(app(), gather));
  EXPECT_TRUE(Logged("no navigation mesh"));
}

}  // namespace
