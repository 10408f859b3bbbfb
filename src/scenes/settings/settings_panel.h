#pragma once
// The settings panel's widgets (quality buttons, sound toggle, volume and sensitivity sliders)
// and its `Settings` component, built into an existing panel; the menu scene and the match
// scenes share it. Also the match scenes' draw-distance table.
#include "data/distance_draw_by_layer.h"
#include "data/settings.h"

namespace engine {
class App;
class AudioSource;
class GameObject;
}  // namespace engine

namespace scenes {

// The component is on an object "SettingsManager" of its own at the scene root, active from the start.
// `music` may be null (no music source in the scene).
data::Settings& BuildSettingsPanel(engine::GameObject& panel, engine::AudioSource* music);

// The draw distances of the match scenes: props and map objects fade out nearer on lower
// quality levels, the ground and sky stay out to the far plane.
data::DistanceDrawByLayer& AddDistanceDrawByLayer(engine::App& app);

}  // namespace scenes
