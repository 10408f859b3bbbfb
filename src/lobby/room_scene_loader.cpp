#include "lobby/room_scene_loader.h"

#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/room/app_client.h"

namespace lobby {
namespace {
struct SceneLoaderInstalled {
  bool done = false;
};
}  // namespace

void InstallRoomSceneLoader(engine::App& app) {
  bool& done = app.State<SceneLoaderInstalled>().done;
  if (done) return;
  done = true;
  engine::App* owner = &app;  // the client lives in the App's state and dies with it
  // The load happens on the next frame; room traffic waits for it, or the objects already in
  // the room would be spawned into the menu, which has none of their templates.
  room::AppClient(app).SetSceneLoader([owner](const std::string& scene) {
    if (owner->Scenes().Has(scene)) room::AppClient(*owner).SetMessageQueueRunning(false);
    owner->Scenes().LoadScene(scene);
  });
  app.Scenes().sceneLoaded.AddListener(
      [owner](const std::string&) { room::AppClient(*owner).SetMessageQueueRunning(true); });
}

}  // namespace lobby
