#include "platform/engine/camera.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {

Camera* Camera::Main() {
  App* app = App::CurrentOrNull();
  if (!app) return nullptr;
  for (GameObject* o : app->Objects().FindGameObjectsWithTag("MainCamera"))
    if (auto* cam = o->GetComponent<Camera>(); cam && cam->IsActiveAndEnabled()) return cam;
  return nullptr;
}

}  // namespace engine
