// A master and two game servers in one process over real ENet on 127.0.0.1: clients create
// and join through the master and follow it to a game server; tokens that the master did not
// sign, that ran out or that were used already are refused and counted.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "platform/room/address.h"
#include "platform/room/client.h"
#include "platform/room/enet/enet_client_transport.h"
#include "platform/room/join_token.h"
#include "platform/room/protocol.h"
#include "server/server_group.h"

namespace {

using Clock = std::chrono::steady_clock;
using room::MessageType;

const std::vector<uint8_t> kKey(32, 'k');

// Forwards to an ENet transport and lists itself while alive, so the pump can wait on a
// socket instead of spinning.
class Watched final : public room::ClientTransport {
 public:
  Watched(std::set<room::EnetClientTransport*>& live, const room::EnetClientOptions& options)
      : live_(live), enet_(options) {
    live_.insert(&enet_);
  }
  ~Watched() override { live_.erase(&enet_); }
  void Poll(std::vector<room::TransportEvent>& out) override { enet_.Poll(out); }
  void Send(room::Channel c, std::span<const uint8_t> m) override { enet_.Send(c, m); }
  void Disconnect() override { enet_.Disconnect(); }
  void Flush() override { enet_.Flush(); }
  bool Drained() const override { return enet_.Drained(); }

 private:
  std::set<room::EnetClientTransport*>& live_;
  room::EnetClientTransport enet_;
};

struct Listener : room::ClientListener {
  bool joined = false, left = false, back_on_master = false;
  std::vector<room::EventData> events;
  std::vector<room::RoomListEntry> rooms;
  void OnJoinedRoom() override { joined = true; }
  void OnLeftRoom() override { left = true; }
  void OnConnectedToMaster() override { back_on_master = left; }
  void OnEvent(const room::EventData& e) override { events.push_back(e); }
  void OnRoomListUpdate(const std::vector<room::RoomListEntry>& list) override {
    for (const auto& e : list) rooms.push_back(e);
  }
};

class ServerGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prophunt_server::ServerConfig config;
    config.bind = "127.0.0.1";
    config.port = 0;
    config.token_key = kKey;
    std::string error;
    group_ = prophunt_server::ServerGroup::Create(config, 2, "127.0.0.1", &error);
    ASSERT_NE(group_, nullptr) << error;
    thread_ = std::thread([this] { group_->Run(stop_); });
  }
  void TearDown() override {
    clients_.clear();
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  room::EnetClientOptions To(uint16_t port) {
    room::EnetClientOptions o;
    o.host = "127.0.0.1";
    o.port = port;
    return o;
  }

  room::Client& NewClient(const std::string& user, Listener& listener) {
    auto client = std::make_unique<room::Client>([this] {
      return std::make_unique<Watched>(live_, To(group_->master().port()));
    });
    client->SetAddressConnector(
        [this](const std::string& address) -> std::unique_ptr<room::ClientTransport> {
          auto hp = room::ParseHostPort(address);
          if (!hp) return nullptr;
          room::EnetClientOptions o;
          o.host = hp->host;
          o.port = hp->port;
          return std::make_unique<Watched>(live_, o);
        });
    client->Settings().app_version = "test";
    client->Settings().user_id = user;
    client->Settings().nickname = user;
    client->AddListener(&listener);
    clients_.push_back(std::move(client));
    clients_.back()->ConnectUsingSettings();
    return *clients_.back();
  }

  // Services every client until `done` or a generous deadline.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto start = Clock::now();
    while (!done()) {
      if (Clock::now() - start > std::chrono::seconds(10)) return false;
      if (!live_.empty()) (*live_.begin())->Wait(std::chrono::milliseconds(1));
      const double now = std::chrono::duration<double>(Clock::now() - start).count();
      for (auto& c : clients_) {
        c->Service(now);
        c->SendOutgoingCommands();
      }
    }
    return true;
  }

  // Game servers holding a room, and clients on each.
  std::vector<std::pair<uint64_t, uint64_t>> Load() {
    std::vector<std::pair<uint64_t, uint64_t>> load;
    for (size_t i = 0; i < group_->game_servers(); ++i) {
      const auto m = group_->game_server(i).Metrics().server;
      load.emplace_back(m.rooms, m.clients);
    }
    return load;
  }

  std::unique_ptr<prophunt_server::ServerGroup> group_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::set<room::EnetClientTransport*> live_;
  std::vector<std::unique_ptr<room::Client>> clients_;
};

