/*
 * Converts room messages to and from bytes. An encoder appends one type byte and then the fields
 * in a fixed order; its decoder expects a Reader already past that byte and reads the same fields
 * in the same order, so the two must change together. Decoders check counts before looping on them
 * and return false on bad input, when the output may be partly filled and must be ignored. Small
 * helpers carry the layouts that several messages share, and the ToString functions give names for
 * the enums.
 */
#include "platform/room/protocol.h"

#include <algorithm>

namespace room {

// The switch has no default, so compilers that check enum switches can point out a missing
// enumerator. The final return still matters: DecodeOperationFailed and DecodeError cast a raw
// byte to MessageType without a range check, so a value outside the enum can arrive here.
const char* ToString(MessageType type) {
  switch (type) {
    case MessageType::Hello:
      return "Hello";
    case MessageType::JoinLobby:
      return "JoinLobby";
    case MessageType::LeaveLobby:
      return "LeaveLobby";
    case MessageType::CreateRoom:
      return "CreateRoom";
    case MessageType::JoinRoom:
      return "JoinRoom";
    case MessageType::JoinRandom:
      return "JoinRandom";
    case MessageType::LeaveRoom:
      return "LeaveRoom";
    case MessageType::SetRoomProperties:
      return "SetRoomProperties";
    case MessageType::SetMaster:
      return "SetMaster";
    case MessageType::RaiseEvent:
      return "RaiseEvent";
    case MessageType::Instantiate:
      return "Instantiate";
    case MessageType::Destroy:
      return "Destroy";
    case MessageType::DestroyAll:
      return "DestroyAll";
    case MessageType::RemoteCall:
      return "RemoteCall";
    case MessageType::Serialize:
      return "Serialize";
    case MessageType::LoadScene:
      return "LoadScene";
    case MessageType::SetNickname:
      return "SetNickname";
    case MessageType::SetRoomFlags:
      return "SetRoomFlags";
    case MessageType::JoinWithToken:
      return "JoinWithToken";
    case MessageType::Welcome:
      return "Welcome";
    case MessageType::HelloRejected:
      return "HelloRejected";
    case MessageType::JoinedLobby:
      return "JoinedLobby";
    case MessageType::LeftLobby:
      return "LeftLobby";
    case MessageType::RoomList:
      return "RoomList";
    case MessageType::JoinedRoom:
      return "JoinedRoom";
    case MessageType::OperationFailed:
      return "OperationFailed";
    case MessageType::LeftRoom:
      return "LeftRoom";
    case MessageType::ActorJoined:
      return "ActorJoined";
    case MessageType::ActorLeft:
      return "ActorLeft";
    case MessageType::MasterChanged:
      return "MasterChanged";
    case MessageType::RoomPropertiesChanged:
      return "RoomPropertiesChanged";
    case MessageType::EventRelay:
      return "EventRelay";
    case MessageType::Instantiated:
      return "Instantiated";
    case MessageType::Destroyed:
      return "Destroyed";
    case MessageType::RemoteCallRelay:
      return "RemoteCallRelay";
    case MessageType::SerializeRelay:
      return "SerializeRelay";
    case MessageType::SceneChanged:
      return "SceneChanged";
    case MessageType::Error:
      return "Error";
    case MessageType::Kick:
      return "Kick";
    case MessageType::NicknameChanged:
      return "NicknameChanged";
    case MessageType::RoomFlagsChanged:
      return "RoomFlagsChanged";
    case MessageType::JoinRedirect:
      return "JoinRedirect";
  }
  return "Unknown";
}

// Codes come off the wire as an unchecked 16-bit number, so a number this build does not list
// reaches the final return instead of failing the decode.
const char* ToString(ErrorCode code) {
  switch (code) {
    case ErrorCode::Ok:
      return "Ok";
    case ErrorCode::RoomNameTaken:
      return "RoomNameTaken";
    case ErrorCode::RoomNotFound:
      return "RoomNotFound";
    case ErrorCode::RoomFull:
      return "RoomFull";
    case ErrorCode::RoomClosed:
      return "RoomClosed";
    case ErrorCode::NoMatchFound:
      return "NoMatchFound";
    case ErrorCode::AlreadyInRoom:
      return "AlreadyInRoom";
    case ErrorCode::InvalidRequest:
      return "InvalidRequest";
    case ErrorCode::InvalidRegion:
      return "InvalidRegion";
    case ErrorCode::ProtocolMismatch:
      return "ProtocolMismatch";
    case ErrorCode::ServerFull:
      return "ServerFull";
    case ErrorCode::JoinTimeout:
      return "JoinTimeout";
    case ErrorCode::InvalidToken:
      return "InvalidToken";
    case ErrorCode::GameServerLost:
      return "GameServerLost";
  }
  return "Unknown";
}

const char* ToString(RejectReason reason) {
  switch (reason) {
    case RejectReason::Malformed:
      return "malformed";
    case RejectReason::TooLarge:
      return "too_large";
    case RejectReason::UnknownMessage:
      return "unknown_message";
    case RejectReason::NotWelcomed:
      return "not_welcomed";
    case RejectReason::AlreadyWelcomed:
      return "already_welcomed";
    case RejectReason::NotInRoom:
      return "not_in_room";
    case RejectReason::NotMaster:
      return "not_master";
    case RejectReason::ReservedEventCode:
      return "reserved_event_code";
    case RejectReason::UnknownObject:
      return "unknown_object";
    case RejectReason::NotOwner:
      return "not_owner";
    case RejectReason::BadViewId:
      return "bad_view_id";
    case RejectReason::BadArgument:
      return "bad_argument";
    // Count is the number of reasons and not a reason; it is listed to keep the switch complete
    // and shares the fallback text.
    case RejectReason::Count:
      break;
  }
  return "unknown";
}

const char* ToString(KickReason reason) {
  switch (reason) {
    case KickReason::TooManyRejected:
      return "too many rejected messages";
    case KickReason::ServerShutdown:
      return "server shutting down";
    case KickReason::ServerFull:
      return "server full";
    case KickReason::HelloTimeout:
      return "no hello in time";
    case KickReason::AddressLimit:
      return "too many connections from this address";
    case KickReason::IdleTimeout:
      return "joined nothing in time";
    case KickReason::RateLimited:
      return "sent more than the traffic budget";
    case KickReason::SlowReader:
      return "left too much unread";
  }
  return "unknown";
}

// Linear search that returns the first match, or null when the key is absent. The pointer refers
// into the list, so it is good only until the list is changed. A key stored with a null Value
// still gives a non-null pointer.
const Value* FindProperty(const PropertyList& props, std::string_view key) {
  for (const auto& [k, v] : props)
    if (k == key) return &v;
  return nullptr;
}

// Applies changes in order: a null value removes the key, another value overwrites it in place or
// is appended. For example a=1, b=2 merged with a=null, c=3, b=5 becomes b=5, c=3. The two lists
// must be different objects, because erasing or appending would invalidate the loop over changes.
void MergeProperties(PropertyList& props, const PropertyList& changes) {
  for (const auto& change : changes) {
    const std::string& key = change.first;
    const Value& value = change.second;
    auto it =
        std::find_if(props.begin(), props.end(), [&](const auto& p) { return p.first == key; });
    if (value.IsNull()) {
      // Removing a key that is not there does nothing, so a null is never stored by a merge.
      if (it != props.end()) props.erase(it);
    } else if (it != props.end()) {
      it->second = value;
    } else {
      props.emplace_back(key, value);
    }
  }
}

namespace {

// Appends without clearing, so the caller decides what is already in the buffer; a message meant
// to stand alone needs an empty one.
void Begin(MessageType type, Bytes& out) {
  out.push_back(static_cast<uint8_t>(type));
}

// Writes the count and then key and value pairs. Nothing is capped here, but DecodeProperties
// refuses more than kMaxProperties entries and repeated keys, so the caller has to keep to those
// rules.
void PutProperties(Writer& w, const PropertyList& props) {
  w.Varint(static_cast<uint32_t>(props.size()));
  for (const auto& [k, v] : props) {
    w.Str(k);
    w.WriteValue(v);
  }
}

void PutOptions(Writer& w, const RoomOptions& o) {
  w.U8(o.max_players);
  // Four flags share one byte: a room that is visible, open and cleans up its cache, without
  // publishing user ids, is 1 + 2 + 4 = 7. GetOptions takes the same bits apart.
  w.U8(static_cast<uint8_t>((o.visible ? 1 : 0) | (o.open ? 2 : 0) |
                            (o.cleanup_cache_on_leave ? 4 : 0) | (o.publish_user_id ? 8 : 0)));
  w.Varint(static_cast<uint32_t>(o.lobby_properties.size()));
  for (const auto& k : o.lobby_properties) w.Str(k);
}

void PutActor(Writer& w, const ActorInfo& a) {
  w.I32(a.actor);
  w.Str(a.nickname);
  w.Str(a.user_id);
}

// Copies the text into a string of its own, so the result does not depend on the packet buffer.
// The output is assigned even when the read failed; only the return value tells.
bool GetString(Reader& r, size_t max, std::string& out) {
  out = std::string(r.Str(max));
  return r.ok();
}

bool GetOptions(Reader& r, RoomOptions& o) {
  o.max_players = r.U8();
  uint8_t flags = r.U8();
  // 15 is all four known flags together (1 + 2 + 4 + 8), so a byte with a higher bit set is
  // refused rather than partly understood.
  if (!r.ok() || flags > 15) return false;
  o.visible = flags & 1;
  o.open = flags & 2;
  o.cleanup_cache_on_leave = flags & 4;
  o.publish_user_id = flags & 8;
  uint32_t n = r.Varint();
  // The count is checked before the loop, so a broken length cannot drive it.
  if (!r.ok() || n > kMaxProperties) return false;
  o.lobby_properties.clear();
  for (uint32_t i = 0; i < n; ++i) {
    std::string k;
    if (!GetString(r, kMaxShortString, k)) return false;
    o.lobby_properties.push_back(std::move(k));
  }
  return true;
}

// Requires that the whole message was used up, so trailing bytes make it invalid. It is also where
// a failed number read is caught when a decoder did not test ok() on the way.
bool End(Reader& r) {
  return r.ok() && r.AtEnd();
}

}  // namespace

// Reads what PutProperties wrote. It does not check for the end of the message, because other
// fields may follow the list, as in JoinRandom and JoinedRoom.
bool DecodeProperties(Reader& r, const CodecLimits& limits, PropertyList& props) {
  uint32_t n = r.Varint();
  // The limit comes before reserve, so a wrong count cannot ask for a huge allocation. It also
  // bounds the duplicate search below, whose cost grows with the square of the count.
  if (!r.ok() || n > kMaxProperties) return false;
  props.clear();
  props.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    std::string key(r.Str(kMaxShortString));
    Value v = r.ReadValue(limits);
    // One test covers both the key and the value read above, before either is stored.
    if (!r.ok()) return false;
    // Duplicate keys would make the list's meaning depend on order; refuse them.
    if (FindProperty(props, key)) return false;
    props.emplace_back(std::move(key), std::move(v));
  }
  return true;
}

