#pragma once
// The open world's static look and colliders from its map: ground, streets, houses, the park
// and the landmarks. Plain data (tests check it without an App); BuildTown makes the objects.
#include "scenes/content/house.h"
#include "scenes/openworld/openworld_map.h"

namespace scenes::openworld {

// The half-size of the square ground, metres; the map's places lie inside it.
inline constexpr float kGroundHalf = 90.0f;

// Every static piece merged by material, and a solid box per house, landmark and tree trunk.
content::Layout TownLayout(const OpenWorldMap& map);

// TownLayout of `map`, made once per process per map name and shared by every App.
const content::Layout& Town(const OpenWorldMap& map);

// The look, the colliders and the ground (top at y = 0) under `parent`; the number of colliders.
int BuildTown(engine::App& app, engine::Transform* parent, const OpenWorldMap& map);

}  // namespace scenes::openworld
