#pragma once
// Gathering what a navigation mesh is built from out of an App's scene, and the App's current
// navigation mesh (a per-App slot the level fills at its start and characters read).
#include <memory>

#include "platform/nav/nav_mesh.h"

namespace engine {
class App;
}

namespace nav {

struct GatherSettings {
  int colliderLayers = -1;  // static, solid box colliders on these layers
  int meshLayers = 0;       // shown meshes (MeshRenderer) of objects on these layers
};

// Static means: enabled, active, not a trigger, no Rigidbody attached, not a character capsule.
// Sphere and capsule colliders are skipped (props roll; nobody walks on them).
Geometry GatherStatic(engine::App& app, const GatherSettings& gather = {});

// Gathers the scene and builds; the result also becomes the App's current mesh. Null (and a
// logged error) when nothing walkable was found.
std::shared_ptr<NavMesh> BuildForScene(engine::App& app, const GatherSettings& gather = {},
                                       const BuildSettings& build = {});

void SetCurrent(engine::App& app, std::shared_ptr<NavMesh> mesh);  // null clears it
std::shared_ptr<NavMesh> Current(engine::App& app);

}  // namespace nav
