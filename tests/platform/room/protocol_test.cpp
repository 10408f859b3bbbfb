// Every message type of the room protocol, built with values that differ from the defaults in
// every field, encoded, decoded and compared field by field. The messages the server relays go
// through a real server: it parses the client's message and builds the relay the others read.
#include "platform/room/protocol.h"

#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/room/loopback.h"
#include "platform/room/server.h"
#include "room_fixture.h"

namespace room {
namespace {

using engine::Quaternion;
using engine::Vector3;
using test::RawPeer;

// --- comparisons -------------------------------------------------------------------------

void ExpectSame(const Value& got, const Value& want, const std::string& what) {
  EXPECT_EQ(got, want) << what << ": " << ToDebugString(got) << " vs " << ToDebugString(want);
}

// Entries are compared by position, so a changed order fails as well as a changed value. The size
// check returns before the loop could index past the end of a shorter list.
void ExpectSame(const PropertyList& got, const PropertyList& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << what << " key " << i;
    // The key is added to the label, so a mismatch is reported under a name such as "properties
    // GameMode".
    ExpectSame(got[i].second, want[i].second, what + " " + want[i].first);
  }
}

// Compares member by member, so a new field of RoomOptions needs a line here, or its loss on the
// wire goes unnoticed.
void ExpectSame(const RoomOptions& got, const RoomOptions& want) {
  EXPECT_EQ(got.max_players, want.max_players);
  EXPECT_EQ(got.visible, want.visible);
  EXPECT_EQ(got.open, want.open);
  EXPECT_EQ(got.cleanup_cache_on_leave, want.cleanup_cache_on_leave);
  EXPECT_EQ(got.publish_user_id, want.publish_user_id);
  EXPECT_EQ(got.lobby_properties, want.lobby_properties);
}

void ExpectSame(const ActorInfo& got, const ActorInfo& want) {
  EXPECT_EQ(got.actor, want.actor);
  EXPECT_EQ(got.nickname, want.nickname);
  EXPECT_EQ(got.user_id, want.user_id);
}

// A relayed value travels as its encoding; decoded, it must be what was sent.
void ExpectSame(std::span<const uint8_t> got, const Value& want, const std::string& what) {
  auto decoded = Decode(got);
  // Leaves this helper before the failed result is dereferenced below; the calling test goes on.
  ASSERT_TRUE(decoded.has_value()) << what << ": " << ToString(decoded.error());
  ExpectSame(*decoded, want, what);
}

// The body of `message` after its type byte, which must be `type`.
std::span<const uint8_t> BodyOf(const Bytes& message, MessageType type) {
  // A function that returns a value can't use ASSERT, so the empty case is reported first and then
  // left by hand, before message[0] is read. The returned span points into `message`, which must
  // outlive it.
  EXPECT_FALSE(message.empty());
  if (message.empty()) return {};
  EXPECT_EQ(message[0], static_cast<uint8_t>(type))
      << "got " << ToString(static_cast<MessageType>(message[0])) << ", want " << ToString(type);
  return std::span<const uint8_t>(message).subspan(1);
}

// --- values ------------------------------------------------------------------------------

// One of every value type, none at its default.
PropertyList RichProperties() {
  // The numbers are picked to show a narrowed or wrongly signed field. The Seed needs more than 32
  // bits, the int32 needs more than 16, and 1.0 / 3.0 would come back changed if it passed through
  // a float. Nested holds a null and an array inside an array, so the decoder has to recurse.
  return {{"GameMode", Value("CaptureArea")},
          {"RoomTotalRounds", Value(int32_t{-2'000'000'123})},
          {"RoomRoundTime", Value(int16_t{-3})},
          {"Seed", Value(int64_t{-0x123456789ab})},
          {"Ratio", Value(0.375f)},
          {"Precise", Value(1.0 / 3.0)},
          {"Open", Value(true)},
          {"Tag", Value(uint8_t{200})},
          {"Blob", Value(Bytes{0, 1, 254, 255})},
          {"Spawn", Value(Vector3(1.5f, -2.25f, 1e6f))},
          {"Facing", Value(Quaternion(0.5f, -0.5f, 0.5f, 0.5f))},
          {"Nested", MakeArray("ann", int32_t{3}, Value(), MakeArray(false, Bytes{7}))}};
}

// Flags that differ from the defaults and from each other, so a swapped bit shows.
RoomOptions OddOptions() {
  RoomOptions o;
  o.max_players = 10;
  o.visible = false;
  o.open = true;
  o.cleanup_cache_on_leave = false;
  o.publish_user_id = true;
  o.lobby_properties = {"GameMode", "RoomTotalRounds", "RoomRoundTime"};
  return o;
}

// --- a room on a real server, for the relayed messages ------------------------------------

// Actors 1 (the master), 2 and 3 as raw peers in one room.
class RelayRoom {
 public:
  RelayRoom() : server_(net_.Listen(), Quiet()) {
    // Each peer says hello before the step below, so the server has greeted all three by the time
    // a room is created.
    for (auto& p : peers_) {
      p = std::make_unique<RawPeer>(net_);
      p->Hello();
    }
    Step();
    Bytes create;
    EncodeCreateRoom(CreateRoomMsg{"relay", RoomOptions{}, {}}, create);
    peers_[0]->Send(create);
    Step();
    // One join per step makes the server take them in order. That ties the peer at index i to
    // actor i + 1, which Received and From2 rely on.
    for (size_t i = 1; i < peers_.size(); ++i) {
      Bytes join;
      EncodeJoinRoom("relay", join);
      peers_[i]->Send(join);
      Step();
    }
    // Empties the inboxes, so that From2 later counts only what its own message caused.
    Received();  // the welcomes, joins and arrivals
  }

  // Sends `message` from actor 2 and returns what actor `to` received, which must be one
  // message; the sender and every actor in `deaf` must receive nothing.
  Bytes From2(const Bytes& message, int32_t to, std::initializer_list<int32_t> deaf = {}) {
    // The whole exchange happens in this call: send, let the server relay, then empty every inbox.
    // Nothing is left over, so calls can follow each other and each still expects exactly one
    // message at `to`.
    peers_[1]->Send(message);
    Step();
    auto got = Received();
    // Actor 2 gets no echo of its own message, so anything in its inbox is taken as the server's
    // refusal.
    EXPECT_TRUE(got[2].empty()) << "the server refused it";
    for (int32_t actor : deaf) EXPECT_TRUE(got[actor].empty()) << "heard by actor " << actor;
    EXPECT_EQ(got[to].size(), 1u) << "actor " << to;
    // On failure an empty message is returned instead of calling front() on an empty vector.
    // BodyOf then reports it and hands the decoder an empty span.
    return got[to].empty() ? Bytes{} : got[to].front();
  }

 private:
  static ServerOptions Quiet() {
    ServerOptions options;
    options.log = [](LogLevel, std::string_view) {};
    return options;
  }
  // Each call moves time on by 0.03 s in three rounds. The network clock is set before the server
  // runs, so both work with the same time in a round.
  void Step() {
    for (int i = 0; i < 3; ++i) {
      now_ += 0.01;
      net_.SetTime(now_);
      server_.Service(now_);
    }
  }
  // Every actor gets an entry, even when nothing arrived, so got[2] is an empty list and not a
  // missing one. Keys are actor numbers: index 0 becomes actor 1.
  std::map<int32_t, std::vector<Bytes>> Received() {
    std::map<int32_t, std::vector<Bytes>> got;
    for (size_t i = 0; i < peers_.size(); ++i) {
      peers_[i]->Drain();
      got[static_cast<int32_t>(i + 1)] = std::move(peers_[i]->received);
      // A moved-from vector has no promised content, and Drain appends to it, so it is cleared
      // before the next use.
      peers_[i]->received.clear();
    }
    return got;
  }

  // Declared before the server and the peers because both are built from it. Members are
  // constructed in this order and destroyed in reverse, so the network also outlives them.
  LoopbackNetwork net_;
  Server server_;
  std::array<std::unique_ptr<RawPeer>, 3> peers_;
  double now_ = 0;
};

// Actor 2's networked object `n`, spawned in `room`.
int32_t SpawnFor2(RelayRoom& room, int32_t n) {
  // An actor's view ids start at its number times kViewIdStride, so `n` picks an id within actor
  // 2's own range.
  const int32_t view = 2 * kViewIdStride + n;
  Bytes spawn;
  EncodeInstantiate(view, "Prop", Vector3(0), Quaternion(1, 0, 0, 0), Value(), spawn);
  // Sending through From2 also takes the spawn's relays out of the inboxes, so they can't be
  // mistaken for the relay of the message under test. The returned bytes are not needed.
  room.From2(spawn, 1);
  return view;
}

// The default limits, shared by the decoders that bound what they read.
const CodecLimits kLimits;

// Encodes `m`, checks the type byte and decodes the body, which must be used up; nullopt
// when the decoder refuses it.
template <class M, class Encode, class DecodeBody>
std::optional<M> Through(MessageType type, const M& m, Encode encode, DecodeBody decode) {
  // These bytes die when the function returns, so M must own its data. The relay tests decode into
  // view structs and therefore keep the message in a local of their own instead of coming through
  // here.
  Bytes b;
  encode(m, b);
  Reader r(BodyOf(b, type));
  // Starts from the defaults. A field the decoder forgets keeps its default and fails the caller's
  // comparison, as long as the sent value is a different one.
  M got;
  // Bytes left over count as a failure too: they mean that the encoder wrote something the decoder
  // doesn't read.
  if (!decode(r, got) || !r.AtEnd()) return std::nullopt;
  return got;
}

// --- rows --------------------------------------------------------------------------------

struct Row {
  // The list feeds both the test's name and the coverage count at the end, so it must hold every
  // type that `run` really checks.
  std::vector<MessageType> types;  // a client message and its relay share one row
  std::function<void()> run;
};

// For messages that are nothing but their type byte: the body must have no bytes at all.
Row Empty(MessageType type) {
  return {{type}, [type] {
            Bytes b;
            EncodeEmpty(type, b);
            EXPECT_TRUE(Reader(BodyOf(b, type)).AtEnd());
          }};
}

// One string field, read with the length limit its receiver uses.
Row String(MessageType type, size_t max, std::string text) {
  // The lambda copies its arguments, because the row is run long after this function has returned.
  // The text must fit in `max`, the bound given to the reader.
  return {{type}, [=] {
            Bytes b;
            EncodeString(type, text, b);
            Reader r(BodyOf(b, type));
            EXPECT_EQ(r.Str(max), text);
            EXPECT_TRUE(r.ok() && r.AtEnd());
          }};
}

// For messages whose body is one 32-bit number. The rows pass a large negative number, which shows
// a lost sign, and 0x01020304, whose four bytes all differ, so a mix-up of bytes on one side
// shows.
Row Actor(MessageType type, int32_t actor) {
  return {{type}, [=] {
            Bytes b;
            EncodeActorMessage(type, actor, b);
            Reader r(BodyOf(b, type));
            EXPECT_EQ(r.I32(), actor);
            EXPECT_TRUE(r.ok() && r.AtEnd());
          }};
}

// The ids are compared in order. The Destroy row includes -1, so the decoder is expected to hand
// on an id that no actor could own; judging ids is not its job.
Row ViewIds(MessageType type, std::vector<int32_t> ids) {
  return {{type}, [=] {
            Bytes b;
            EncodeViewIds(type, ids, b);
            Reader r(BodyOf(b, type));
            std::vector<int32_t> got;
            ASSERT_TRUE(DecodeViewIds(r, got));
            EXPECT_EQ(got, ids);
          }};
}

// Every combination of the four flags.
Row Flags(MessageType type) {
  return {
      {type}, [type] {
        for (int bits = 0; bits < 16; ++bits) {
          // Each bit of the counter drives one flag. For bits = 5, which is 0101, set_open and
          // set_visible are true while open and visible are false.
          const RoomFlagsMsg m{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
          Bytes b;
          EncodeRoomFlags(type, m, b);
          Reader r(BodyOf(b, type));
          // Every flag starts as the opposite of what was sent, so one that the decoder leaves
          // untouched fails in each of the 16 rounds.
          RoomFlagsMsg got{!m.set_open, !m.open, !m.set_visible, !m.visible};
          ASSERT_TRUE(DecodeRoomFlags(r, got)) << bits;
          EXPECT_EQ(got.set_open, m.set_open) << bits;
          EXPECT_EQ(got.open, m.open) << bits;
          EXPECT_EQ(got.set_visible, m.set_visible) << bits;
          EXPECT_EQ(got.visible, m.visible) << bits;
        }
      }};
}

void RoundTripHello() {
  // The two bytes of 0xA55A differ, so swapping them on one side shows. "Zoë 417" has 7 characters
  // but 8 bytes in UTF-8, so a length counted in characters would cut it short. The version is not
  // a real one: decoding must not depend on it.
  const HelloMsg m{0xA55A, "v1.2.3-beta", "eu-west", "Zoë 417", "user-8f3a"};
  const auto got = Through(MessageType::Hello, m, EncodeHello, DecodeHello);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->protocol_version, m.protocol_version);
  EXPECT_EQ(got->app_version, m.app_version);
  EXPECT_EQ(got->region, m.region);
  EXPECT_EQ(got->nickname, m.nickname);
  EXPECT_EQ(got->user_id, m.user_id);
}

void RoundTripCreateRoom() {
  const CreateRoomMsg m{"Night shift #2", OddOptions(), RichProperties()};
  const auto got =
      Through(MessageType::CreateRoom, m, EncodeCreateRoom,
              [](Reader& r, CreateRoomMsg& g) { return DecodeCreateRoom(r, kLimits, g); });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->name, m.name);
  ExpectSame(got->options, m.options);
  ExpectSame(got->properties, m.properties, "properties");
}

void RoundTripJoinRoom() {
  Bytes b;
  EncodeJoinRoom("Night shift #2", b);
  // The body is a single name, so it is read directly, with the name limit. Checking ok() and
  // AtEnd() together catches a body that is too short as well as one that is too long.
  Reader r(BodyOf(b, MessageType::JoinRoom));
  EXPECT_EQ(r.Str(kMaxNameLength), "Night shift #2");
  EXPECT_TRUE(r.ok() && r.AtEnd());
}

void RoundTripJoinRandom() {
  const JoinRandomMsg m{{{"GameMode", Value("PropHunt")}, {"RoomRoundTime", Value(int32_t{2})}}, 8};
  const auto got =
      Through(MessageType::JoinRandom, m, EncodeJoinRandom,
              [](Reader& r, JoinRandomMsg& g) { return DecodeJoinRandom(r, kLimits, g); });
  ASSERT_TRUE(got);
  ExpectSame(got->expected, m.expected, "expected");
  EXPECT_EQ(got->max_players, m.max_players);
}

void RoundTripLeaveRoom() {
  Bytes b;
  EncodeLeaveRoom(true, b);
  Reader r(BodyOf(b, MessageType::LeaveRoom));
  // Sends true, so a flag that is lost and falls back to false is noticed.
  EXPECT_TRUE(r.Bool());
  EXPECT_TRUE(r.ok() && r.AtEnd());
}

void RoundTripSetRoomProperties() {
  PropertyList changes = RichProperties();
  // A null value must arrive as a key with a null, not vanish from the list: the 12 rich
  // properties and this one have to come back as 13 entries, or the removal would never be
  // applied.
  changes.emplace_back("Gone", Value());  // a removal
  const auto got =
      Through(MessageType::SetRoomProperties, changes, EncodeSetRoomProperties,
              [](Reader& r, PropertyList& g) { return DecodeProperties(r, kLimits, g); });
  ASSERT_TRUE(got);
  ExpectSame(*got, changes, "changes");
}

// Actor 2 raises it for the master only: the receivers byte decides who hears it.
void RoundTripRaiseEvent() {
  RelayRoom room;
  const Value payload = MakeArray("ann", int32_t{-7}, 2.5f, Bytes{1, 2});
  Bytes b;
  EncodeRaiseEvent(42, Receivers::MasterClient, payload, b);
  // Called only for its check of the type byte; the body goes to the server unread.
  BodyOf(b, MessageType::RaiseEvent);
  // Named rather than passed on as a temporary, because the reader and the decoded view refer to
  // its bytes until the last check.
  const Bytes relay = room.From2(b, 1, {3});
  Reader r(BodyOf(relay, MessageType::EventRelay));
  EventRelayView v;
  ASSERT_TRUE(DecodeEventRelay(r, kLimits, v));
  EXPECT_EQ(v.code, 42);
  // The sender is not among the fields encoded above. The server fills it in from the connection
  // the message came on.
  EXPECT_EQ(v.sender, 2);
  ExpectSame(v.payload, payload, "payload");
}

void RoundTripInstantiate() {
  RelayRoom room;
  const int32_t view = 2 * kViewIdStride + 17;
  const Vector3 at(1.5f, -2.25f, 1e6f);
  // A rotation of unit length: four times 0.25 makes 1. Its one negative part shows a component
  // that changed place.
  const Quaternion facing(0.5f, -0.5f, 0.5f, 0.5f);
  const Value data = MakeArray("skin", int32_t{3});
  Bytes b;
  EncodeInstantiate(view, "HunterPlayer", at, facing, data, b);
  BodyOf(b, MessageType::Instantiate);
  const Bytes relay = room.From2(b, 1);
  Reader r(BodyOf(relay, MessageType::Instantiated));
  InstantiatedView v;
  ASSERT_TRUE(DecodeInstantiated(r, kLimits, v));
  // The client's message names no owner; the server adds it to the relay.
  EXPECT_EQ(v.owner, 2);
  EXPECT_EQ(v.view_id, view);
  EXPECT_EQ(v.template_name, "HunterPlayer");
  EXPECT_EQ(v.position, at);
  EXPECT_EQ(v.rotation, facing);
  ExpectSame(v.data, data, "data");
}

// Actor 2 calls the master only: the target byte decides who hears it.
void RoundTripRemoteCall() {
  RelayRoom room;
  // The object is spawned first so that the call refers to one that exists in the room. This also
  // uses up the spawn's relays before the call is sent.
  const int32_t view = SpawnFor2(room, 1);
  const Value args = MakeArray(12.5f, int32_t{2}, "head");
  Bytes b;
  EncodeRemoteCall(view, RpcTarget::MasterClient, "TakeDamageFromHunter", args, b);
  BodyOf(b, MessageType::RemoteCall);
  const Bytes relay = room.From2(b, 1, {3});
  Reader r(BodyOf(relay, MessageType::RemoteCallRelay));
  RemoteCallRelayView v;
  ASSERT_TRUE(DecodeRemoteCallRelay(r, kLimits, v));
  EXPECT_EQ(v.sender, 2);
  EXPECT_EQ(v.view_id, view);
  EXPECT_EQ(v.method, "TakeDamageFromHunter");
  ExpectSame(v.args, args, "args");
}

void RoundTripSerialize() {
  RelayRoom room;
  // Braced initializers run from left to right, so object 1 is spawned before object 2, and both
  // before the batch is sent. The two entries differ in the number and types of their values, so
  // entries that run into each other show.
  const std::vector<std::pair<int32_t, Value>> entries{
      {SpawnFor2(room, 1), MakeArray(Vector3(1, 2, 3), int16_t{-4})},
      {SpawnFor2(room, 2), MakeArray(true, "walk", 0.25)}};
  Bytes b;
  EncodeSerialize(entries, b);
  BodyOf(b, MessageType::Serialize);
  const Bytes relay = room.From2(b, 1);
  Reader r(BodyOf(relay, MessageType::SerializeRelay));
  // One sender covers the whole batch, while each entry carries its own view id.
  int32_t sender = 0;
  std::vector<SerializeEntryView> v;
  ASSERT_TRUE(DecodeSerializeRelay(r, kLimits, sender, v));
  EXPECT_EQ(sender, 2);
  // Must stop here on a mismatch, since the loop below indexes `v` by the size of `entries`.
  ASSERT_EQ(v.size(), entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(v[i].view_id, entries[i].first) << i;
    ExpectSame(v[i].values, entries[i].second, "entry " + std::to_string(i));
  }
}

void RoundTripHelloRejected() {
  const HelloRejectedMsg m{ErrorCode::InvalidRegion, "no region 'mars'"};
  const auto got = Through(MessageType::HelloRejected, m, EncodeHelloRejected, DecodeHelloRejected);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->code, m.code);
  EXPECT_EQ(got->message, m.message);
}

void RoundTripRoomList() {
  RoomListMsg m;
  m.full = true;
  // Together the two rooms show each flag both set and unset. The counts 3 and 10 differ, so
  // swapping players and maximum is noticed. The second room has no properties, which covers an
  // empty list at the end of the message.
  m.rooms.push_back(RoomListEntry{"Night shift #2", false, false, true, 3, 10, RichProperties()});
  m.rooms.push_back(RoomListEntry{"gone", true, true, false, 0, 0, {}});
  const auto got = Through(MessageType::RoomList, m, EncodeRoomList,
                           [](Reader& r, RoomListMsg& g) { return DecodeRoomList(r, kLimits, g); });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->full, m.full);
  ASSERT_EQ(got->rooms.size(), m.rooms.size());
  for (size_t i = 0; i < m.rooms.size(); ++i) {
    const RoomListEntry& g = got->rooms[i];
    const RoomListEntry& w = m.rooms[i];
    EXPECT_EQ(g.name, w.name);
    EXPECT_EQ(g.removed, w.removed) << w.name;
    EXPECT_EQ(g.visible, w.visible) << w.name;
    EXPECT_EQ(g.open, w.open) << w.name;
    EXPECT_EQ(g.player_count, w.player_count) << w.name;
    EXPECT_EQ(g.max_players, w.max_players) << w.name;
    ExpectSame(g.properties, w.properties, w.name);
  }
}

void RoundTripJoinedRoom() {
  JoinedRoomMsg m;
  m.created = true;
  m.name = "Night shift #2";
  // The local and master actors differ, so swapping them shows. The actor list holds 1 and 3
  // without 2, so a number has to come from the message and can't be worked out from its position.
  m.local_actor = 3;
  m.master_actor = 1;
  m.options = OddOptions();
  m.properties = RichProperties();
  m.actors = {{1, "ann", "id-ann"}, {3, "Zoë 417", ""}};
  m.scene = "Prop Hunt";
  const auto got =
      Through(MessageType::JoinedRoom, m, EncodeJoinedRoom,
              [](Reader& r, JoinedRoomMsg& g) { return DecodeJoinedRoom(r, kLimits, g); });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->created, m.created);
  EXPECT_EQ(got->name, m.name);
  EXPECT_EQ(got->local_actor, m.local_actor);
  EXPECT_EQ(got->master_actor, m.master_actor);
  ExpectSame(got->options, m.options);
  ExpectSame(got->properties, m.properties, "properties");
  ASSERT_EQ(got->actors.size(), m.actors.size());
  for (size_t i = 0; i < m.actors.size(); ++i) ExpectSame(got->actors[i], m.actors[i]);
  EXPECT_EQ(got->scene, m.scene);
}

