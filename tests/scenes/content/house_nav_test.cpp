// The furnished house as the neighbour walks it: its navigation mesh reaches every doorway and
// the yard, and a path joins any two of them.
#include <gtest/gtest.h>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/nav/nav_geometry.h"
#include "platform/physics/physics.h"
#include "scenes/content/house.h"

namespace scenes::content {
namespace {

TEST(HouseNavigation, EveryDoorwayIsOnTheMeshAndJoinedToTheOthers) {
  engine::App app;
  engine::App::Scope scope(app);
  auto ground = app.Objects().Create("Ground");
  ground->transform().localPosition = Vector3(0, -0.5f, 0);
  ground->AddComponent<engine::BoxCollider>().size = Vector3(80, 1, 80);
  BuildPlace(app, nullptr, HouseLayout());
  auto mesh = nav::BuildForScene(app);
  ASSERT_TRUE(mesh);
  const std::vector<Vector3>& doors = HouseLayout().walkways;
  ASSERT_GE(doors.size(), 3u);
  for (size_t i = 0; i < doors.size(); ++i) {
    EXPECT_TRUE(mesh->IsOnMesh(doors[i], 0.6f)) << "walkway " << i;
    EXPECT_TRUE(mesh->FindPath(doors[0], doors[i])) << "walkway 0 to " << i;
  }
  // Out in the front yard, too.
  EXPECT_TRUE(mesh->FindPath(doors[0], Vector3(0, 0, -22)));
}

}  // namespace
}  // namespace scenes::content
