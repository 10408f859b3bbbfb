#pragma once
// Engine objects for the room's networked objects. The room client only knows view ids and
// template names; this binding makes an engine object of that template on every client when a
// networked object is spawned (locally or remotely) and removes it when the room destroys it.
// Each such object carries a NetworkView naming its view id and owner.
//
// It belongs next to the room's App binding; it lives here until that binding offers it.
#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace engine {
class App;
}

namespace match {

class NetworkView : public engine::Component {
 public:
  int32_t viewId = 0;
  int32_t owner = 0;  // actor number
  bool isMine = false;
  std::string templateName;

  // Set before the template's own components start, so they may read it in Start.
  void Awake() override;
};

// Installs the spawner and despawner on the App's room client (again is harmless).
void InstallNetworkObjects(engine::App& app);

// Spawns `template_name` through the room service; the engine object, or null when the room
// refused (not in a room) or the template is unknown here.
engine::Ref<engine::GameObject> NetworkInstantiate(engine::App& app,
                                                   const std::string& template_name,
                                                   const engine::Vector3& position,
                                                   const engine::Quaternion& rotation);
// Destroys the networked object behind `object` through the room service (every client).
// False when it is not a live networked object or the room refused.
bool NetworkDestroy(engine::App& app, const engine::Ref<engine::GameObject>& object);

// The engine object of a view id on this App, or null.
engine::GameObject* FindNetworkObject(engine::App& app, int32_t view_id);

}  // namespace match