void RoundTripOperationFailed() {
  // The operation is a message type carried as data: it names the request that failed, apart from
  // the type byte of the message itself.
  const OperationFailedMsg m{MessageType::JoinRandom, ErrorCode::NoMatchFound, "No match found"};
  const auto got =
      Through(MessageType::OperationFailed, m, EncodeOperationFailed, DecodeOperationFailed);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->operation, m.operation);
  EXPECT_EQ(got->code, m.code);
  EXPECT_EQ(got->message, m.message);
}

void RoundTripActorJoined() {
  const ActorInfo a{2047, "Zoë 417", "user-8f3a"};
  // The body is a bare ActorInfo, so it is read with the decoder for that struct.
  const auto got = Through(MessageType::ActorJoined, a, EncodeActorJoined, DecodeActorInfo);
  ASSERT_TRUE(got);
  ExpectSame(*got, a);
}

void RoundTripRoomPropertiesChanged() {
  RoomPropertiesChangedMsg m{3, RichProperties()};
  // As in a client's change, a removed key must reach the other clients as a null, or they would
  // keep the old value.
  m.changes.emplace_back("Gone", Value());
  const auto got = Through(MessageType::RoomPropertiesChanged, m, EncodeRoomPropertiesChanged,
                           [](Reader& r, RoomPropertiesChangedMsg& g) {
                             return DecodeRoomPropertiesChanged(r, kLimits, g);
                           });
  ASSERT_TRUE(got);
  EXPECT_EQ(got->sender, m.sender);
  ExpectSame(got->changes, m.changes, "changes");
}

