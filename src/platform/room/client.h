#pragma once
// room::Client: one device's connection to the room service. It needs no engine: whoever owns
// it calls Service(now) to take in what arrived (listeners are called from there) and
// SendOutgoingCommands() to push out what was queued. app_client.h binds a Client to an
// engine App so that both happen on the App's frame.
//
// Offline mode runs the same API with no network: a local one-player room whose callbacks
// come at once, inside the call that caused them (switching offline mode on reports the
// master connection before SetOfflineMode returns).
//
// Ownership: listeners, spawner, despawner, scene loader and view handlers are borrowed; the
// caller removes them before they die. Nothing here is thread safe.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/math.h"
#include "platform/room/log_sink.h"
#include "platform/room/protocol.h"
#include "platform/room/transport.h"
#include "platform/room/value.h"

namespace room {

// Makes the transport for one connection attempt (ENet to a host, loopback to an embedded
// server). Returns null when it cannot; the attempt then fails with ConnectFailed.
using Connector = std::function<std::unique_ptr<ClientTransport>()>;
// Makes the transport to a game server ("host:port") the master sent the client to.
using AddressConnector = std::function<std::unique_ptr<ClientTransport>(const std::string&)>;

struct ClientSettings {
  std::string app_version = "v1";  // clients only meet clients of the same version
  std::string region;              // fixed region code; empty: the server's first
  std::string nickname;
  std::string user_id;
  bool automatically_sync_scene = false;  // follow the scene the master loads
  int serialization_rate = 10;            // serialization ticks per second
  double hello_timeout = 10.0;            // connected but no welcome: give up
  // No answer to a create or join: it fails with JoinTimeout, and the client leaves the room
  // in case the server did put it there.
  double join_timeout = 15.0;
};

enum class ClientState : uint8_t {
  Disconnected,
  Connecting,         // transport opening
  Authenticating,     // hello sent
  ConnectedToMaster,  // may join the lobby or a room
  Joining,            // create / join / join random sent
  Joined,
  Leaving,
};
const char* ToString(ClientState state);

struct Player {
  int32_t actor = 0;
  std::string nickname;
  std::string user_id;
  bool is_local = false;
};

struct RoomInfo {
  std::string name;
  RoomOptions options;
  PropertyList properties;
  std::vector<Player> players;  // join order (ascending actor numbers)
  int32_t master = 0;
  std::string scene;
};

struct EventData {
  uint8_t code = 0;
  Value payload;
  int32_t sender = 0;  // stamped by the server
};

struct NetworkObject {
  int32_t view_id = 0;
  int32_t owner = 0;
  std::string template_name;
  engine::Vector3 position{0.0f};
  engine::Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Value data;  // instantiation data
  bool is_mine = false;
};

struct RemoteCallInfo {
  int32_t view_id = 0;
  std::string method;
  ValueArray args;
  int32_t sender = 0;
};

// One serialization tick of one object: the owner writes values, other copies read them in
// the same order.
class SerializationStream {
 public:
  bool IsWriting() const { return writing_; }
  void SendNext(Value v) { values_.push_back(std::move(v)); }
  // The next value, or null when the owner wrote fewer.
  const Value* ReceiveNext() { return next_ < values_.size() ? &values_[next_++] : nullptr; }
  size_t Count() const { return values_.size(); }
  int32_t Sender() const { return sender_; }

 private:
  friend class Client;
  bool writing_ = true;
  ValueArray values_;
  size_t next_ = 0;
  int32_t sender_ = 0;
};

struct ViewHandlers {
  std::function<void(const RemoteCallInfo&)> remote_call;
  std::function<void(SerializationStream&)> serialize;
};

// Callbacks; override what you need. Called from Service() (online) or from the API call
// itself (offline), on the thread that drives the client.
class ClientListener {
 public:
  virtual ~ClientListener() = default;
  virtual void OnConnectedToMaster() {}
  virtual void OnDisconnected(DisconnectCause) {}
  virtual void OnJoinedLobby() {}
  virtual void OnLeftLobby() {}
  // Only the rooms that changed since the last update (all of them right after joining).
  virtual void OnRoomListUpdate(const std::vector<RoomListEntry>&) {}
  virtual void OnCreatedRoom() {}
  virtual void OnJoinedRoom() {}
  virtual void OnCreateRoomFailed(ErrorCode, const std::string&) {}
  virtual void OnJoinRoomFailed(ErrorCode, const std::string&) {}
  virtual void OnJoinRandomFailed(ErrorCode, const std::string&) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const Player&) {}
  virtual void OnPlayerLeftRoom(const Player&) {}
  virtual void OnMasterClientSwitched(const Player&) {}
  virtual void OnRoomPropertiesUpdate(const PropertyList&) {}
  virtual void OnPlayerNicknameChanged(const Player&) {}
  virtual void OnEvent(const EventData&) {}
};

class Client {
 public:
  explicit Client(Connector connector = {});
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  ClientSettings& Settings();
  void SetConnector(Connector connector);
  // How to reach a game server when the master hands a room over to one; without it such
  // creates and joins fail. The master's link stays open while the client is in that room.
  void SetAddressConnector(AddressConnector connector);
  void SetLogSink(LogSink sink);

