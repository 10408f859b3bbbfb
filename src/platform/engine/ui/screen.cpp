/*
 * Keeps the Screen in the App's state; a resize stores both dimensions before any canvas scaler
 * runs, so the scalers can read the new size.
 */
#include "platform/engine/ui/screen.h"

#include "platform/engine/app.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/world.h"

namespace engine {

Screen& Screen::Of(App& app) {
  return app.State<Screen>();
}

void SetScreenSize(App& app, float width, float height) {
  Screen& screen = Screen::Of(app);
  screen.width = width;
  screen.height = height;
  for (auto& object : app.Objects().All())
    for (Canvas* c : object->GetComponents<Canvas>()) c->ApplyScaler();
}

}  // namespace engine