void RoundTripSceneChanged() {
  const SceneChangedMsg m{5, "Prop Capture"};
  const auto got = Through(MessageType::SceneChanged, m, EncodeSceneChanged, DecodeSceneChanged);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->sender, m.sender);
  EXPECT_EQ(got->scene, m.scene);
}

void RoundTripError() {
  const ErrorMsg m{MessageType::RemoteCall, RejectReason::BadViewId,
                   "view 5 is outside actor 2's range"};
  const auto got = Through(MessageType::Error, m, EncodeError, DecodeError);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->request, m.request);
  EXPECT_EQ(got->reason, m.reason);
  EXPECT_EQ(got->message, m.message);
}

void RoundTripKick() {
  const KickMsg m{KickReason::HelloTimeout, "no hello in time"};
  const auto got = Through(MessageType::Kick, m, EncodeKick, DecodeKick);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->reason, m.reason);
  EXPECT_EQ(got->message, m.message);
}

void RoundTripNicknameChanged() {
  const NicknameChangedMsg m{7, "Zoë 417"};
  const auto got =
      Through(MessageType::NicknameChanged, m, EncodeNicknameChanged, DecodeNicknameChanged);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->actor, m.actor);
  EXPECT_EQ(got->nickname, m.nickname);
}

void RoundTripJoinRedirect() {
  // The token has a zero byte at its start and bytes above 127, so handling it as text ended by
  // zero would lose it.
  const JoinRedirectMsg m{MessageType::JoinRandom, "Prop Hunt #12", "10.0.0.7:5056",
                          Bytes{0, 1, 2, 254, 255}};
  const auto got = Through(MessageType::JoinRedirect, m, EncodeJoinRedirect, DecodeJoinRedirect);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->operation, m.operation);
  EXPECT_EQ(got->room, m.room);
  EXPECT_EQ(got->address, m.address);
  EXPECT_EQ(got->token, m.token);
}

