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
  room::AppClient(app).SetSceneLoader(
      [owner](const std::string& scene) { owner->Scenes().LoadScene(scene); });
}

}  // namespace lobby