// --- client -> server --------------------------------------------------------------------

void EncodeHello(const HelloMsg& m, Bytes& out) {
  Begin(MessageType::Hello, out);
  Writer w(out);
  w.U16(m.protocol_version);
  w.Str(m.app_version);
  w.Str(m.region);
  w.Str(m.nickname);
  w.Str(m.user_id);
}

// A version of any value decodes; comparing it is left to the caller. The user id has a length
// limit of its own, while the other strings share the short one.
bool DecodeHello(Reader& r, HelloMsg& m) {
  m.protocol_version = r.U16();
  return GetString(r, kMaxShortString, m.app_version) && GetString(r, kMaxShortString, m.region) &&
         GetString(r, kMaxShortString, m.nickname) && GetString(r, kMaxUserIdLength, m.user_id) &&
         End(r);
}

// For messages that consist of the type byte alone.
void EncodeEmpty(MessageType type, Bytes& out) {
  Begin(type, out);
}

void EncodeCreateRoom(const CreateRoomMsg& m, Bytes& out) {
  Begin(MessageType::CreateRoom, out);
  Writer w(out);
  w.Str(m.name);
  PutOptions(w, m.options);
  PutProperties(w, m.properties);
}

bool DecodeCreateRoom(Reader& r, const CodecLimits& limits, CreateRoomMsg& m) {
  // The && chain fixes the reading order and stops at the first failure, so its operands must stay
  // in the order EncodeCreateRoom writes them.
  return GetString(r, kMaxNameLength, m.name) && GetOptions(r, m.options) &&
         DecodeProperties(r, limits, m.properties) && End(r);
}

