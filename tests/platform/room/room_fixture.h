/*
 * Runs a room server and its clients in one process, on a clock that moves only when a test steps
 * it, so a test can wait seconds of room time without sleeping. Tick passes the time to the
 * network, the server and the clients, in that order; the stepping and waiting helpers are built
 * on it. What each client is told ends up in its own recorder and hook lists, which tests read
 * after stepping. RawPeer sits outside that loop: it sends bytes without a Client, and the test
 * has to drain it.
 */
#pragma once
// N room clients and a room server over the loopback network, stepped in virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/room/client.h"
#include "platform/room/loopback.h"
#include "platform/room/server.h"

namespace room::test {

// Records callbacks as short lines, in order.
class Recorder : public ClientListener {
 public:
  // Holds every callback in the order it came, so a test can check order across different kinds.
  // The events and room lists are also kept whole, for checks that a line of text can't carry.
  std::vector<std::string> lines;
  std::vector<EventData> events;
  std::vector<std::vector<RoomListEntry>> room_lists;
  DisconnectCause cause = DisconnectCause::None;
  int connected = 0, joined = 0, left = 0;

  // Matches the whole line, so "entered 2" does not find "entered 2 ann". Changing a format below
  // breaks the tests that spell the line out.
  bool Has(const std::string& line) const {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  size_t Count(const std::string& line) const {
    return std::count(lines.begin(), lines.end(), line);
  }

  void OnConnectedToMaster() override {
    ++connected;
    lines.push_back("connected");
  }
  void OnDisconnected(DisconnectCause c) override {
    cause = c;
    lines.push_back(fmt::format("disconnected {}", ToString(c)));
  }
  void OnJoinedLobby() override { lines.push_back("joined lobby"); }
  void OnLeftLobby() override { lines.push_back("left lobby"); }
  void OnRoomListUpdate(const std::vector<RoomListEntry>& rooms) override {
    room_lists.push_back(rooms);
    lines.push_back(fmt::format("room list {}", rooms.size()));
  }
  void OnCreatedRoom() override { lines.push_back("created"); }
  void OnJoinedRoom() override {
    ++joined;
    lines.push_back("joined");
  }
  void OnCreateRoomFailed(ErrorCode c, const std::string& m) override {
    lines.push_back(fmt::format("create failed {} {}", ToString(c), m));
  }
  void OnJoinRoomFailed(ErrorCode c, const std::string& m) override {
    lines.push_back(fmt::format("join failed {} {}", ToString(c), m));
  }
  void OnJoinRandomFailed(ErrorCode c, const std::string& m) override {
    lines.push_back(fmt::format("random failed {} {}", ToString(c), m));
  }
  void OnLeftRoom() override {
    ++left;
    lines.push_back("left room");
  }
  void OnPlayerEnteredRoom(const Player& p) override {
    lines.push_back(fmt::format("entered {} {}", p.actor, p.nickname));
  }
  void OnPlayerLeftRoom(const Player& p) override {
    lines.push_back(fmt::format("player left {}", p.actor));
  }
  void OnMasterClientSwitched(const Player& p) override {
    lines.push_back(fmt::format("master {}", p.actor));
  }
  // One update makes one line, however many keys it changes, with the keys in the order they
  // arrived.
  void OnRoomPropertiesUpdate(const PropertyList& changes) override {
    std::string s = "properties";
    for (const auto& [k, v] : changes) s += fmt::format(" {}={}", k, ToDebugString(v));
    lines.push_back(s);
  }
  void OnPlayerNicknameChanged(const Player& p) override {
    lines.push_back(fmt::format("nickname {} {}", p.actor, p.nickname));
  }
  void OnEvent(const EventData& e) override {
    events.push_back(e);
    lines.push_back(
        fmt::format("event {} from {}: {}", e.code, e.sender, ToDebugString(e.payload)));
  }
};

// The client's listener and hooks hold the address of this struct, so it must not be copied or
// moved once they are set. The fixture keeps each one behind a unique_ptr.
struct TestClient {
  std::unique_ptr<Client> client;
  Recorder rec;
  std::vector<std::string> log;
  std::vector<std::string> spawned;  // "view template owner"
  std::vector<int32_t> despawned;
  std::vector<std::string> calls;  // "view method args from sender"
  std::vector<std::string> scenes;

  // Lets a test write c->JoinRoom(...) for the client and c.rec for what was recorded about it.
  Client* operator->() { return client.get(); }
};

class RoomFixture : public testing::Test {
 protected:
  explicit RoomFixture(LoopbackOptions net = {0.01, 0.0, 0.0, 2.0, 7}, ServerOptions options = {})
      : net_(net) {
    // Replaces any log sink the caller put in the options. Only warnings and worse are kept,
    // copied into strings.
    options.log = [this](LogLevel level, std::string_view line) {
      if (level >= LogLevel::Warning) server_log_.emplace_back(line);
    };
    server_ = std::make_unique<Server>(net_.Listen(), std::move(options));
  }

  // A client with recorder and hooks, not yet connected.
  TestClient& Add(const std::string& nickname, const std::string& version = "v1",
                  const std::string& region = "eu") {
    auto c = std::make_unique<TestClient>();
    // Taken before the unique_ptr is moved into the list. The move leaves the object where it is,
    // so the hooks and the returned reference stay good when the list grows.
    TestClient* raw = c.get();
    c->client = std::make_unique<Client>([this] { return net_.Connect(); });
    ClientSettings& s = c->client->Settings();
    s.nickname = nickname;
    s.user_id = "id-" + nickname;
    s.app_version = version;
    s.region = region;
    // The listener and hooks are set before the client connects, so no callback is missed.
    c->client->AddListener(&c->rec);
    c->client->SetLogSink([raw](LogLevel, std::string_view line) { raw->log.emplace_back(line); });
    c->client->SetSpawner([raw](const NetworkObject& o) {
      raw->spawned.push_back(fmt::format("{} {} {}", o.view_id, o.template_name, o.owner));
    });
    c->client->SetDespawner([raw](const NetworkObject& o) { raw->despawned.push_back(o.view_id); });
    c->client->SetSceneLoader([raw](const std::string& s) { raw->scenes.push_back(s); });
    clients_.push_back(std::move(c));
    return *raw;
  }