// The inner message travels untouched after the token.
void RoundTripJoinWithToken() {
  const Bytes token{9, 8, 7, 0, 255};
  Bytes inner;
  // The inner message is complete, with its own type byte, so the receiver can treat it like one
  // that arrived by itself.
  EncodeJoinRoom("Prop Hunt #12", inner);
  Bytes b;
  EncodeJoinWithToken(token, inner, b);
  Reader r(BodyOf(b, MessageType::JoinWithToken));
  std::span<const uint8_t> got_token, got_inner;
  ASSERT_TRUE(DecodeJoinWithToken(r, got_token, got_inner));
  EXPECT_TRUE(r.AtEnd());
  // Spans have no ==, so both parts are copied into Bytes to be compared. The spans point into
  // `b`.
  EXPECT_EQ(Bytes(got_token.begin(), got_token.end()), token);
  EXPECT_EQ(Bytes(got_inner.begin(), got_inner.end()), inner);
}

// Both the round-trip suite and the coverage test below build their list here. A new message type
// needs a row, and a relayed one shares the row of its client message; a type listed twice fails
// just as a missing one does.
std::vector<Row> Rows() {
  return {
      // --- client -> server
      {{MessageType::Hello}, RoundTripHello},
      Empty(MessageType::JoinLobby),
      Empty(MessageType::LeaveLobby),
      {{MessageType::CreateRoom}, RoundTripCreateRoom},
      {{MessageType::JoinRoom}, RoundTripJoinRoom},
      {{MessageType::JoinRandom}, RoundTripJoinRandom},
      {{MessageType::LeaveRoom}, RoundTripLeaveRoom},
      {{MessageType::SetRoomProperties}, RoundTripSetRoomProperties},
      Actor(MessageType::SetMaster, -2'000'000'123),
      {{MessageType::RaiseEvent, MessageType::EventRelay}, RoundTripRaiseEvent},
      {{MessageType::Instantiate, MessageType::Instantiated}, RoundTripInstantiate},
      ViewIds(MessageType::Destroy, {5, 2 * kViewIdStride + 17, -1}),
      Empty(MessageType::DestroyAll),
      {{MessageType::RemoteCall, MessageType::RemoteCallRelay}, RoundTripRemoteCall},
      {{MessageType::Serialize, MessageType::SerializeRelay}, RoundTripSerialize},
      String(MessageType::LoadScene, kMaxNameLength, "Prop Capture"),
      String(MessageType::SetNickname, kMaxShortString, "Zoë 417"),
      Flags(MessageType::SetRoomFlags),
      {{MessageType::JoinWithToken}, RoundTripJoinWithToken},
      // --- server -> client
      String(MessageType::Welcome, kMaxShortString, "ap-southeast"),
      {{MessageType::HelloRejected}, RoundTripHelloRejected},
      Empty(MessageType::JoinedLobby),
      Empty(MessageType::LeftLobby),
      {{MessageType::RoomList}, RoundTripRoomList},
      {{MessageType::JoinedRoom}, RoundTripJoinedRoom},
      {{MessageType::OperationFailed}, RoundTripOperationFailed},
      Empty(MessageType::LeftRoom),
      {{MessageType::ActorJoined}, RoundTripActorJoined},
      Actor(MessageType::ActorLeft, 2047),
      Actor(MessageType::MasterChanged, 0x01020304),
      {{MessageType::RoomPropertiesChanged}, RoundTripRoomPropertiesChanged},
      ViewIds(MessageType::Destroyed, {3 * kViewIdStride + 2, 1 * kViewIdStride + 9}),
      {{MessageType::SceneChanged}, RoundTripSceneChanged},
      {{MessageType::Error}, RoundTripError},
      {{MessageType::Kick}, RoundTripKick},
      {{MessageType::NicknameChanged}, RoundTripNicknameChanged},
      Flags(MessageType::RoomFlagsChanged),
      {{MessageType::JoinRedirect}, RoundTripJoinRedirect},
  };
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each to be
// unique. A relayed pair becomes, for example, RaiseEvent_EventRelay.
std::string NameOf(const Row& row) {
  std::string name;
  for (MessageType t : row.types) {
    if (!name.empty()) name += '_';
    name += ToString(t);
  }
  return name;
}
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row.
// Without it a failure would print the row as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << NameOf(row);
}

class ProtocolRoundTrip : public testing::TestWithParam<Row> {};

TEST_P(ProtocolRoundTrip, FieldsSurviveTheWire) {
  GetParam().run();
}

INSTANTIATE_TEST_SUITE_P(Messages, ProtocolRoundTrip, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) {
                           return NameOf(info.param);
                         });

// ToString's switch has no default, so the compiler's -Wswitch makes every enumerator name
// itself there; a named type without a row fails here.
TEST(ProtocolRoundTripRows, EveryMessageTypeHasExactlyOneRow) {
  // Counts how often each type is listed, so a pair such as Serialize and SerializeRelay adds one
  // to each of its two types.
  std::map<int, int> rows;
  for (const Row& row : Rows())
    for (MessageType t : row.types) ++rows[static_cast<int>(t)];
  // Walks all values the type byte can hold, not just the known ones, so it needs no list of its
  // own to keep up to date.
  for (int v = 0; v <= 255; ++v) {
    const auto type = static_cast<MessageType>(v);
    // Relies on ToString giving "Unknown" for exactly the values without a name. A named type then
    // wants a count of 1; indexing the map yields 0 for one that has no row.
    const bool named = std::string_view(ToString(type)) != "Unknown";
    EXPECT_EQ(rows[v], named ? 1 : 0) << "message type " << v << " (" << ToString(type) << ")";
  }
}

}  // namespace
}  // namespace room