void EncodeJoinRoom(std::string_view name, Bytes& out) {
  EncodeString(MessageType::JoinRoom, name, out);
}

void EncodeJoinRandom(const JoinRandomMsg& m, Bytes& out) {
  Begin(MessageType::JoinRandom, out);
  Writer w(out);
  PutProperties(w, m.expected);
  w.U8(m.max_players);
}

bool DecodeJoinRandom(Reader& r, const CodecLimits& limits, JoinRandomMsg& m) {
  if (!DecodeProperties(r, limits, m.expected)) return false;
  // Not tested on its own; End reports a failed read.
  m.max_players = r.U8();
  return End(r);
}

void EncodeLeaveRoom(bool become_inactive, Bytes& out) {
  Begin(MessageType::LeaveRoom, out);
  Writer(out).Bool(become_inactive);
}

void EncodeSetRoomProperties(const PropertyList& changes, Bytes& out) {
  Begin(MessageType::SetRoomProperties, out);
  Writer w(out);
  // Null values are written like others, so a receiver that applies the list with MergeProperties
  // removes those keys.
  PutProperties(w, changes);
}

// Shared layout for messages whose whole body is one actor number; the caller picks the type.
void EncodeActorMessage(MessageType type, int32_t actor, Bytes& out) {
  Begin(type, out);
  Writer(out).I32(actor);
}

