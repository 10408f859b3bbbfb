#pragma once
// The on-screen controls' layout editor of the playable scenes and of the main menu: one
// control set (order = index of the stored keys), its factory places, and the editor canvas
// with a twin per control, the size and opacity sliders and the save, reset and exit buttons.
#include <string>
#include <vector>

#include "data/ui_customization.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace scenes {

struct ControlPlace {
  std::string name;  // the real control's object under the controls' parent
  float x = 0, y = 0;  // factory anchored position
  float w = 160, h = 160;
  bool locked = false;  // its twin may not be dragged below y 190
};

// Fire, reload, zoom and jump, in this order.
const std::vector<ControlPlace>& TouchControlSet();

// Gives each control of the set under `controls` (created as a plain image when the scene has
// none of that name) its factory place and a kit button animator on child 0, and adds the
// editor: the inactive canvas "ControlEditorCanvas" and the `UICustomization` that loads the
// stored layout now. `shownWhenClosed` is what the editor hides while open.
data::UICustomization& AddControlLayoutEditor(engine::App& app, engine::GameObject& controls,
                                              engine::GameObject& shownWhenClosed);

}  // namespace scenes
