#pragma once
// The level-selection screen's grid: one LevelSelection button per level.
namespace engine {
class GameObject;
}

namespace scenes::menu {

// `count` buttons in rows of six under `screen`, each with its number, the playable look, its
// three stars and the locked look.
void BuildLevelButtons(engine::GameObject& screen, int count);

}  // namespace scenes::menu
