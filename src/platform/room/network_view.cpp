/*
 * Ties the networked objects of an App's room client to engine game objects. The spawner parks the
 * object being built in a per-App registry and instantiates its template, so a NetworkView waking
 * up during that call finds it and attaches itself; the spawner attaches a view by hand where that
 * did not happen. Attaching records the game object under its view id and binds the handlers that
 * carry remote calls and serialization back to the view. Despawning and OnDestroy both clear the
 * registry entry, whichever comes first.
 */
#include "platform/room/network_view.h"

#include <unordered_map>

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"

namespace room {
namespace {

// Per-App: the spawn being built (read by NetworkView::Awake) and the live views by id.
struct ViewRegistry {
  // Set only while the spawner's Instantiate call runs. It points at the caller's object, so
  // whatever a view needs from it must be copied, as Attach does.
  const NetworkObject* spawning = nullptr;
  std::unordered_map<int32_t, engine::Ref<engine::GameObject>> objects;
};

}  // namespace

void NetworkView::Awake() {
  ViewRegistry& reg = app().State<ViewRegistry>();
  // A view that wakes outside a spawn finds null here and keeps id 0, which is what IsNetworked()
  // tests.
  if (reg.spawning && !IsNetworked()) Attach(*reg.spawning);
}

void NetworkView::Attach(const NetworkObject& object) {
  view_id_ = object.view_id;
  owner_ = object.owner;
  mine_ = object.is_mine;
  template_name_ = object.template_name;
  data_ = object.data;
  app().State<ViewRegistry>().objects[view_id_] = engine::Ref<engine::GameObject>(&gameObject());
  // The handlers hold a reference and test it on each call, so a call that comes after the view is
  // gone does nothing.
  engine::Ref<NetworkView> self(this);
  ViewHandlers handlers;
  handlers.remote_call = [self](const RemoteCallInfo& call) {
    if (NetworkView* v = self.Get()) v->OnRemoteCall(call);
  };
  handlers.serialize = [self](SerializationStream& stream) {
    if (NetworkView* v = self.Get()) v->OnSerialize(stream);
  };
  AppClient(app()).BindView(view_id_, std::move(handlers));
}

void NetworkView::OnDestroy() {
  if (!IsNetworked()) return;
  ViewRegistry& reg = app().State<ViewRegistry>();
  auto it = reg.objects.find(view_id_);
  // The id may by now belong to another game object, since Attach overwrites the entry; only this
  // object's own entry is erased. After a despawn the entry is already gone.
  if (it != reg.objects.end() && it->second.Get() == &gameObject()) reg.objects.erase(it);
  // Gone here without the room service (a scene change): forget it locally only.
  AppClient(app()).ForgetObject(view_id_);
}

void NetworkView::RegisterRpc(const std::string& method,
                              std::function<void(const RemoteCallInfo&)> handler) {
  // Registering a name again replaces its earlier handler.
  rpcs_[method] = std::move(handler);
}

bool NetworkView::RPC(const std::string& method, RpcTarget target, ValueArray args) {
  if (!IsNetworked()) {
    engine::LogError("remote call '{}' on an object that is not networked", method);
    return false;
  }
  return AppClient(app()).RemoteCall(view_id_, method, target, std::move(args));
}

void NetworkView::AddSerializer(std::function<void(SerializationStream&)> serializer) {
  serializers_.push_back(std::move(serializer));
}

void NetworkView::OnRemoteCall(const RemoteCallInfo& call) {
  auto it = rpcs_.find(call.method);
  if (it == rpcs_.end()) {
    engine::LogWarning("no remote call '{}' on view {} ({})", call.method, view_id_,
                       gameObject().name());
    return;
  }
  auto handler = it->second;  // may unregister itself
  handler(call);
}

void NetworkView::OnSerialize(SerializationStream& stream) {
  for (size_t i = 0; i < serializers_.size(); ++i) serializers_[i](stream);
}

void UseEngineObjects(engine::App& app) {
  Client& client = AppClient(app);
  engine::App* owner = &app;
  client.SetSpawner([owner](const NetworkObject& object) {
    engine::App::Scope scope(*owner);
    ViewRegistry& reg = owner->State<ViewRegistry>();
    // The outer value is kept because an Awake may itself spawn: while A is built and spawns B,
    // the pointer goes A, B, A, so views of A that wake later still get A.
    const NetworkObject* outer = reg.spawning;
    reg.spawning = &object;
    engine::Ref<engine::GameObject> made =
        owner->Objects().Instantiate(object.template_name, object.position, object.rotation);
    reg.spawning = outer;
    if (!made) return;
    // A template without a view, or one built inactive, still gets its id.
    NetworkView* view = made->GetComponentInChildren<NetworkView>(true);
    if (!view) view = &made->AddComponent<NetworkView>();
    // Normally Awake has attached the view during Instantiate; this test avoids binding it twice.
    if (!view->IsNetworked()) view->Attach(object);
  });
  client.SetDespawner([owner](const NetworkObject& object) {
    ViewRegistry& reg = owner->State<ViewRegistry>();
    auto it = reg.objects.find(object.view_id);
    if (it == reg.objects.end()) return;
    // The reference is copied out because the erase destroys the map entry. Erasing before Destroy
    // means OnDestroy finds nothing left to remove.
    engine::Ref<engine::GameObject> go = it->second;
    reg.objects.erase(it);
    if (go) owner->Objects().Destroy(go.Get());
  });
}

engine::Ref<engine::GameObject> NetworkInstantiate(engine::App& app,
                                                   const std::string& template_name,
                                                   const engine::Vector3& position,
                                                   const engine::Quaternion& rotation,
                                                   const Value& data) {
  int32_t id = AppClient(app).Instantiate(template_name, position, rotation, data);
  if (id == 0) return nullptr;
  // The spawner fills the registry, so a template that produced no object gives null here even
  // though the client returned an id.
  return FindNetworkObject(app, id);
}

bool NetworkDestroy(engine::App& app, engine::GameObject* object) {
  if (!object) return false;
  NetworkView* view = object->GetComponent<NetworkView>();
  if (!view || !view->IsNetworked()) {
    engine::LogError("network destroy of '{}', which is not networked", object->name());
    return false;
  }
  // This only asks the client, by view id; the engine object itself is destroyed by the despawner.
  return AppClient(app).Destroy(view->ViewId());
}

engine::Ref<engine::GameObject> FindNetworkObject(engine::App& app, int32_t view_id) {
  ViewRegistry& reg = app.State<ViewRegistry>();
  auto it = reg.objects.find(view_id);
  return it == reg.objects.end() ? nullptr : it->second;
}

}  // namespace room