void EncodeRaiseEvent(uint8_t code, Receivers receivers, const Value& payload, Bytes& out) {
  Begin(MessageType::RaiseEvent, out);
  Writer w(out);
  w.U8(code);
  w.U8(static_cast<uint8_t>(receivers));
  w.WriteValue(payload);
}

// After the type byte, the body has the same sequence that DecodeInstantiated reads behind its
// leading owner id.
void EncodeInstantiate(int32_t view_id, std::string_view template_name,
                       const engine::Vector3& position, const engine::Quaternion& rotation,
                       const Value& data, Bytes& out) {
  Begin(MessageType::Instantiate, out);
  Writer w(out);
  w.I32(view_id);
  w.Str(template_name);
  w.Vec3(position);
  w.Quat(rotation);
  w.WriteValue(data);
}

// Ids are written as fixed 32-bit numbers, and DecodeViewIds relies on that width to check the
// count.
void EncodeViewIds(MessageType type, std::span<const int32_t> view_ids, Bytes& out) {
  Begin(type, out);
  Writer w(out);
  w.Varint(static_cast<uint32_t>(view_ids.size()));
  for (int32_t id : view_ids) w.I32(id);
}

bool DecodeViewIds(Reader& r, std::vector<int32_t>& ids) {
  uint32_t n = r.Varint();
  // Each id takes 4 bytes, so a larger count cannot be true and is refused before reserve. With 10
  // bytes left at most 2 ids pass; they use 8 bytes, and End then refuses the 2 left over. A count
  // of 0 gives an empty list and succeeds.
  if (!r.ok() || n > r.remaining() / 4) return false;
  ids.clear();
  ids.reserve(n);
  for (uint32_t i = 0; i < n; ++i) ids.push_back(r.I32());
  return End(r);
}

// The request starts with the one-byte target; the form read by DecodeRemoteCallRelay has the
// 32-bit sender in that place, followed by the same view id, method and arguments.
void EncodeRemoteCall(int32_t view_id, RpcTarget target, std::string_view method, const Value& args,
                      Bytes& out) {
  Begin(MessageType::RemoteCall, out);
  Writer w(out);
  w.U8(static_cast<uint8_t>(target));
  w.I32(view_id);
  w.Str(method);
  w.WriteValue(args);
}

void EncodeSerialize(std::span<const std::pair<int32_t, Value>> entries, Bytes& out) {
  Begin(MessageType::Serialize, out);
  Writer w(out);
  // The count is not capped here. DecodeSerializeRelay refuses more than kMaxSerializeEntries, so
  // a large batch has to be split before it is encoded.
  w.Varint(static_cast<uint32_t>(entries.size()));
  for (const auto& [id, values] : entries) {
    w.I32(id);
    w.WriteValue(values);
  }
}

void EncodeString(MessageType type, std::string_view s, Bytes& out) {
  Begin(type, out);
  Writer(out).Str(s);
}

// --- server -> client --------------------------------------------------------------------

void EncodeHelloRejected(const HelloRejectedMsg& m, Bytes& out) {
  Begin(MessageType::HelloRejected, out);
  Writer w(out);
  w.I16(static_cast<int16_t>(m.code));
  w.Str(m.message);
}

