// The places as data: enough map objects of the disguise kinds, each standing on something,
// none inside a wall, a piece of furniture or another; players' start points clear.
#include "scenes/content/house.h"

#include <set>

#include <gtest/gtest.h>

#include "scenes/prophunt/match_scene_parts.h"

namespace scenes::prophunt {
// Checks the house as plain data, without an app or physics: everything is reduced to axis-aligned
// boxes that are compared in pairs. Overlap and Stands carry the geometry, and the tests run them
// over the map objects, walls, solids and start points. The start points come from the match
// scene's own content, which this constant holds, so moving furniture or a start point can fail
// the same test.
extern const char* const kSceneContent;
}
namespace scenes::content {
namespace {

const char* const kKinds[] = {"Vase", "Lamp", "Television", "Bottle", "FlowerPot"};

// Boxes collide only if they share more than the slack on all three axes. A vase resting on a
// table shares no height and passes; sunk 3 mm it still passes, sunk 10 mm it fails.
bool Overlap(const SolidBox& a, const SolidBox& b, float slack = 0.004f) {
  const Vector3 lo = glm::max(a.Min(), b.Min()), hi = glm::min(a.Max(), b.Max());
  return hi.x - lo.x > slack && hi.y - lo.y > slack && hi.z - lo.z > slack;
}

// On the ground, or on the top of a solid that is under its middle.
bool Stands(const MapSpot& spot, const Layout& layout) {
  if (std::abs(spot.position.y) < 1e-4f) return true;
  // Walls are not searched, so an object on top of a wall counts as unsupported. Only the middle
  // has to be over the solid; the edges may hang out.
  for (const SolidBox& s : layout.solids)
    if (std::abs(s.Max().y - spot.position.y) < 1e-3f && spot.position.x >= s.Min().x &&
        spot.position.x <= s.Max().x && spot.position.z >= s.Min().z &&
        spot.position.z <= s.Max().z)
      return true;
  return false;
}

TEST(DisguiseModels, EachKindHasItsOwnShape) {
  std::set<std::pair<size_t, float>> seen;
  for (const char* kind : kKinds) {
    const Model* m = DisguiseModel(kind);
    ASSERT_NE(m, nullptr) << kind;
    EXPECT_GT(m->boundsMax.y, 0.3f) << kind;
    EXPECT_NEAR(m->boundsMin.y, 0, 1e-4f) << kind << " stands on its base";
    // Two kinds may share a vertex count or a height, but not both.
    EXPECT_TRUE(seen.insert({m->VertexCount(), m->boundsMax.y}).second) << kind;
    // Pointers are compared, so both names must lead to the very same model object.
    EXPECT_EQ(DisguiseModel(std::string(kind) + "Fixed"), m) << "the rounds' copies look alike";
  }
  EXPECT_EQ(DisguiseModel("Chair"), nullptr);
  EXPECT_EQ(DisguiseKind("FlowerPotFixed"), "FlowerPot");
}

TEST(HouseLayout, HasManyMapObjectsOfEveryKindEachStandingFreeOnSomething) {
  const Layout& house = HouseLayout();
  EXPECT_GE(house.mapObjects.size(), 300u);
  std::map<std::string, int> perKind;
  for (const MapSpot& spot : house.mapObjects) {
    ++perKind[spot.kind];
    // The checks inside the loop do not name the object, so the trace tells which spot failed.
    SCOPED_TRACE(spot.kind + " at " + std::to_string(spot.position.x) + ", " +
                 std::to_string(spot.position.y) + ", " + std::to_string(spot.position.z));
    EXPECT_NE(DisguiseModel(spot.kind), nullptr);
    EXPECT_TRUE(Stands(spot, house));
    const SolidBox b = spot.Bounds();
    for (const auto* list : {&house.walls, &house.solids})
      for (const SolidBox& s : *list) ASSERT_FALSE(Overlap(b, s));
  }
  // Starting j after i takes each pair once and never compares an object with itself; 300 objects
  // make 44,850 pairs. The assert stops at the first clash.
  for (size_t i = 0; i < house.mapObjects.size(); ++i)
    for (size_t j = i + 1; j < house.mapObjects.size(); ++j)
      ASSERT_FALSE(Overlap(house.mapObjects[i].Bounds(), house.mapObjects[j].Bounds())) << i << " " << j;
  // A kind missing from the map reads as 0 here and fails.
  for (const char* kind : kKinds) EXPECT_GE(perKind[kind], 20) << kind << " of " << house.mapObjects.size();
}

TEST(HouseLayout, EveryStartPointOfTheSceneIsClearForAPlayer) {
  const prophunt::MatchContent c = prophunt::ReadMatchContent(prophunt::kSceneContent, "test");
  const Layout& house = HouseLayout();
  // With an empty list the loops below would pass without checking anything.
  ASSERT_FALSE(c.spawn_points_Props.empty());
  for (const auto* points : {&c.spawn_points_Props, &c.spawn_points_Hunter})
    for (const match::SpawnPoint& p : *points) {
      // The largest player: a hunter's 2 m capsule, with room to turn.
      const SolidBox player{p.position + Vector3(0, 1.0f, 0), Vector3(1.2f, 1.98f, 1.2f)};
      // The box runs from 1 cm to 1.99 m above the point, so the surface the player stands on does
      // not count as a clash.
      for (const auto* list : {&house.walls, &house.solids})
        for (const SolidBox& s : *list) EXPECT_FALSE(Overlap(player, s)) << p.position.x << "," << p.position.z;
      for (const MapSpot& spot : house.mapObjects)
        EXPECT_FALSE(Overlap(player, spot.Bounds())) << spot.kind;
    }
}

}  // namespace
}  // namespace scenes::content
