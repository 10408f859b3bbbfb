#pragma once
// Where a world point appears through a camera, for HUD elements that follow world objects.
#include "platform/engine/camera.h"
#include "platform/base/math.h"
#include "platform/engine/ui/rect_transform.h"

namespace kits {

// x, y: screen pixels from the bottom-left corner of the App's screen; z: distance in front of
// the camera along its forward axis, metres (negative behind it, where x and y are mirrored).
engine::Vector3 WorldToScreenPoint(const engine::Camera& camera, const engine::Vector3& world);

// A screen pixel as an anchored position (canvas units, from the centre) inside `area`, an
// object whose rectangle the caller's UI children are centred in.
engine::Vector2 ScreenToAnchored(const engine::GameObject& area, const engine::Vector2& screen);

}  // namespace kits