  void AddListener(ClientListener* listener);
  void RemoveListener(ClientListener* listener);

  // --- pumping ---------------------------------------------------------------------------
  // Takes in what arrived and calls listeners; runs the serialization tick. `now` in seconds.
  void Service(double now);
  // Pushes queued messages out now.
  void SendOutgoingCommands();
  // While false, received room messages wait (a scene is loading); disconnects still arrive.
  void SetMessageQueueRunning(bool running);
  bool IsMessageQueueRunning() const;

  // --- connection ------------------------------------------------------------------------
  // False (and a log line) when not disconnected or in offline mode.
  bool ConnectUsingSettings();
  // Leaves the room if in one and reports OnDisconnected(ClientRequest) at once.
  void Disconnect();
  void SetOfflineMode(bool offline);
  bool OfflineMode() const;
  ClientState State() const;
  bool IsConnected() const;          // online past the hello, or offline
  bool IsConnectedAndReady() const;  // connected and no operation pending
  bool InLobby() const;
  bool InRoom() const;
  const std::string& Region() const;  // as the server confirmed it
  // Seconds to the server and back, as the connection measures it; below 0 when unknown.
  double RoundTripSeconds() const;

  // --- lobby and rooms -------------------------------------------------------------------
  // Each returns false (with a log line) when it cannot be sent now: not connected, already
  // in a room or joining one, arguments out of range. Failures the server decides come
  // through the listeners.
  bool JoinLobby();
  bool LeaveLobby();
  bool CreateRoom(const std::string& name, const RoomOptions& options,
                  const PropertyList& properties = {});
  bool JoinRoom(const std::string& name);
  bool JoinRandomRoom(const PropertyList& expected = {}, uint8_t max_players = 0);
  // `become_inactive` is accepted for the caller's sake; rooms keep no inactive players.
  bool LeaveRoom(bool become_inactive = false);
  const RoomInfo* CurrentRoom() const;  // null outside a room
  bool SetRoomProperties(const PropertyList& changes);
  // The master only: whether others may join, and whether the lobby lists the room.
  bool SetRoomOpen(bool open);
  bool SetRoomVisible(bool visible);

  // --- players ---------------------------------------------------------------------------
  int32_t LocalActor() const;  // 0 outside a room
  const Player* LocalPlayer() const;
  const Player* FindPlayer(int32_t actor) const;
  int32_t MasterClient() const;
  bool IsMasterClient() const;
  // Only the master's request takes effect; the server refuses others.
  bool SetMasterClient(int32_t actor);
  const std::string& Nickname() const;
  void SetNickname(const std::string& nickname);

  // --- events ----------------------------------------------------------------------------
  // Reliable, in order per sender. Codes from 200 are the service's and refused here.
  bool RaiseEvent(uint8_t code, const Value& payload, Receivers receivers = Receivers::Others);

  // --- networked objects -----------------------------------------------------------------
  // The spawner makes the engine object for a networked object (template, position,
  // rotation); the despawner removes it. Both run for local and remote objects.
  void SetSpawner(std::function<void(const NetworkObject&)> spawner);
  void SetDespawner(std::function<void(const NetworkObject&)> despawner);
  // Spawns at once here (the spawner runs before this returns) and on every other client;
  // later joiners get it too. Returns the view id, 0 when not in a room.
  int32_t Instantiate(const std::string& template_name, const engine::Vector3& position,
                      const engine::Quaternion& rotation, const Value& data = {});
  // The owner or the master only.
  bool Destroy(int32_t view_id);
  // The master only: every networked object of the room, and the buffered calls.
  bool DestroyAll();
  const NetworkObject* FindObject(int32_t view_id) const;
  std::vector<int32_t> ObjectIds() const;  // ascending
  // Drops the object here only: no despawner, nothing sent (its engine object is already
  // gone, e.g. with its scene).
  void ForgetObject(int32_t view_id);
  void BindView(int32_t view_id, ViewHandlers handlers);
  void UnbindView(int32_t view_id);
  // Calls `method` on the object's copies in `target`; All, AllBuffered and AllBufferedReplace
  // run the local copy at once. Buffered calls reach later joiners in the order they were
  // sent; a ...Replace call takes the place of this client's earlier buffered call of `method`
  // on the object (it is replayed where the new one was sent).
  bool RemoteCall(int32_t view_id, const std::string& method, RpcTarget target,
                  ValueArray args = {});

  // --- scenes ----------------------------------------------------------------------------
  void SetSceneLoader(std::function<void(const std::string&)> loader);
  // Loads here; the master also makes it the room's scene, which clients with
  // automatically_sync_scene follow and joiners load on entry.
  bool LoadScene(const std::string& scene);

  // Count of messages the server refused (it says why in the log).
  uint64_t ServerRejections() const;
  // Why the client last left a room (None before any): ClientRequest for a leave or disconnect
  // of its own; GameServerLost or Kicked when the room's game server went silent, shut down or
  // put it out (the client is back on the master then, with OnLeftRoom and
  // OnConnectedToMaster); otherwise the cause of the disconnect that took the room.
  DisconnectCause RoomLeftCause() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace room
