#pragma once
// The menu's remote version check and its update prompt.
namespace engine {
class GameObject;
}

namespace scenes::menu {

// Adds the check to the scene and the (hidden) prompt under `canvas`.
void AddVersionCheck(engine::GameObject& canvas);

}  // namespace scenes::menu