  // A client that has finished connecting to the master server.
  TestClient& Connected(const std::string& nickname, const std::string& version = "v1",
                        const std::string& region = "eu") {
    TestClient& c = Add(nickname, version, region);
    EXPECT_TRUE(c->ConnectUsingSettings());
    // If the wait times out, the test is marked as failed but the unconnected client is still
    // returned, and the steps after it will probably fail too.
    EXPECT_TRUE(StepUntil([&] { return c.rec.connected > 0; })) << nickname << " never connected";
    return c;
  }

  TestClient& InRoom(const std::string& nickname, const std::string& room, RoomOptions options = {},
                     PropertyList props = {}) {
    TestClient& c = Connected(nickname);
    Enter(c, room, options, props);
    return c;
  }

  // Creates the room, or joins it when it exists.
  void Enter(TestClient& c, const std::string& room, RoomOptions options = {},
             PropertyList props = {}) {
    bool exists = false;
    // Asks the server itself, so the client needs no room list of its own. When the room exists,
    // `options` and `props` are ignored.
    for (const RoomSnapshot& r : server_->Rooms()) exists |= r.name == room;
    if (exists)
      EXPECT_TRUE(c->JoinRoom(room));
    else
      EXPECT_TRUE(c->CreateRoom(room, options, props));
    EXPECT_TRUE(StepUntil([&] { return c->InRoom(); })) << "never entered " << room;
  }

  // One tick: network clock, server, then every client (receive, serialize, flush).
  void Tick(double dt = 0.005) {
    // The network clock moves first, so the server and the clients see what has fallen due. The
    // server runs before the clients, so what a client flushes in this tick is handled in a later
    // one.
    now_ += dt;
    net_.SetTime(now_);
    server_->Service(now_);
    for (auto& c : clients_) {
      c->client->Service(now_);
      c->client->SendOutgoingCommands();
    }
  }
  void Step(double seconds = 0.1, double dt = 0.005) {
    // The margin of 1e-9 in the loop absorbs rounding: 0.1 s in ticks of 0.005 s should be 20, and
    // a sum that falls just short of the end must not add a 21st.
    const double end = now_ + seconds;
    while (now_ < end - 1e-9) Tick(dt);
  }
  bool StepUntil(const std::function<bool()>& done, double max_seconds = 5.0) {
    const double end = now_ + max_seconds;
    // The condition is tested before any time passes and again after the last tick, so one that
    // already holds costs no tick. With the defaults it gives up after about 1000 ticks.
    while (!done()) {
      if (now_ >= end) return false;
      Tick();
    }
    return true;
  }

  // The counters are indexed by the number of the reason.
  uint64_t Rejected(RejectReason r) const {
    return server_->Counters().rejected[static_cast<size_t>(r)];
  }

  // Comes first because the server's listening end and every client's connection are made from it.
  LoopbackNetwork net_;
  std::unique_ptr<Server> server_;
  std::vector<std::unique_ptr<TestClient>> clients_;
  std::vector<std::string> server_log_;
  double now_ = 0;
};

// A peer that speaks raw protocol bytes: what a hostile or broken client can send.
class RawPeer {
 public:
  explicit RawPeer(LoopbackNetwork& net, const std::string& from = "")
      : transport_(net.Connect("server", from)) {}

  // The bytes go out exactly as given, so a test can send a message that is cut short, unknown or
  // out of turn.
  void Send(const Bytes& bytes, Channel channel = Channel::Reliable) {
    transport_->Send(channel, bytes);
  }
  // The defaults match those of a client made by Add, so the peer is welcomed like one. Pass
  // another version, region or protocol number to be turned away.
  void Hello(const std::string& version = "v1", const std::string& region = "eu",
             uint16_t protocol = kProtocolVersion) {
    Bytes b;
    EncodeHello(HelloMsg{protocol, version, region, "raw", "raw-id"}, b);
    Send(b);
  }
  // Takes what arrived; returns the message types in order.
  std::vector<MessageType> Drain() {
    // Only this poll's types are returned, while the messages pile up in `received` across calls
    // until the test clears it.
    std::vector<TransportEvent> events;
    transport_->Poll(events);
    std::vector<MessageType> types;
    for (TransportEvent& e : events) {
      if (e.kind == TransportEvent::Kind::Disconnected) {
        disconnected = true;
        cause = e.cause;
      }
      // An empty message has no type byte, so it is skipped before data[0] is read.
      if (e.kind != TransportEvent::Kind::Received || e.data.empty()) continue;
      // The type is read before the data is moved away on the next line. It is a plain cast, so a
      // byte that names no message type passes through too.
      types.push_back(static_cast<MessageType>(e.data[0]));
      received.push_back(std::move(e.data));
    }
    return types;
  }
  PeerId Peer() const { return transport_->Peer(); }

  std::vector<Bytes> received;
  bool disconnected = false;
  DisconnectCause cause = DisconnectCause::None;

 private:
  std::unique_ptr<LoopbackClientTransport> transport_;
};

}  // namespace room::test
