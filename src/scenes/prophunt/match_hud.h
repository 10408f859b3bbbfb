#pragma once
// Where the in-play HUD of a match scene sits on its canvas: health, name and side at the top
// left, the clock and notices at the top centre, pause and settings at the top right with the
// kill feed below them, the crosshair and hit marker at the centre. The touch controls keep
// their own places (scenes::TouchControlSet). Only what the canvas holds is placed.
namespace engine {
class GameObject;
}

namespace scenes::prophunt {

// Places the HUD objects under `canvas` (the match canvas) and adds the crosshair to its HUD
// panel.
void LayOutMatchHud(engine::GameObject& canvas);

}  // namespace scenes::prophunt
