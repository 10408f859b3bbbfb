// The open world's map: the file's rules on broken input, and the built-in map's layout.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "scenes/content/item_models.h"
#include "scenes/openworld/openworld_look.h"
#include "scenes/openworld/openworld_map.h"
#include "scenes/openworld/openworld_scene.h"

namespace scenes::openworld {
namespace {

// A small valid map; `items` and `guns` are spliced in.
std::string MapText(const std::string& items, const std::string& run = R"("timeFor3Start": 300, "timeFor2Star": 120, "totalProps": 2)",
                    const std::string& guns = R"([{"gunindex": 9, "gunsPoint": 0}, {"gunindex": 2, "gunsPoint": 100, "gunSwitchCash": 10}])") {
  // Builds the file's JSON from raw strings, so its quotes need no escapes. The run fragment goes
  // in after StartObjective and its comma, so it must hold at least one field and no trailing
  // comma. The items fragment is the inside of the list, while guns is a whole list with its
  // brackets.
  return R"({"name": "T", "run": {"StartObjective": "go", )" + run + R"(}, "guns": )" + guns +
         R"(, "playerSpawns": [[0, 0, 0, 0]], "neighbourSpawns": [[5, 0, 5]], "items": [)" + items +
         "]}";
}
// Two valid items with different ids. Only the second has a health of its own, which the first
// test reads back as 80.
const std::string kTwo =
    R"({"id": "a", "kind": "hydrants", "at": [1, 0, 1]}, {"id": "b", "kind": "sedan", "at": [5, 0, 5], "health": 80})";

// Boxes that only touch (an item on a table) do not overlap.
Box3 Shrunk(Box3 b) {
  // Each side moves in by 1 cm, so two boxes that share a face end up 2 cm apart, and an overlap
  // found later is a real one.
  b.min += Vector3(0.01f);
  b.max -= Vector3(0.01f);
  return b;
}

// Looks for part of a message, so the table below can leave out the wording around it.
bool HasError(const MapLoad& load, const std::string& fragment) {
  for (const std::string& e : load.errors)
    if (e.find(fragment) != std::string::npos) return true;
  return false;
}

TEST(OpenWorldMapFile, AValidMapLoadsWithoutErrors) {
  const MapLoad load = ParseOpenWorldMap(MapText(kTwo));
  ASSERT_TRUE(load.map);
  EXPECT_TRUE(load.errors.empty()) << load.errors.front();
  ASSERT_EQ(load.map->items.size(), 2u);
  EXPECT_EQ(load.map->items[1].kind, data::ItemId::sedan);
  EXPECT_EQ(load.map->items[1].health, 80.0f);
  ASSERT_EQ(load.map->guns.size(), 2u);
  // The step without a gunSwitchCash loads unlocked, and the one with 10 loads locked.
  EXPECT_FALSE(load.map->guns[0].isLocked);
  EXPECT_TRUE(load.map->guns[1].isLocked);
}

TEST(OpenWorldMapFile, BrokenEntriesAreNamedAndSkippedOrHeld) {
  // One broken map and what must remain of it. Every case checks all the numbers, so a fault in
  // one section is also shown to leave the other sections alone.
  struct Case {
    const char* what;
    std::string text;
    const char* error;
    size_t items;    // usable items left
    size_t guns;     // usable gun steps left
    int totalProps;  // after holding
    // The values expected in timeFor3Start and timeFor2Star, in that order.
    int three, two;  // star thresholds after holding
  };
  // One valid item, reused where the second is broken. Those cases keep the default totalProps of
  // 2 but have only one usable item, so they expect it to be held to 1.
  const std::string a = R"({"id": "a", "kind": "hydrants", "at": [1, 0, 1]})";
  // Bad items and gun steps are dropped one by one, while bad numbers are replaced. Missing
  // thresholds become 900 and 480, a three-star time of 60 below the two-star time of 120 is
  // raised to 120, and -5 becomes 0. totalProps stays between 1 and the usable items, so with two
  // items 9 becomes 2 and 0 becomes 1. The map still loads with fewer than two gun steps, but with
  // an error.
  const Case cases[] = {
      {"unknown kind", MapText(a + R"(, {"id": "b", "kind": "toaster", "at": [0, 0, 0]})"),
       "items[1] 'b': unknown item kind 'toaster'; item skipped", 1, 2, 1, 300, 120},
      {"missing kind", MapText(a + R"(, {"id": "b", "at": [0, 0, 0]})"),
       "items[1] 'b': field 'kind' missing", 1, 2, 1, 300, 120},
      {"duplicate id", MapText(a + ", " + a), "items[1] 'a': duplicate id; item skipped", 1, 2, 1,
       300, 120},
      {"no position", MapText(R"({"id": "a", "kind": "tyre"}, {"id": "c", "kind": "hydrants", "at": [1, 0, 1]})"),
       "items[0] 'a': field 'at' missing", 1, 2, 1, 300, 120},
      {"missing thresholds", MapText(kTwo, R"("totalProps": 2)"),
       "run: field 'timeFor3Start' missing; 900 used", 2, 2, 2, 900, 480},
      {"thresholds upside down", MapText(kTwo, R"("timeFor3Start": 60, "timeFor2Star": 120, "totalProps": 2)"),
       "timeFor3Start 60 is below timeFor2Star 120", 2, 2, 2, 120, 120},
      {"negative threshold", MapText(kTwo, R"("timeFor3Start": 300, "timeFor2Star": -5, "totalProps": 2)"),
       "'timeFor2Star' is negative", 2, 2, 2, 300, 0},
      {"more required than there are", MapText(kTwo, R"("timeFor3Start": 300, "timeFor2Star": 120, "totalProps": 9)"),
       "totalProps 9 held to 2", 2, 2, 2, 300, 120},
      {"none required", MapText(kTwo, R"("timeFor3Start": 300, "timeFor2Star": 120, "totalProps": 0)"),
       "totalProps 0 held to 1", 2, 2, 1, 300, 120},
      {"gun step without its damage need", MapText(kTwo, R"("timeFor3Start": 300, "timeFor2Star": 120, "totalProps": 2)",
                                                   R"([{"gunindex": 9, "gunsPoint": 0}, {"gunindex": 2}])"),
       "guns[1]: field 'gunsPoint' (damage needed) missing; step skipped", 2, 1, 2, 300, 120},
      {"gun index out of range", MapText(kTwo, R"("timeFor3Start": 300, "timeFor2Star": 120, "totalProps": 2)",
                                         R"([{"gunindex": 9, "gunsPoint": 0}, {"gunindex": -4, "gunsPoint": 5}, {"gunindex": 3, "gunsPoint": 5}])"),
       "guns[1]: gunindex -4 is out of range; step skipped", 2, 2, 2, 300, 120},
      {"no guns", MapText(kTwo, R"("timeFor3Start": 300, "timeFor2Star": 120, "totalProps": 2)", "[]"),
       "guns: 0 usable step(s); at least 2 needed", 2, 0, 2, 300, 120},
  };
  for (const Case& c : cases) {
    // Adds the case's name to each failure inside the loop, since all cases share the same lines.
    SCOPED_TRACE(c.what);
    const MapLoad load = ParseOpenWorldMap(c.text);
    // Even a map with errors must be returned, and the checks below read through it.
    ASSERT_TRUE(load.map);
    EXPECT_TRUE(HasError(load, c.error)) << (load.errors.empty() ? "no errors" : load.errors.front());
    EXPECT_EQ(load.map->items.size(), c.items);
    EXPECT_EQ(load.map->guns.size(), c.guns);
    EXPECT_EQ(load.map->run.totalProps, c.totalProps);
    EXPECT_EQ(load.map->run.timeFor3Start, c.three);
    EXPECT_EQ(load.map->run.timeFor2Star, c.two);
  }
}

TEST(OpenWorldMapFile, NotAMapAtAll) {
  // Empty text, a list in place of an object, an object without items, items that are no list, and
  // broken JSON. Here no map may come back at all, unlike the cases above, where single entries
  // are bad.
  for (const char* text : {"", "[1, 2]", "{\"name\": \"x\"}", "{\"items\": 7}", "{{{"}) {
    const MapLoad load = ParseOpenWorldMap(text);
    EXPECT_FALSE(load.map) << text;
    EXPECT_FALSE(load.errors.empty()) << text;
  }
}

// The built-in map is a place worth walking around: several houses, streets, a park with
// landmarks, items of many kinds standing free on the ground or on a table, inside the ground.
TEST(OpenWorldBuiltInMap, HasDistinctAreasAndEnoughItemsStandingFree) {
  const OpenWorldMap& map = BuiltInMap();
  EXPECT_GE(map.houses.size(), 6u);
  EXPECT_GE(map.streets.size(), 2u);
  EXPECT_GE(map.landmarks.size(), 4u);
  EXPECT_GE(map.park.trees.size(), 8u);
  EXPECT_GE(map.guns.size(), 5u);
  EXPECT_GE(map.items.size(), 60u);
  EXPECT_GE(map.run.totalProps, 40);
  // The number required may not exceed the items present, or the run could not be completed.
  EXPECT_LE(map.run.totalProps, static_cast<int>(map.items.size()));
  std::set<data::ItemId> kinds;
  int cars = 0;
  for (const MapItem& item : map.items) {
    kinds.insert(item.kind);
    // IsCar gives true or false, which adds 1 or 0.
    cars += content::IsCar(item.kind);
  }
  EXPECT_GE(kinds.size(), 25u);
  EXPECT_GE(cars, 8);

  // Everything fixed that an item or a player's start could be stuck in: houses, landmarks and
  // tree trunks.
  std::vector<Box3> solids;
  for (const House& h : map.houses) solids.push_back(HouseBounds(h));
  for (const Landmark& l : map.landmarks) solids.push_back(LandmarkBounds(l));
  // Trees are stored as points on the ground, so their y is the world's z. Each trunk counts as a
  // box 0.6 wide and 5 high.
  for (const Vector2& t : map.park.trees)
    solids.push_back({Vector3(t.x - 0.3f, 0, t.y - 0.3f), Vector3(t.x + 0.3f, 5, t.y + 0.3f)});
  for (size_t i = 0; i < map.items.size(); ++i) {
    const MapItem& item = map.items[i];
    SCOPED_TRACE(item.id);
    const Box3 box = Shrunk(ItemBounds(item));
    // The side farther from the centre decides, so the whole item has to lie inside the ground and
    // not only its middle.
    EXPECT_LT(std::max(std::abs(box.min.x), std::abs(box.max.x)), kGroundHalf);
    EXPECT_LT(std::max(std::abs(box.min.z), std::abs(box.max.z)), kGroundHalf);
    for (const Box3& s : solids) EXPECT_FALSE(box.Overlaps(s));
    // An item at height 0 stands on the ground and needs no support. For any other height the
    // inner loop must find something beneath it.
    bool onTable = item.at.y == 0;
    for (size_t j = 0; j < map.items.size(); ++j) {
      if (j == i) continue;
      const Box3 other = Shrunk(ItemBounds(map.items[j]));
      // The other item's top must be within 3 cm of this item's base. The margin also absorbs the
      // shrinking: a table top at 0.75 counts as 0.74, which is 1 cm from an item placed at 0.75.
      const bool below = std::abs(other.max.y - item.at.y) < 0.03f && other.min.y < item.at.y;
      // Only the item's position has to lie over the supporting top, so its edges may hang over.
      if (below && item.at.x > other.min.x && item.at.x < other.max.x && item.at.z > other.min.z &&
          item.at.z < other.max.z) {
        onTable = true;
        // The support itself is not tested for overlap in this turn. When the support is the outer
        // item, the same pair does get the test, and the shrunk boxes keep the shared face from
        // failing it.
        continue;
      }
      EXPECT_FALSE(box.Overlaps(other)) << map.items[j].id;
    }
    EXPECT_TRUE(onTable) << "floats at " << item.at.y;
  }
  // Every player start needs an empty space of 1 by 1 and 2 high, measured upwards from its
  // position.
  for (const Spawn& s : map.playerSpawns)
    for (const Box3& b : solids)
      EXPECT_FALSE(b.Overlaps({s.position - Vector3(0.5f, 0, 0.5f), s.position + Vector3(0.5f, 2, 0.5f)}));
}

TEST(OpenWorldBuiltInMap, TheNeighboursRouteKeepsOutOfBuildings) {
  const OpenWorldMap& map = BuiltInMap();
  ASSERT_GE(map.neighbourRoute.size(), 4u);
  std::vector<Box3> solids;
  for (const House& h : map.houses) solids.push_back(HouseBounds(h));
  for (const Landmark& l : map.landmarks) solids.push_back(LandmarkBounds(l));
  // Takes neighbouring points in pairs, so a route of four points gives three legs.
  for (size_t i = 0; i + 1 < map.neighbourRoute.size(); ++i) {
    const Vector3 a = map.neighbourRoute[i], b = map.neighbourRoute[i + 1];
    // Samples 51 places on each leg, both ends included. On a leg of 20 they are 0.4 apart, less
    // than the body's width of 0.8, so neighbouring samples overlap and no wall can slip between
    // them.
    for (int step = 0; step <= 50; ++step) {
      const Vector3 p = a + (b - a) * (step / 50.0f);
      // The space a walking neighbour takes up: 0.8 by 0.8 and 1.8 high, with its feet on the
      // route.
      const Box3 body{p - Vector3(0.4f, 0, 0.4f), p + Vector3(0.4f, 1.8f, 0.4f)};
      for (const Box3& s : solids) EXPECT_FALSE(body.Overlaps(s)) << "leg " << i << " step " << step;
    }
  }
}

}  // namespace
}  // namespace scenes::openworld