bool DecodeHelloRejected(Reader& r, HelloRejectedMsg& m) {
  // The code is cast without a range check, so a rejection with an unfamiliar code still delivers
  // its message text.
  m.code = static_cast<ErrorCode>(r.I16());
  return GetString(r, kMaxMessageSize, m.message) && End(r);
}

void EncodeRoomList(const RoomListMsg& m, Bytes& out) {
  Begin(MessageType::RoomList, out);
  Writer w(out);
  w.Bool(m.full);
  w.Varint(static_cast<uint32_t>(m.rooms.size()));
  for (const RoomListEntry& e : m.rooms) {
    w.Str(e.name);
    // The bits differ from those in PutOptions, where visible is 1 and open is 2: here removed is
    // 1, visible 2 and open 4, so a listed room that is visible and open is 6.
    w.U8(static_cast<uint8_t>((e.removed ? 1 : 0) | (e.visible ? 2 : 0) | (e.open ? 4 : 0)));
    w.U8(e.player_count);
    w.U8(e.max_players);
    PutProperties(w, e.properties);
  }
}

bool DecodeRoomList(Reader& r, const CodecLimits& limits, RoomListMsg& m) {
  m.full = r.Bool();
  uint32_t n = r.Varint();
  // An entry takes several bytes, so the bytes left are only a loose upper bound. The list is
  // therefore grown entry by entry instead of being reserved for n, and a count that is too high
  // fails at the first missing entry.
  if (!r.ok() || n > r.remaining()) return false;
  m.rooms.clear();
  for (uint32_t i = 0; i < n; ++i) {
    RoomListEntry e;
    if (!GetString(r, kMaxNameLength, e.name)) return false;
    // Higher bits are ignored here, unlike in GetOptions. A failed read of this byte or of the two
    // player numbers is caught by the ok() test in DecodeProperties.
    uint8_t flags = r.U8();
    e.removed = flags & 1;
    e.visible = flags & 2;
    e.open = flags & 4;
    e.player_count = r.U8();
    e.max_players = r.U8();
    if (!DecodeProperties(r, limits, e.properties)) return false;
    m.rooms.push_back(std::move(e));
  }
  return End(r);
}

void EncodeJoinedRoom(const JoinedRoomMsg& m, Bytes& out) {
  Begin(MessageType::JoinedRoom, out);
  Writer w(out);
  // The fields are a snapshot of the room in the order DecodeJoinedRoom expects. The actor count
  // must directly precede the actors, because the scene name follows them with no other separator.
  w.Bool(m.created);
  w.Str(m.name);
  w.I32(m.local_actor);
  w.I32(m.master_actor);
  PutOptions(w, m.options);
  PutProperties(w, m.properties);
  w.Varint(static_cast<uint32_t>(m.actors.size()));
  for (const ActorInfo& a : m.actors) PutActor(w, a);
  w.Str(m.scene);
}

// Reads what PutActor wrote. It leaves the end of the message unchecked because actors also come
// in a list, so a caller decoding a single actor message has to check for leftover bytes itself.
bool DecodeActorInfo(Reader& r, ActorInfo& a) {
  a.actor = r.I32();
  return GetString(r, kMaxShortString, a.nickname) && GetString(r, kMaxUserIdLength, a.user_id);
}

bool DecodeJoinedRoom(Reader& r, const CodecLimits& limits, JoinedRoomMsg& m) {
  m.created = r.Bool();
  if (!GetString(r, kMaxNameLength, m.name)) return false;
  m.local_actor = r.I32();
  m.master_actor = r.I32();
  if (!GetOptions(r, m.options) || !DecodeProperties(r, limits, m.properties)) return false;
  uint32_t n = r.Varint();
  // A loose bound again, since an actor takes at least the 4 bytes of its number; the reads inside
  // the loop do the exact check.
  if (!r.ok() || n > r.remaining()) return false;
  m.actors.clear();
  for (uint32_t i = 0; i < n; ++i) {
    ActorInfo a;
    if (!DecodeActorInfo(r, a)) return false;
    m.actors.push_back(std::move(a));
  }
  return GetString(r, kMaxNameLength, m.scene) && End(r);
}

void EncodeOperationFailed(const OperationFailedMsg& m, Bytes& out) {
  Begin(MessageType::OperationFailed, out);
  Writer w(out);
  w.U8(static_cast<uint8_t>(m.operation));
  w.I16(static_cast<int16_t>(m.code));
  w.Str(m.message);
}

