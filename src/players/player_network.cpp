/*
 * Gives the other player components one place to ask who owns an object and to send or receive its
 * remote calls. Awake copies the identity from the view, and later questions are answered from
 * that copy, so it has to run before other components ask. Registration goes to the view, while
 * sending and destroying go through the room client by view id.
 */
#include "players/player_network.h"

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/room/app_client.h"
#include "platform/room/network_view.h"

namespace players {

namespace {

engine::GameObject& RootOf(engine::GameObject& object) {
  engine::Transform* t = &object.transform();
  while (t->Parent()) t = t->Parent();
  return t->gameObject();
}

template <class T>
const T* Arg(const room::RemoteCallInfo& call, size_t index) {
  // Gives null both for an index past the end and for a value of another type, so handlers need a
  // single test per argument.
  return index < call.args.size() ? call.args[index].If<T>() : nullptr;
}

}  // namespace

void PlayerNetwork::Awake() {
  // A missing or not yet networked view leaves the id at 0. The object then counts as this
  // client's own, registrations are ignored and RPC() refuses to send.
  if (auto* view = gameObject().GetComponent<room::NetworkView>(); view && view->IsNetworked()) {
    view_ = view;
    view_id_ = view->ViewId();
    owner_ = view->Owner();
    mine_ = view->IsMine();
  }
}

void PlayerNetwork::RegisterRpc(const std::string& method, Handler handler) {
  if (room::NetworkView* view = view_.Get()) view->RegisterRpc(method, std::move(handler));
}

bool PlayerNetwork::RPC(const std::string& method, room::RpcTarget target, room::ValueArray args) {
  if (!IsNetworked()) {
    engine::LogError("remote call '{}' on '{}', which is not networked", method,
                     gameObject().name());
    return false;
  }
  return room::AppClient(app()).RemoteCall(view_id_, method, target, std::move(args));
}

void PlayerNetwork::AddSerializer(Serializer serializer) {
  if (room::NetworkView* view = view_.Get()) view->AddSerializer(std::move(serializer));
}

bool PlayerNetwork::NetworkDestroy() {
  if (!IsNetworked()) return false;
  room::Client& client = room::AppClient(app());
  // The id outlives the room's object, so a repeated destroy ends here with false.
  if (!client.FindObject(view_id_)) return false;  // already gone from the room
  return client.Destroy(view_id_);
}

PlayerNetwork* NetworkAtRoot(engine::GameObject& object) {
  // Only the topmost object is searched, so a component further down the hierarchy is not found.
  return RootOf(object).GetComponent<PlayerNetwork>();
}

const float* FloatArg(const room::RemoteCallInfo& call, size_t index) {
  return Arg<float>(call, index);
}
const int32_t* IntArg(const room::RemoteCallInfo& call, size_t index) {
  return Arg<int32_t>(call, index);
}
const bool* BoolArg(const room::RemoteCallInfo& call, size_t index) {
  return Arg<bool>(call, index);
}
const std::string* StringArg(const room::RemoteCallInfo& call, size_t index) {
  return Arg<std::string>(call, index);
}

void LogBadArguments(const room::RemoteCallInfo& call, const char* expected) {
  engine::LogWarning("remote call '{}' from actor {} dropped: arguments are not ({})", call.method,
                     call.sender, expected);
}

}  // namespace players
