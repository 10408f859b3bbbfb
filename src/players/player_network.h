#pragma once
// The networked identity of a player object, its remote calls and serialization, on top of the
// room's NetworkView. A player template adds the view first, then this component; components
// after it ask IsMine() in their Awake and register their calls here.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/room/client.h"
#include "platform/room/network_view.h"

namespace players {

class PlayerNetwork : public engine::Component {
 public:
  using Handler = std::function<void(const room::RemoteCallInfo&)>;
  using Serializer = std::function<void(room::SerializationStream&)>;

  // False for an object that no binding spawned (a plain scene object).
  bool IsNetworked() const { return view_id_ != 0; }
  int32_t ViewId() const { return view_id_; }
  int32_t Owner() const { return owner_; }
  // The owner's copy; an object that is not networked counts as the owner's.
  bool IsMine() const { return !IsNetworked() || mine_; }

  void RegisterRpc(const std::string& method, Handler handler);
  // False (with a log line) when not networked or the room client refused.
  bool RPC(const std::string& method, room::RpcTarget target, room::ValueArray args = {});
  // Serializers run in the order added: the owner writes, other copies read.
  void AddSerializer(Serializer serializer);
  // Destroys the networked object on every client (the owner or the master only).
  bool NetworkDestroy();

  void Awake() override;

 private:
  engine::Ref<room::NetworkView> view_;
  int32_t view_id_ = 0;
  int32_t owner_ = 0;
  bool mine_ = false;
};

// The PlayerNetwork of the networked object at the root of `object`, or null.
PlayerNetwork* NetworkAtRoot(engine::GameObject& object);

// Remote call arguments read with their exact wire types; a call whose arguments differ is
// dropped by its handler with a log line.
const float* FloatArg(const room::RemoteCallInfo& call, size_t index);
const int32_t* IntArg(const room::RemoteCallInfo& call, size_t index);
const bool* BoolArg(const room::RemoteCallInfo& call, size_t index);
const std::string* StringArg(const room::RemoteCallInfo& call, size_t index);
void LogBadArguments(const room::RemoteCallInfo& call, const char* expected);

}  // namespace players