// Operation and code are cast as they come, so a caller that switches on them needs a branch for
// values it does not know.
bool DecodeOperationFailed(Reader& r, OperationFailedMsg& m) {
  m.operation = static_cast<MessageType>(r.U8());
  m.code = static_cast<ErrorCode>(r.I16());
  return GetString(r, kMaxMessageSize, m.message) && End(r);
}

void EncodeActorJoined(const ActorInfo& a, Bytes& out) {
  Begin(MessageType::ActorJoined, out);
  Writer w(out);
  PutActor(w, a);
}

void EncodeRoomPropertiesChanged(const RoomPropertiesChangedMsg& m, Bytes& out) {
  Begin(MessageType::RoomPropertiesChanged, out);
  Writer w(out);
  w.I32(m.sender);
  PutProperties(w, m.changes);
}

bool DecodeRoomPropertiesChanged(Reader& r, const CodecLimits& limits,
                                 RoomPropertiesChangedMsg& m) {
  m.sender = r.I32();
  // The changes are only decoded here; they take effect when the caller merges them into its own
  // list, where null values mean removal.
  return DecodeProperties(r, limits, m.changes) && End(r);
}

void EncodeError(const ErrorMsg& m, Bytes& out) {
  Begin(MessageType::Error, out);
  Writer w(out);
  w.U8(static_cast<uint8_t>(m.request));
  w.U8(static_cast<uint8_t>(m.reason));
  w.Str(m.message);
}

bool DecodeError(Reader& r, ErrorMsg& m) {
  m.request = static_cast<MessageType>(r.U8());
  uint8_t reason = r.U8();
  // Unlike the request type above, an unknown reason fails the whole message, so the cast below
  // works on a number under kRejectReasonCount.
  if (reason >= kRejectReasonCount) return false;
  m.reason = static_cast<RejectReason>(reason);
  return GetString(r, kMaxMessageSize, m.message) && End(r);
}

void EncodeKick(const KickMsg& m, Bytes& out) {
  Begin(MessageType::Kick, out);
  Writer w(out);
  w.U8(static_cast<uint8_t>(m.reason));
  w.Str(m.message);
}

bool DecodeKick(Reader& r, KickMsg& m) {
  uint8_t reason = r.U8();
  // SlowReader serves as the last valid reason. A reason added after it is refused here until this
  // bound is moved.
  if (reason > static_cast<uint8_t>(KickReason::SlowReader)) return false;
  m.reason = static_cast<KickReason>(reason);
  return GetString(r, kMaxMessageSize, m.message) && End(r);
}

void EncodeSceneChanged(const SceneChangedMsg& m, Bytes& out) {
  Begin(MessageType::SceneChanged, out);
  Writer w(out);
  w.I32(m.sender);
  w.Str(m.scene);
}

bool DecodeSceneChanged(Reader& r, SceneChangedMsg& m) {
  m.sender = r.I32();
  // The scene name has the same limit here as in DecodeJoinedRoom, so a scene accepted by one is
  // not too long for the other.
  return GetString(r, kMaxNameLength, m.scene) && End(r);
}

void EncodeNicknameChanged(const NicknameChangedMsg& m, Bytes& out) {
  Begin(MessageType::NicknameChanged, out);
  Writer w(out);
  w.I32(m.actor);
  w.Str(m.nickname);
}

bool DecodeNicknameChanged(Reader& r, NicknameChangedMsg& m) {
  m.actor = r.I32();
  // Uses the limit that DecodeHello and DecodeActorInfo put on nicknames; the three should change
  // together.
  return GetString(r, kMaxShortString, m.nickname) && End(r);
}

// The caller picks the type, so a request and its notification can share the layout. Each value
// has a set bit beside it: opening is 1 + 2 = 3 and closing is 1, which differs from 0, where
// neither set bit is present.
void EncodeRoomFlags(MessageType type, const RoomFlagsMsg& m, Bytes& out) {
  Begin(type, out);
  Writer(out).U8(static_cast<uint8_t>((m.set_open ? 1 : 0) | (m.open ? 2 : 0) |
                                      (m.set_visible ? 4 : 0) | (m.visible ? 8 : 0)));
}

