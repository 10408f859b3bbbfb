#include "players/player_network.h"

#include "match/network_objects.h"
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
  return index < call.args.size() ? call.args[index].If<T>() : nullptr;
}

}  // namespace

void PlayerNetwork::Awake() {
  if (auto* view = gameObject().GetComponent<room::NetworkView>(); view && view->IsNetworked()) {
    binding_ = Binding::Room;
    view_id_ = view->ViewId();
    owner_ = view->Owner();
    mine_ = view->IsMine();
    return;
  }
  const auto* view = gameObject().GetComponent<match::NetworkView>();
  if (!view || view->viewId == 0) return;
  binding_ = Binding::Match;
  view_id_ = view->viewId;
  owner_ = view->owner;
  mine_ = view->isMine;
  // The match's binding gives the room client no handlers for its objects; these are ours.
  engine::Ref<PlayerNetwork> self(this);
  room::ViewHandlers handlers;
  handlers.remote_call = [self](const room::RemoteCallInfo& call) {
    if (PlayerNetwork* n = self.Get()) n->Dispatch(call);
  };
  handlers.serialize = [self](room::SerializationStream& stream) {
    if (PlayerNetwork* n = self.Get()) n->Serialize(stream);
  };
  room::AppClient(app()).BindView(view_id_, std::move(handlers));
}

void PlayerNetwork::OnDestroy() {
  if (binding_ != Binding::Match) return;
  room::Client& client = room::AppClient(app());
  if (client.FindObject(view_id_)) client.UnbindView(view_id_);
}

void PlayerNetwork::RegisterRpc(const std::string& method, Handler handler) {
  if (binding_ == Binding::Room) {
    if (auto* view = gameObject().GetComponent<room::NetworkView>()) view->RegisterRpc(method, handler);
  }
  rpcs_[method] = std::move(handler);
}

bool PlayerNetwork::RPC(const std::string& method, room::RpcTarget target, room::ValueArray args) {
  if (!IsNetworked()) {
    engine::LogError("remote call '{}' on '{}', which is not networked", method, gameObject().name());
    return false;
  }
  return room::AppClient(app()).RemoteCall(view_id_, method, target, std::move(args));
}

void PlayerNetwork::AddSerializer(Serializer serializer) {
  if (binding_ == Binding::Room) {
    if (auto* view = gameObject().GetComponent<room::NetworkView>()) view->AddSerializer(serializer);
  }
  serializers_.push_back(std::move(serializer));
}

bool PlayerNetwork::NetworkDestroy() {
  if (!IsNetworked()) return false;
  room::Client& client = room::AppClient(app());
  if (!client.FindObject(view_id_)) return false;  // already gone from the room
  return client.Destroy(view_id_);
}

void PlayerNetwork::Dispatch(const room::RemoteCallInfo& call) {
  auto it = rpcs_.find(call.method);
  if (it == rpcs_.end()) {
    engine::LogWarning("no remote call '{}' on view {} ({})", call.method, view_id_, gameObject().name());
    return;
  }
  auto handler = it->second;  // the handler may destroy this object
  handler(call);
}

void PlayerNetwork::Serialize(room::SerializationStream& stream) {
  for (size_t i = 0; i < serializers_.size(); ++i) serializers_[i](stream);
}

PlayerNetwork* NetworkAtRoot(engine::GameObject& object) {
  return RootOf(object).GetComponent<PlayerNetwork>();
}

const float* FloatArg(const room::RemoteCallInfo& call, size_t index) { return Arg<float>(call, index); }
const int32_t* IntArg(const room::RemoteCallInfo& call, size_t index) { return Arg<int32_t>(call, index); }
const bool* BoolArg(const room::RemoteCallInfo& call, size_t index) { return Arg<bool>(call, index); }
const std::string* StringArg(const room::RemoteCallInfo& call, size_t index) {
  return Arg<std::string>(call, index);
}

void LogBadArguments(const room::RemoteCallInfo& call, const char* expected) {
  engine::LogWarning("remote call '{}' from actor {} dropped: arguments are not ({})", call.method,
                     call.sender, expected);
}

}  // namespace players
