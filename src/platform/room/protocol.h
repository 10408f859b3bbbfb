#pragma once
// Messages between room clients and the room server. Every message is one transport packet:
// a MessageType byte, then its fields (see codec.h for field encodings).
//
// The three high-rate messages (RaiseEvent, RemoteCall, Serialize) are laid out so that the
// server can relay them without decoding the payload: it checks the payload once
// (Reader::SkipValue), then writes [relay type][fields it adds][the client's tail bytes].
// Their relays are built with the Build*Relay helpers, once per message, and the same bytes
// go to every receiver.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/room/codec.h"
#include "platform/room/value.h"

namespace room {

// What clients send; the server also takes every older version from kOldestProtocolVersion
// (each version only adds to the one before: 2 added the replacing buffered call targets).
inline constexpr uint16_t kProtocolVersion = 2;
inline constexpr uint16_t kOldestProtocolVersion = 1;

// Limits checked by the server; clients check the same before sending.
inline constexpr size_t kMaxMessageSize = 64 * 1024;
inline constexpr size_t kMaxNameLength = 128;  // room, template and scene names
inline constexpr size_t kMaxShortString = 64;  // app version, region, nickname, keys, methods
inline constexpr size_t kMaxUserIdLength = 128;
inline constexpr size_t kMaxProperties = 64;  // properties in one room or one update
inline constexpr size_t kMaxSerializeEntries = 256;

// Actor numbers start at 1 and are never reused in a room. A client allocates the view ids
// of its networked objects as actor * kViewIdStride + n (n >= 1), so the server can check
// who owns an id from the id alone and two clients never collide.
inline constexpr int32_t kMaxActorNumber = 2047;
inline constexpr int32_t kViewIdStride = 1 << 20;
inline int32_t ViewIdActor(int32_t view_id) {
  return view_id / kViewIdStride;
}

enum class MessageType : uint8_t {
  // client -> server
  Hello = 1,
  JoinLobby = 2,
  LeaveLobby = 3,
  CreateRoom = 4,
  JoinRoom = 5,
  JoinRandom = 6,
  LeaveRoom = 7,
  SetRoomProperties = 8,
  SetMaster = 9,
  RaiseEvent = 10,
  Instantiate = 11,
  Destroy = 12,
  DestroyAll = 13,
  RemoteCall = 14,
  Serialize = 15,
  LoadScene = 16,
  SetNickname = 17,
  SetRoomFlags = 18,
  // to a game server: a join token, then a whole CreateRoom or JoinRoom message
  JoinWithToken = 19,
  // server -> client
  Welcome = 64,
  HelloRejected = 65,
  JoinedLobby = 66,
  LeftLobby = 67,
  RoomList = 68,
  JoinedRoom = 69,
  OperationFailed = 70,
  LeftRoom = 71,
  ActorJoined = 72,
  ActorLeft = 73,
  MasterChanged = 74,
  RoomPropertiesChanged = 75,
  EventRelay = 76,
  Instantiated = 77,
  Destroyed = 78,
  RemoteCallRelay = 79,
  SerializeRelay = 80,
  SceneChanged = 81,
  Error = 82,
  Kick = 83,
  NicknameChanged = 84,
  RoomFlagsChanged = 85,
  // from the master: the room is on a game server; go there with the token
  JoinRedirect = 86,
};
const char* ToString(MessageType type);

// Event codes from kFirstServiceEventCode up belong to the service; clients may not raise them.
inline constexpr uint8_t kFirstServiceEventCode = 200;

enum class Receivers : uint8_t { Others = 0, All = 1, MasterClient = 2 };

enum class RpcTarget : uint8_t {
  All = 0,  // everyone, the caller at once
  Others = 1,
  MasterClient = 2,
  AllBuffered = 3,     // All, and replayed to later joiners
  OthersBuffered = 4,  // Others, and replayed to later joiners
  // Protocol 2: as AllBuffered / OthersBuffered, and the sender's earlier buffered call of the
  // same method on the same object leaves the buffer, so a state sent again replaces itself.
  AllBufferedReplace = 5,
  OthersBufferedReplace = 6,
};
inline bool IsBuffered(RpcTarget t) {
  return t == RpcTarget::AllBuffered || t == RpcTarget::OthersBuffered ||
         t == RpcTarget::AllBufferedReplace || t == RpcTarget::OthersBufferedReplace;
}
inline bool ReplacesBuffered(RpcTarget t) {
  return t == RpcTarget::AllBufferedReplace || t == RpcTarget::OthersBufferedReplace;
}
// Whether the caller's own copy runs the call (at once, not through the server).
inline bool ReachesCaller(RpcTarget t) {
  return t == RpcTarget::All || t == RpcTarget::AllBuffered || t == RpcTarget::AllBufferedReplace;
}

// Answers to create / join / join-random, and to hello.
enum class ErrorCode : int16_t {
  Ok = 0,
  RoomNameTaken = 1,  // create: a room of that name exists
  RoomNotFound = 2,   // join by name
  RoomFull = 3,       // join by name
  RoomClosed = 4,     // join by name
  NoMatchFound = 5,   // join random: no visible, open, not full room matches
  AlreadyInRoom = 6,
  InvalidRequest = 7,  // names or options out of range
  InvalidRegion = 8,   // hello: the server has no such region
  ProtocolMismatch = 9,
  ServerFull = 10,
  JoinTimeout = 11,  // the client's own: no answer to a create or join in time
  InvalidToken = 12,  // a game server refused the join token (see TokenRefusal)
  GameServerLost = 13,  // the client's own: the game server's link went during the join
};
const char* ToString(ErrorCode code);

// Why the server refused a message; each has a counter.
enum class RejectReason : uint8_t {
  Malformed,  // does not parse, or breaks a codec limit
  TooLarge,
  UnknownMessage,     // type byte not a client message
  NotWelcomed,        // anything but Hello before the hello
  AlreadyWelcomed,    // a second Hello
  NotInRoom,          // a room message from a client in no room
  NotMaster,          // master-only operation from another actor
  ReservedEventCode,  // event code of the service
  UnknownObject,      // view id not alive in the room
  NotOwner,           // destroy or serialize of another actor's object
  BadViewId,          // spawn with an id outside the sender's range, or already alive
  BadArgument,        // value outside what the operation allows (unknown actor, bad target)
  Count,
};
inline constexpr size_t kRejectReasonCount = static_cast<size_t>(RejectReason::Count);
const char* ToString(RejectReason reason);

enum class KickReason : uint8_t {
  TooManyRejected,
  ServerShutdown,
  ServerFull,
  HelloTimeout,
  AddressLimit,  // too many connections from one host
  IdleTimeout,   // welcomed, then joined neither lobby nor room in time
  RateLimited,   // over the per-client traffic budget
  SlowReader,    // let too much wait unread for too long
};
const char* ToString(KickReason reason);

// Ordered key/value list. Order is kept as set; keys are unique.
using PropertyList = std::vector<std::pair<std::string, Value>>;
const Value* FindProperty(const PropertyList& props, std::string_view key);
// Applies `changes`: a null value removes the key, others insert or replace.
void MergeProperties(PropertyList& props, const PropertyList& changes);

struct RoomOptions {
  uint8_t max_players = 0;  // 0: no limit beyond the server's
  bool visible = true;
  bool open = true;
  bool cleanup_cache_on_leave = true;  // a leaver's objects and buffered calls go with it
  bool publish_user_id = false;
  std::vector<std::string> lobby_properties;  // keys shown in the lobby list, in this order
};

struct ActorInfo {
  int32_t actor = 0;
  std::string nickname;
  std::string user_id;  // empty unless the room publishes user ids
};

struct RoomListEntry {
  std::string name;
  bool removed = false;  // gone from the server
  bool visible = true;
  bool open = true;
  uint8_t player_count = 0;
  uint8_t max_players = 0;
  PropertyList properties;  // lobby-listed subset only
};

// --- message bodies ----------------------------------------------------------------------
struct HelloMsg {
  uint16_t protocol_version = kProtocolVersion;
  std::string app_version, region, nickname, user_id;
};
struct HelloRejectedMsg {
  ErrorCode code = ErrorCode::Ok;
  std::string message;
};
struct RoomListMsg {
  bool full = false;  // replaces the whole list (on lobby join); otherwise changed rooms only
  std::vector<RoomListEntry> rooms;
};
struct CreateRoomMsg {
  std::string name;
  RoomOptions options;
  PropertyList properties;
};
struct JoinRandomMsg {
  PropertyList expected;
  uint8_t max_players = 0;  // 0: any
};
struct JoinedRoomMsg {
  bool created = false;
  std::string name;
  int32_t local_actor = 0;
  int32_t master_actor = 0;
  RoomOptions options;
  PropertyList properties;
  std::vector<ActorInfo> actors;  // join order, the local actor included
  std::string scene;
};
struct OperationFailedMsg {
  MessageType operation = MessageType::CreateRoom;
  ErrorCode code = ErrorCode::Ok;
  std::string message;
};
struct RoomPropertiesChangedMsg {
  int32_t sender = 0;
  PropertyList changes;
};
struct ErrorMsg {
  MessageType request = MessageType::Hello;
  RejectReason reason = RejectReason::Malformed;
  std::string message;
};
struct KickMsg {
  KickReason reason = KickReason::TooManyRejected;
  std::string message;
};
struct SceneChangedMsg {
  int32_t sender = 0;
  std::string scene;
};
// SetRoomFlags (client: which flags to change) and RoomFlagsChanged (server: both flags).
struct RoomFlagsMsg {
  bool set_open = true, open = true;
  bool set_visible = true, visible = true;
};

// The master's answer to a create or join when rooms live on game servers.
struct JoinRedirectMsg {
  MessageType operation = MessageType::CreateRoom;  // what the client asked for
  std::string room;                                 // the room to create or join there
  std::string address;                              // the game server, "host:port"
  Bytes token;
};

struct NicknameChangedMsg {
  int32_t actor = 0;
  std::string nickname;
};

// Parsed views of the relayed messages; spans point into the received packet.
struct EventRelayView {
  uint8_t code = 0;
  int32_t sender = 0;
  std::span<const uint8_t> payload;  // one encoded Value
};
struct InstantiatedView {
  int32_t owner = 0;
  int32_t view_id = 0;
  std::string_view template_name;
  engine::Vector3 position{0.0f};
  engine::Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::span<const uint8_t> data;  // one encoded Value
};
struct RemoteCallRelayView {
  int32_t sender = 0;
  int32_t view_id = 0;
  std::string_view method;
  std::span<const uint8_t> args;  // one encoded Value
};
struct SerializeEntryView {
  int32_t view_id = 0;
  std::span<const uint8_t> values;  // one encoded Value (an array)
};

// --- encoding (client and server) --------------------------------------------------------
// Each Encode* appends one whole message to `out`.
void EncodeHello(const HelloMsg& m, Bytes& out);
void EncodeEmpty(MessageType type, Bytes& out);  // JoinLobby, LeaveLobby, DestroyAll, ...
void EncodeCreateRoom(const CreateRoomMsg& m, Bytes& out);
void EncodeJoinRoom(std::string_view name, Bytes& out);
void EncodeJoinRandom(const JoinRandomMsg& m, Bytes& out);
void EncodeLeaveRoom(bool become_inactive, Bytes& out);
void EncodeSetRoomProperties(const PropertyList& changes, Bytes& out);
void EncodeActorMessage(MessageType type, int32_t actor,
                        Bytes& out);  // SetMaster, ActorLeft, MasterChanged
void EncodeRaiseEvent(uint8_t code, Receivers receivers, const Value& payload, Bytes& out);
void EncodeInstantiate(int32_t view_id, std::string_view template_name,
                       const engine::Vector3& position, const engine::Quaternion& rotation,
                       const Value& data, Bytes& out);
void EncodeViewIds(MessageType type, std::span<const int32_t> view_ids,
                   Bytes& out);  // Destroy, Destroyed
void EncodeRemoteCall(int32_t view_id, RpcTarget target, std::string_view method, const Value& args,
                      Bytes& out);
// Serialize: entries of (view id, values array).
void EncodeSerialize(std::span<const std::pair<int32_t, Value>> entries, Bytes& out);
void EncodeString(MessageType type, std::string_view s,
                  Bytes& out);  // LoadScene, SetNickname, JoinRoom

void EncodeHelloRejected(const HelloRejectedMsg& m, Bytes& out);
void EncodeRoomList(const RoomListMsg& m, Bytes& out);
void EncodeJoinedRoom(const JoinedRoomMsg& m, Bytes& out);
void EncodeOperationFailed(const OperationFailedMsg& m, Bytes& out);
void EncodeActorJoined(const ActorInfo& a, Bytes& out);
void EncodeRoomPropertiesChanged(const RoomPropertiesChangedMsg& m, Bytes& out);
void EncodeError(const ErrorMsg& m, Bytes& out);
void EncodeKick(const KickMsg& m, Bytes& out);
void EncodeSceneChanged(const SceneChangedMsg& m, Bytes& out);
void EncodeNicknameChanged(const NicknameChangedMsg& m, Bytes& out);
void EncodeRoomFlags(MessageType type, const RoomFlagsMsg& m, Bytes& out);
void EncodeJoinRedirect(const JoinRedirectMsg& m, Bytes& out);
// `inner` is one whole CreateRoom or JoinRoom message.
void EncodeJoinWithToken(std::span<const uint8_t> token, std::span<const uint8_t> inner,
                         Bytes& out);

// --- decoding ----------------------------------------------------------------------------
// Each Decode* reads the body after the type byte and returns false on malformed input
// (the reader then holds the reason, or it is a field out of range). Bodies must be used up.
bool DecodeHello(Reader& r, HelloMsg& m);
bool DecodeCreateRoom(Reader& r, const CodecLimits& limits, CreateRoomMsg& m);
bool DecodeJoinRandom(Reader& r, const CodecLimits& limits, JoinRandomMsg& m);
bool DecodeProperties(Reader& r, const CodecLimits& limits, PropertyList& props);
bool DecodeViewIds(Reader& r, std::vector<int32_t>& ids);

bool DecodeHelloRejected(Reader& r, HelloRejectedMsg& m);
bool DecodeRoomList(Reader& r, const CodecLimits& limits, RoomListMsg& m);
bool DecodeJoinedRoom(Reader& r, const CodecLimits& limits, JoinedRoomMsg& m);
bool DecodeOperationFailed(Reader& r, OperationFailedMsg& m);
bool DecodeActorInfo(Reader& r, ActorInfo& a);
bool DecodeRoomPropertiesChanged(Reader& r, const CodecLimits& limits, RoomPropertiesChangedMsg& m);
bool DecodeError(Reader& r, ErrorMsg& m);
bool DecodeKick(Reader& r, KickMsg& m);
bool DecodeSceneChanged(Reader& r, SceneChangedMsg& m);
bool DecodeNicknameChanged(Reader& r, NicknameChangedMsg& m);
bool DecodeRoomFlags(Reader& r, RoomFlagsMsg& m);
bool DecodeJoinRedirect(Reader& r, JoinRedirectMsg& m);
// The token, and the inner message as a view of the rest of the input.
bool DecodeJoinWithToken(Reader& r, std::span<const uint8_t>& token,
                         std::span<const uint8_t>& inner);
bool DecodeEventRelay(Reader& r, const CodecLimits& limits, EventRelayView& m);
bool DecodeInstantiated(Reader& r, const CodecLimits& limits, InstantiatedView& m);
bool DecodeRemoteCallRelay(Reader& r, const CodecLimits& limits, RemoteCallRelayView& m);
// SerializeRelay: sender, then entries.
bool DecodeSerializeRelay(Reader& r, const CodecLimits& limits, int32_t& sender,
                          std::vector<SerializeEntryView>& entries);

}  // namespace room
