/*
 * Keeps one table per App from view id to engine object, filled and emptied by two callbacks given
 * to the room client. A spawn hands its description to NetworkView::Awake through the shared
 * `spawning` slot, since Awake takes no arguments. NetworkInstantiate installs the callbacks, asks
 * the room for a view id and looks the object up by it; NetworkDestroy only asks the room, and the
 * table entry goes when the despawner runs.
 */
#include "match/network_objects.h"

#include <map>
#include <optional>

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"

namespace match {

namespace {

struct Binding {
  bool installed = false;
  std::map<int32_t, engine::Ref<engine::GameObject>> objects;
  // The networked object being spawned right now, read by its NetworkView's Awake.
  std::optional<room::NetworkObject> spawning;
};

void Spawn(engine::App& app, const room::NetworkObject& info) {
  Binding& b = app.State<Binding>();
  engine::App::Scope scope(app);
  b.spawning = info;
  // The slot must be filled by now: a template with its own NetworkView may run Awake in here.
  // Otherwise the view is added next, with the slot still set.
  engine::Ref<engine::GameObject> object =
      app.Objects().Instantiate(info.template_name, info.position, info.rotation);
  if (object && !object->GetComponent<NetworkView>()) object->AddComponent<NetworkView>();
  // Emptied so that a NetworkView made outside a network spawn keeps view id 0, which
  // NetworkDestroy refuses.
  b.spawning.reset();
  if (object) b.objects[info.view_id] = object;
}

void Despawn(engine::App& app, const room::NetworkObject& info) {
  Binding& b = app.State<Binding>();
  auto it = b.objects.find(info.view_id);
  if (it == b.objects.end()) return;
  engine::Ref<engine::GameObject> object = it->second;
  // Erased before Destroy, so a lookup of this id during destruction finds nothing.
  b.objects.erase(it);
  if (object) app.Objects().Destroy(object);
}

}  // namespace

void NetworkView::Awake() {
  Binding& b = app().State<Binding>();
  if (!b.spawning) return;
  viewId = b.spawning->view_id;
  owner = b.spawning->owner;
  isMine = b.spawning->is_mine;
  templateName = b.spawning->template_name;
}

void InstallNetworkObjects(engine::App& app) {
  Binding& b = app.State<Binding>();
  if (b.installed) return;
  b.installed = true;
  // The callbacks keep this plain pointer, so the App must outlive their use.
  engine::App* owner = &app;
  room::Client& client = room::AppClient(app);
  client.SetSpawner([owner](const room::NetworkObject& o) { Spawn(*owner, o); });
  client.SetDespawner([owner](const room::NetworkObject& o) { Despawn(*owner, o); });
}

engine::Ref<engine::GameObject> NetworkInstantiate(engine::App& app,
                                                   const std::string& template_name,
                                                   const engine::Vector3& position,
                                                   const engine::Quaternion& rotation) {
  InstallNetworkObjects(app);
  const int32_t view = room::AppClient(app).Instantiate(template_name, position, rotation);
  // View id 0 means the room refused.
  if (view == 0) return nullptr;
  return FindNetworkObject(app, view);
}

bool NetworkDestroy(engine::App& app, const engine::Ref<engine::GameObject>& object) {
  if (!object) return false;
  const NetworkView* view = object->GetComponent<NetworkView>();
  if (!view || view->viewId == 0) return false;
  room::Client& client = room::AppClient(app);
  if (!client.FindObject(view->viewId)) return false;  // already gone from the room
  return client.Destroy(view->viewId);
}

engine::GameObject* FindNetworkObject(engine::App& app, int32_t view_id) {
  Binding& b = app.State<Binding>();
  auto it = b.objects.find(view_id);
  return it == b.objects.end() ? nullptr : it->second.Get();
}

}  // namespace match
