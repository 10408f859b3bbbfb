#include "platform/engine/camera.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {

namespace {

// The last camera found, kept while it still qualifies: Main() runs many times a frame.
struct MainCameraCache {
  Ref<Camera> camera;
};

bool IsMain(const Camera& camera) {
  return camera.IsActiveAndEnabled() && camera.gameObject().tag() == "MainCamera" &&
         !camera.gameObject().PendingDestroy();
}

}  // namespace

Camera* Camera::Main() {
  App* app = App::CurrentOrNull();
  if (!app) return nullptr;
  Ref<Camera>& cached = app->State<MainCameraCache>().camera;
  if (Camera* cam = cached.Get(); cam && IsMain(*cam)) return cam;
  cached = nullptr;
  for (const auto& o : app->Objects().All())
    if (auto* cam = o->GetComponent<Camera>(); cam && IsMain(*cam)) {
      cached = cam;
      return cam;
    }
  return nullptr;
}

}  // namespace engine
