#pragma once
// The open-world scene ("Open World"): the town of assets/openworld/openworld.json (built into
// the program) with its destructible items, the player, the neighbour, the HUD with the gun
// progression and the hint button, and the panels of the run (objective, pause, failure with
// the revive offer, completion).
#include <memory>
#include <string>

namespace engine {
class App;
}
namespace nav {
class NavMesh;
}

namespace scenes::openworld {

inline constexpr const char* kSceneName = "Open World";
inline constexpr const char* kItemRowTemplate = "OpenWorldItemRow";
inline constexpr const char* kMarkerTemplate = "OpenWorldItemMarker";

struct OpenWorldMap;

// The map built into the program, parsed once per process.
const OpenWorldMap& BuiltInMap();

// The navigation mesh of the town (ground, houses, landmarks, trees), built once per process.
std::shared_ptr<nav::NavMesh> TownNavMesh();

// Registers the scene and its templates (the players', the neighbour's, the item markers').
void Register(engine::App& app);

// What BuildScene made, for the HUD, the bots, tests and the benchmark.
struct SceneCounts {
  int items = 0;      // destructible items on the map
  int colliders = 0;  // static colliders of the town (items' own not included)
};
SceneCounts LastBuild(engine::App& app);

}  // namespace scenes::openworld
