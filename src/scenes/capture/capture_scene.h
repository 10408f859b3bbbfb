#pragma once
// The Capture Area match scene, "Prop Capture": the Prop Hunt scene's map, canvas, panel holder
// and panels (built by the same code), with the scene manager CaptureAreaManager, the match
// controller CaptureManager and what Capture Area adds: a ground, the capture areas
// (`savePoints`, shown when a round begins) each holding a "TimeStoper" safe zone with a dump
// zone in its middle, the team score panel, and the player objects of the players folder.
// Content (spawn points inside the safe zones, areas, prop scores) comes from
// assets/capture/capture_scene.json, built into the program.
#include <string>

#include "players/templates.h"

namespace engine {
class App;
}

namespace scenes::capture {

inline constexpr const char* kSceneName = "Prop Capture";

// Registers the scene and the card and feed line templates. The player templates are
// registered when the scene is built, with this scene's settings, since the Prop Hunt scene
// may register the same template names with its own.
void Register(engine::App& app);

// The player object settings of this scene: the disguises and hunters of the players folder,
// the prop scores and the out-of-zone time of the content.
players::TemplateConfig PlayerConfig();

}  // namespace scenes::capture