bool DecodeRoomFlags(Reader& r, RoomFlagsMsg& m) {
  uint8_t f = r.U8();
  // The byte is the whole body, so the end can be checked before anything is stored; on failure m
  // is left untouched.
  if (!End(r) || f > 15) return false;
  m.set_open = f & 1;
  m.open = f & 2;
  m.set_visible = f & 4;
  m.visible = f & 8;
  return true;
}

// Tokens are a few hundred bytes; a varint length keeps the field honest.
constexpr size_t kMaxTokenField = 1024;

void EncodeJoinRedirect(const JoinRedirectMsg& m, Bytes& out) {
  Begin(MessageType::JoinRedirect, out);
  Writer w(out);
  w.U8(static_cast<uint8_t>(m.operation));
  w.Str(m.room);
  w.Str(m.address);
  // Raw is given its length by the reader, so the token size has to be written in front of it.
  w.Varint(static_cast<uint32_t>(m.token.size()));
  w.Raw(m.token);
}

bool DecodeJoinRedirect(Reader& r, JoinRedirectMsg& m) {
  m.operation = static_cast<MessageType>(r.U8());
  if (!GetString(r, kMaxNameLength, m.room) || !GetString(r, kMaxNameLength, m.address))
    return false;
  const uint32_t n = r.Varint();
  // The size is limited before the token bytes are read. Should fewer bytes follow than announced,
  // End reports it.
  if (!r.ok() || n > kMaxTokenField) return false;
  auto token = r.Raw(n);
  m.token.assign(token.begin(), token.end());
  return End(r);
}

void EncodeJoinWithToken(std::span<const uint8_t> token, std::span<const uint8_t> inner,
                         Bytes& out) {
  Begin(MessageType::JoinWithToken, out);
  Writer w(out);
  w.Varint(static_cast<uint32_t>(token.size()));
  w.Raw(token);
  // The inner bytes go last and carry no length: they run to the end of the packet, so nothing can
  // be appended after them.
  w.Raw(inner);
}

// Both results are spans over bytes the reader holds, not copies, so they must be used before that
// buffer is freed or reused.
bool DecodeJoinWithToken(Reader& r, std::span<const uint8_t>& token,
                         std::span<const uint8_t>& inner) {
  const uint32_t n = r.Varint();
  if (!r.ok() || n > kMaxTokenField) return false;
  token = r.Raw(n);
  inner = r.Raw(r.remaining());
  // End is not needed because inner has taken all the remaining bytes. An empty inner is refused,
  // as there would be no message to go with the token.
  return r.ok() && !inner.empty();
}

bool DecodeEventRelay(Reader& r, const CodecLimits& limits, EventRelayView& m) {
  m.code = r.U8();
  m.sender = r.I32();
  // The payload is stepped over under the codec limits instead of being built with ReadValue.
  // Passing over it is still needed, since End can only check for leftovers once the reader is
  // behind it.
  m.payload = r.SkipValue(limits);
  return End(r);
}

bool DecodeInstantiated(Reader& r, const CodecLimits& limits, InstantiatedView& m) {
  m.owner = r.I32();
  m.view_id = r.I32();
  m.template_name = r.Str(kMaxNameLength);
  m.position = r.Vec3();
  m.rotation = r.Quat();
  // Skipped like an event payload; a failure in any of the reads above shows up in End.
  m.data = r.SkipValue(limits);
  return End(r);
}

bool DecodeRemoteCallRelay(Reader& r, const CodecLimits& limits, RemoteCallRelayView& m) {
  m.sender = r.I32();
  m.view_id = r.I32();
  m.method = r.Str(kMaxShortString);
  m.args = r.SkipValue(limits);
  return End(r);
}

bool DecodeSerializeRelay(Reader& r, const CodecLimits& limits, int32_t& sender,
                          std::vector<SerializeEntryView>& entries) {
  sender = r.I32();
  uint32_t n = r.Varint();
  // A fixed limit bounds the work for one packet, whatever count it announces.
  if (!r.ok() || n > kMaxSerializeEntries) return false;
  // Clearing keeps the vector's capacity, so a caller that passes the same vector for each packet
  // avoids repeated allocation.
  entries.clear();
  for (uint32_t i = 0; i < n; ++i) {
    SerializeEntryView e;
    e.view_id = r.I32();
    e.values = r.SkipValue(limits);
    // Stops at the first broken entry. The entries before it stay in the vector, so the caller
    // must not use them when the result is false.
    if (!r.ok()) return false;
    entries.push_back(e);
  }
  return End(r);
}

}  // namespace room
