#pragma once
// The engine side of networked objects. The template of a networked object adds a
// NetworkView as its first component; when the App's room client spawns the object (here or
// for another client), the view learns its id and owner in its Awake, so components added
// after it can ask IsMine() in theirs. Remote calls reach methods registered by name on the
// view; serializers registered on the view write (owner) or read (other copies) the
// per-object stream in the order they were added.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/room/client.h"

namespace engine {
class App;
}

namespace room {

class NetworkView : public engine::Component {
 public:
  int32_t ViewId() const { return view_id_; }
  int32_t Owner() const { return owner_; }
  bool IsMine() const { return mine_; }
  // False for a view that was not spawned through the room service (a plain scene object).
  bool IsNetworked() const { return view_id_ != 0; }
  const std::string& TemplateName() const { return template_name_; }
  const Value& InstantiationData() const { return data_; }

  // `handler` runs on this copy when a remote call named `method` arrives for this object.
  void RegisterRpc(const std::string& method, std::function<void(const RemoteCallInfo&)> handler);
  // Sends a remote call through the App's room client; false when it could not be sent.
  bool RPC(const std::string& method, RpcTarget target, ValueArray args = {});
  // One serialization step of one component; see SerializationStream::IsWriting.
  void AddSerializer(std::function<void(SerializationStream&)> serializer);

  void Awake() override;
  void OnDestroy() override;

 private:
  friend void UseEngineObjects(engine::App& app);
  void Attach(const NetworkObject& object);
  void OnRemoteCall(const RemoteCallInfo& call);
  void OnSerialize(SerializationStream& stream);

  int32_t view_id_ = 0;
  int32_t owner_ = 0;
  bool mine_ = false;
  std::string template_name_;
  Value data_;
  std::map<std::string, std::function<void(const RemoteCallInfo&)>> rpcs_;
  std::vector<std::function<void(SerializationStream&)>> serializers_;
};

// Makes the App's room client create networked objects from engine templates (at the spawn
// position and rotation) and remove them with the engine. AppClient() does this on creation;
// call it again after replacing the spawner by hand.
void UseEngineObjects(engine::App& app);

// Spawns through the App's room client; the engine object, or null when not in a room or the
// template is missing.
engine::Ref<engine::GameObject> NetworkInstantiate(engine::App& app,
                                                   const std::string& template_name,
                                                   const engine::Vector3& position,
                                                   const engine::Quaternion& rotation,
                                                   const Value& data = {});
// Destroys a networked object on every client (owner or master only).
bool NetworkDestroy(engine::App& app, engine::GameObject* object);
// The engine object of a view id on this App, or null.
engine::Ref<engine::GameObject> FindNetworkObject(engine::App& app, int32_t view_id);

}  // namespace room