TEST_F(ServerGroupTest, CreateAndJoinMeetOnOneGameServerAndLeavingReturnsToTheLobby) {
  Listener la, lb;
  room::Client& a = NewClient("alice", la);
  room::Client& b = NewClient("bob", lb);
  ASSERT_TRUE(PumpUntil([&] { return a.IsConnectedAndReady() && b.IsConnectedAndReady(); }));
  room::RoomOptions options;
  options.max_players = 8;
  ASSERT_TRUE(a.CreateRoom("arena", options));
  ASSERT_TRUE(PumpUntil([&] { return la.joined; }));
  ASSERT_TRUE(b.JoinRoom("arena"));
  ASSERT_TRUE(PumpUntil([&] { return lb.joined; }));

  // The truth: one game server holds the room with both of them, the other nothing.
  ASSERT_TRUE(PumpUntil([&] {
    auto load = Load();
    return (load[0] == std::pair<uint64_t, uint64_t>{1, 2} && load[1].first == 0) ||
           (load[1] == std::pair<uint64_t, uint64_t>{1, 2} && load[0].first == 0);
  })) << Load()[0].first << "/" << Load()[0].second << " " << Load()[1].first << "/"
      << Load()[1].second;
  EXPECT_EQ(group_->master().Metrics().server.handoffs, 2u);
  ASSERT_EQ(a.CurrentRoom()->players.size(), 2u);
  ASSERT_EQ(b.CurrentRoom()->players.size(), 2u);

  ASSERT_TRUE(a.RaiseEvent(7, room::Value("hello")));
  ASSERT_TRUE(PumpUntil([&] { return !lb.events.empty(); }));
  EXPECT_EQ(lb.events[0].code, 7);
  EXPECT_EQ(lb.events[0].sender, a.LocalActor());
  EXPECT_EQ(lb.events[0].payload, room::Value("hello"));

  ASSERT_TRUE(b.LeaveRoom());
  ASSERT_TRUE(PumpUntil([&] { return lb.back_on_master; }));
  ASSERT_TRUE(b.JoinLobby());
  // The master lists the room as its game server reports it: one player left.
  ASSERT_TRUE(PumpUntil([&] {
    return !lb.rooms.empty() && lb.rooms.back().name == "arena" &&
           lb.rooms.back().player_count == 1;
  }));
}

TEST_F(ServerGroupTest, RoomsGoToTheLeastLoadedGameServer) {
  Listener la, lb;
  room::Client& a = NewClient("alice", la);
  room::Client& b = NewClient("bob", lb);
  ASSERT_TRUE(PumpUntil([&] { return a.IsConnectedAndReady() && b.IsConnectedAndReady(); }));
  ASSERT_TRUE(a.CreateRoom("one", {}));
  ASSERT_TRUE(b.CreateRoom("two", {}));  // within the same round trip
  ASSERT_TRUE(PumpUntil([&] { return la.joined && lb.joined; }));
  ASSERT_TRUE(PumpUntil([&] {
    auto load = Load();
    return load[0] == std::pair<uint64_t, uint64_t>{1, 1} &&
           load[1] == std::pair<uint64_t, uint64_t>{1, 1};
  }));
}

// Each player raises one event on the game server and quits in the same breath; every event
// still reaches the one who stays, through the closing game link.
TEST_F(ServerGroupTest, WhatAPlayerSentJustBeforeDisconnectingFromAGameServerStillArrives) {
  Listener lw;
  room::Client& watcher = NewClient("watcher", lw);
  ASSERT_TRUE(PumpUntil([&] { return watcher.IsConnectedAndReady(); }));
  ASSERT_TRUE(watcher.CreateRoom("arena", {}));
  ASSERT_TRUE(PumpUntil([&] { return lw.joined; }));
  constexpr int kSenders = 6;
  for (int i = 0; i < kSenders; ++i) {
    Listener ls;
    room::Client& sender = NewClient("sender" + std::to_string(i), ls);
    ASSERT_TRUE(PumpUntil([&] { return sender.IsConnectedAndReady(); }));
    ASSERT_TRUE(sender.JoinRoom("arena"));
    ASSERT_TRUE(PumpUntil([&] { return ls.joined; }));
    ASSERT_TRUE(sender.RaiseEvent(static_cast<uint8_t>(10 + i), room::Value(int32_t{i})));
    sender.Disconnect();
    sender.RemoveListener(&ls);
    ASSERT_TRUE(PumpUntil([&] { return watcher.CurrentRoom()->players.size() == 1; }));
  }
  std::vector<uint8_t> codes, expected;
  for (const auto& e : lw.events) codes.push_back(e.code);
  for (int i = 0; i < kSenders; ++i) expected.push_back(static_cast<uint8_t>(10 + i));
  EXPECT_EQ(codes, expected);
}

