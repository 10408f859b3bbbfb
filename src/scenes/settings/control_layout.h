#pragma once
// The on-screen touch controls of the playable scenes and their layout editor (in those scenes
// and in the main menu): one control set (order = index of the stored keys) with its factory
// places, the controls built from it, and the editor canvas with a twin per control, the size
// and opacity sliders and the save, reset and exit buttons.
#include <string>
#include <vector>

#include "data/ui_customization.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace scenes {

struct ControlPlace {
  enum class Kind { Button, Joystick };
  std::string name;  // the real control's object under the controls' parent
  float x = 0, y = 0;  // factory anchored position
  float w = 160, h = 160;
  bool locked = false;  // its twin may not be dragged below y 190
  Kind kind = Kind::Button;
  std::string input;    // the input button it holds (a joystick writes the move axes)
  std::string icon;     // drawn on a button
  std::string caption;  // under a button's icon
};

// Fire, reload, zoom, jump and the movement joystick, in this order.
const std::vector<ControlPlace>& TouchControlSet();

struct TouchControls {
  engine::GameObject* fire = nullptr;
  engine::GameObject* reload = nullptr;
  engine::GameObject* zoom = nullptr;
  engine::GameObject* jump = nullptr;
  engine::GameObject* joystick = nullptr;
  engine::GameObject* lookArea = nullptr;
};

// Builds the control set under `controls` (stretched over its parent), each at its factory
// place: a button is a kit TouchButton with its button animator on child 0 and its icon and
// caption above; the joystick a kit TouchJoystick with the animators of its base (child 0) and
// knob (child 1). Behind them a look area over the whole of `controls` turns drags into look.
// Any scene with touch controls calls this, then AddControlLayoutEditor.
TouchControls AddTouchControls(engine::GameObject& controls);

// Adds the editor for the control set under `controls` (built by AddTouchControls first when
// missing): the inactive canvas "ControlEditorCanvas" and the `UICustomization` that loads the
// stored layout now. `shownWhenClosed` is what the editor hides while open.
data::UICustomization& AddControlLayoutEditor(engine::App& app, engine::GameObject& controls,
                                              engine::GameObject& shownWhenClosed);

}  // namespace scenes
