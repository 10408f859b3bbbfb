#pragma once
// What the menu canvas is drawn over: the Prop Hunt house and its yard in daylight, seen by a
// camera circling slowly round it. Looks only: no colliders, nothing that acts on the menu.
namespace engine {
class App;
}

namespace scenes::menu {

void BuildMenuBackdrop(engine::App& app);

}  // namespace scenes::menu