// Raw ENet to game server 1: a hello, then a create carrying each token.
TEST_F(ServerGroupTest, GameServerRefusesTokensTheMasterDidNotGiveOrThatAreSpent) {
  auto claims = [](uint32_t server, double expires, std::array<uint8_t, 16> nonce) {
    return room::JoinClaims{MessageType::CreateRoom, "r", "mallory", server, expires, nonce};
  };
  const auto nonce = room::RandomNonce();
  const room::Bytes good = room::SignJoinToken(claims(1, 1e12, nonce), kKey);
  const struct {
    const char* name;
    room::Bytes token;
    std::optional<room::TokenRefusal> refusal;  // none: the create goes through
  } cases[] = {
      {"forged", room::SignJoinToken(claims(1, 1e12, room::RandomNonce()),
                                     std::vector<uint8_t>(32, 'x')),
       room::TokenRefusal::Forged},
      {"expired", room::SignJoinToken(claims(1, -1, room::RandomNonce()), kKey),
       room::TokenRefusal::Expired},
      {"other server", room::SignJoinToken(claims(2, 1e12, room::RandomNonce()), kKey),
       room::TokenRefusal::WrongServer},
      {"none", {}, room::TokenRefusal::Missing},
      {"good", good, std::nullopt},
      {"replayed", good, room::TokenRefusal::Replayed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    room::EnetClientTransport link(To(group_->game_server(0).port()));
    room::Bytes out, inner;
    room::EncodeHello(room::HelloMsg{room::kProtocolVersion, "test", "", "m", "mallory"}, out);
    link.Send(room::Channel::Reliable, out);
    room::CreateRoomMsg create;
    create.name = "r";
    room::EncodeCreateRoom(create, inner);
    out.clear();
    if (c.token.empty())
      out = inner;
    else
      room::EncodeJoinWithToken(c.token, inner, out);
    link.Send(room::Channel::Reliable, out);
    std::optional<MessageType> answer;
    room::ErrorCode code = room::ErrorCode::Ok;
    std::vector<room::TransportEvent> events;
    const auto start = Clock::now();
    while (!answer && Clock::now() - start < std::chrono::seconds(10)) {
      link.Wait(std::chrono::milliseconds(1));
      events.clear();
      link.Poll(events);
      for (const auto& e : events) {
        if (e.kind != room::TransportEvent::Kind::Received || e.data.empty()) continue;
        const auto type = static_cast<MessageType>(e.data[0]);
        if (type == MessageType::OperationFailed) {
          room::Reader r(std::span(e.data).subspan(1));
          room::OperationFailedMsg m;
          ASSERT_TRUE(room::DecodeOperationFailed(r, m));
          code = m.code;
          answer = type;
        } else if (type == MessageType::JoinedRoom) {
          answer = type;
        }
      }
    }
    ASSERT_TRUE(answer);
    if (!c.refusal) {
      EXPECT_EQ(*answer, MessageType::JoinedRoom);
      continue;
    }
    EXPECT_EQ(*answer, MessageType::OperationFailed);
    EXPECT_EQ(code, room::ErrorCode::InvalidToken);
    const size_t i = static_cast<size_t>(*c.refusal);
    ASSERT_TRUE([&] {
      const auto deadline = Clock::now() + std::chrono::seconds(5);
      while (Clock::now() < deadline) {
        if (group_->game_server(0).Metrics().server.tokens_refused[i] == 1) return true;
        link.Wait(std::chrono::milliseconds(5));
      }
      return false;
    }()) << room::ToString(*c.refusal);
  }
}

}  // namespace
