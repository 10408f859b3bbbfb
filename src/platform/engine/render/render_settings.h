#pragma once
// Scene-wide look: sky, ambient light and fog. One per App (App::State<RenderSettings>()); a
// scene builder sets it when it builds the scene.
#include "platform/engine/ui/graphic.h"

namespace engine {

struct RenderSettings {
  Color skyColor = Color(0.55f, 0.70f, 0.90f, 1);  // what the camera clears to
  Color ambientLight = Color(0.35f, 0.35f, 0.40f, 1);
  bool fog = false;
  Color fogColor = Color(0.6f, 0.65f, 0.7f, 1);
  float fogStart = 30.0f;  // metres from the camera: linear fog between start and end
  float fogEnd = 120.0f;
};

}  // namespace engine
