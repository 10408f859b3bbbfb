#pragma once
// The level scene: the house, its yard and the street, every level of assets/levels/ as a
// level object with its items, the level manager, the level HUD and its panels. The level
// manager activates the stored current level when the scene loads.
#include <filesystem>
#include <string>

#include "offline/level/level_data.h"
#include "platform/kits/humanoid.h"

namespace engine {
class App;
}

namespace scenes::level {

inline constexpr const char* kSceneName = "Levels";
inline constexpr const char* kItemRowTemplate = "LevelItemRow";
inline constexpr const char* kItemMarkerTemplate = "ItemMarker";

// Whether a point of the level scene stands where a walker can go (off walls and furniture,
// on the ground): what the levels' patrol routes are checked against.
bool Walkable(const engine::Vector3& point);

// The levels of `dir` as the level scene reads them (problems logged).
const offline::LevelList& Levels(const std::filesystem::path& dir);

// The neighbour's colours (shirt, trousers, skin), shared with the open world.
const kits::HumanoidLook& NeighbourLook();

// Registers the scene "Levels" and its templates on the App; the levels come from `assets`.
void Register(engine::App& app, const std::filesystem::path& assets);

}  // namespace scenes::level
