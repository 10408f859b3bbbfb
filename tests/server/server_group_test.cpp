// A master and two game servers in one process over real ENet on 127.0.0.1: clients create
// and join through the master and follow it to a game server; tokens that the master did not
// sign, that ran out or that were used already are refused and counted; one metrics endpoint
// tells every server's figures apart, and each lifecycle event has its log line.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>

#include "exposition.h"
#include "platform/room/address.h"
#include "platform/room/client.h"
#include "platform/room/enet/enet_client_transport.h"
#include "platform/room/join_token.h"
#include "platform/room/protocol.h"
#include "server/server_group.h"

namespace {

using Clock = std::chrono::steady_clock;
using room::MessageType;

// Game servers check tokens against this key, so a test that signs with it stands in for the
// master. Signing with 32 bytes of 'x' instead gives a token of the right shape whose signature
// does not match.
const std::vector<uint8_t> kKey(32, 'k');

// Forwards to an ENet transport and lists itself while alive, so the pump can wait on a
// socket instead of spinning.
class Watched final : public room::ClientTransport {
 public:
  // The set is held by reference, so it has to outlive every transport built on it. The fixture
  // declares live_ before clients_, which means the clients and their transports are destroyed
  // first.
  Watched(std::set<room::EnetClientTransport*>& live, const room::EnetClientOptions& options)
      : live_(live), enet_(options) {
    live_.insert(&enet_);
  }
  // The destructor body runs before enet_ is destroyed, so the set never holds a pointer to a dead
  // transport for PumpUntil to wait on.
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

// Turns callbacks into plain fields that a PumpUntil condition can read. Nothing here resets a
// field or empties a vector, so a test that needs a second occurrence has to look at the contents
// rather than at a flag.
struct Listener : room::ClientListener {
  bool joined = false, left = false, back_on_master = false;
  std::vector<room::EventData> events;
  std::vector<room::RoomListEntry> rooms;
  std::vector<std::string> failures;
  // None means no disconnect has been reported yet, which is what the wait for the fifth player
  // relies on.
  room::DisconnectCause cause = room::DisconnectCause::None;
  void OnJoinedRoom() override { joined = true; }
  // Stored as the code's name, a space and the message, for example "ServerFull the room's game
  // server is full", so one string comparison checks both parts.
  void OnJoinRoomFailed(room::ErrorCode c, const std::string& m) override {
    failures.push_back(std::string(room::ToString(c)) + " " + m);
  }
  void OnCreateRoomFailed(room::ErrorCode c, const std::string& m) override {
    failures.push_back(std::string(room::ToString(c)) + " " + m);
  }
  void OnDisconnected(room::DisconnectCause c) override { cause = c; }
  void OnLeftRoom() override { left = true; }
  // The first connection to the master comes before any room was left, so it stores false. Only a
  // connection that follows OnLeftRoom stores true.
  void OnConnectedToMaster() override { back_on_master = left; }
  void OnEvent(const room::EventData& e) override { events.push_back(e); }
  void OnRoomListUpdate(const std::vector<room::RoomListEntry>& list) override {
    // Updates are appended, not merged. The same room can therefore appear several times, and
    // rooms.back() is the newest report of whatever was listed last.
    for (const auto& e : list) rooms.push_back(e);
  }
};

class ServerGroupTest : public ::testing::Test {
 protected:
  // Both ports are 0 so that the system picks free ones and parallel runs do not collide. Tests
  // have to ask the group for the real numbers.
  void SetUp() override {
    prophunt_server::ServerConfig config;
    config.bind = "127.0.0.1";
    config.port = 0;
    config.token_key = kKey;
    config.metrics_port = 0;
    // Read here, once, along with game_servers_. A derived fixture has to set them in its
    // constructor, because a change made in the test body would come too late.
    config.max_clients = max_clients_;
    config.log = [this](room::LogLevel, std::string_view line) {
      std::lock_guard lock(log_mutex_);  // every server writes from its own thread
      log_.emplace_back(line);
    };
    std::string error;
    group_ = prophunt_server::ServerGroup::Create(config, game_servers_, "127.0.0.1", &error);
    // A fatal failure here returns before the thread starts and skips the test body, but TearDown
    // still runs. That is why Stop asks whether the thread is joinable.
    ASSERT_NE(group_, nullptr) << error;
    thread_ = std::thread([this] { group_->Run(stop_); });
  }
  void TearDown() override {
    // Clients go first, while the group still runs and while live_ still exists for their
    // transports to leave.
    clients_.clear();
    Stop();
  }
  // May be called twice: the log test stops the group itself and TearDown does so again. The
  // second call finds the thread already joined and does nothing.
  void Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }

  size_t max_clients_ = 1000;  // the group's players
  size_t game_servers_ = 2;

  room::EnetClientOptions To(uint16_t port) {
    room::EnetClientOptions o;
    o.host = "127.0.0.1";
    o.port = port;
    return o;
  }

  // The returned reference stays valid as more clients are added, because the vector moves only
  // the unique_ptrs. The client keeps a plain pointer to the listener, so the listener must live
  // for as long as the client is serviced, or be removed first.
  room::Client& NewClient(const std::string& user, Listener& listener) {
    // This factory makes the links to the master. It captures the fixture, not a port, and so
    // looks the port up whenever a link is made.
    auto client = std::make_unique<room::Client>([this] {
      return std::make_unique<Watched>(live_, To(group_->master().port()));
    });
    // Makes the link to whatever address the client is sent to, in this group a game server's. It
    // returns null when the text is not a host and port.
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
    // Connecting comes last, after the settings and the listener are in place, so that no callback
    // is missed.
    clients_.back()->ConnectUsingSettings();
    return *clients_.back();
  }

  // Services every client until `done` or a generous deadline.
  bool PumpUntil(const std::function<bool()>& done) {
    const auto start = Clock::now();
    // The condition is tested before the clock, so one that already holds returns true at once
    // without servicing anybody.
    while (!done()) {
      if (Clock::now() - start > std::chrono::seconds(10)) return false;
      // Waits on just one socket, for at most 1 ms. Traffic on the other links is picked up
      // anyway, since every client is serviced after the wait. With no live transport a plain
      // sleep keeps the loop from spinning.
      if (!live_.empty())
        (*live_.begin())->Wait(std::chrono::milliseconds(1));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const double now = std::chrono::duration<double>(Clock::now() - start).count();
      for (auto& c : clients_) {
        c->Service(now);
        c->SendOutgoingCommands();
      }
    }
    return true;
  }

  // A raw hello, then a create of room "r" under `token` (none: a bare create); the answer's
  // type (none before the deadline) and error code.
  std::pair<std::optional<MessageType>, room::ErrorCode> CreateWithToken(uint16_t port,
                                                                         const room::Bytes& token) {
    // The link is local, so the connection ends when the function returns and each call arrives at
    // the server as a new client.
    room::EnetClientTransport link(To(port));
    room::Bytes out, inner;
    room::EncodeHello(room::HelloMsg{room::kProtocolVersion, "test", "", "m", "mallory"}, out);
    // The hello and the create are both handed over without waiting for the connection or for the
    // hello's answer. The reliable channel keeps them in order.
    link.Send(room::Channel::Reliable, out);
    room::CreateRoomMsg create;
    create.name = "r";
    room::EncodeCreateRoom(create, inner);
    out.clear();
    // A bare create is the same message without the token wrapper, which is how the "none" case
    // reaches the server.
    if (token.empty())
      out = inner;
    else
      room::EncodeJoinWithToken(token, inner, out);
    link.Send(room::Channel::Reliable, out);
    std::optional<MessageType> answer;
    room::ErrorCode code = room::ErrorCode::Ok;
    std::vector<room::TransportEvent> events;
    const auto start = Clock::now();
    // Ends at the first JoinedRoom or OperationFailed. Other messages, such as the answer to the
    // hello, are passed over.
    while (!answer && Clock::now() - start < std::chrono::seconds(10)) {
      link.Wait(std::chrono::milliseconds(1));
      events.clear();
      link.Poll(events);
      for (const auto& e : events) {
        // The empty check has to come before data[0] is read as the message type. The decoder
        // below then gets the rest of the message, without that first byte.
        if (e.kind != room::TransportEvent::Kind::Received || e.data.empty()) continue;
        const auto type = static_cast<MessageType>(e.data[0]);
        if (type == MessageType::OperationFailed) {
          room::Reader r(std::span(e.data).subspan(1));
          room::OperationFailedMsg m;
          // If the body cannot be decoded, the code stays Ok next to an OperationFailed answer,
          // and a caller that expects InvalidToken fails.
          if (room::DecodeOperationFailed(r, m)) code = m.code;
          answer = type;
        } else if (type == MessageType::JoinedRoom) {
          answer = type;
        }
      }
    }
    return {answer, code};
  }

  // A failed request and a status other than 200 both give an empty string. Callers find no
  // figures in it and simply try again.
  std::string Scrape() {
    httplib::Client http("127.0.0.1", group_->metrics_port());
    auto response = http.Get("/metrics");
    return response && response->status == 200 ? response->body : std::string();
  }

  // Returns a copy made under the lock, so callers can walk the lines while the servers keep
  // writing.
  std::vector<std::string> Log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }
  // Each comparison adds 0 or 1, so this counts matching lines, not occurrences within a line.
  size_t LogLines(const std::string& part) {
    size_t n = 0;
    for (const std::string& line : Log()) n += line.find(part) != std::string::npos;
    return n;
  }

  // Alice creates "arena", Bob joins it, Alice sends Bob one event. Returns the index of
  // the game server that holds the room.
  size_t PlayOneEvent() {
    // The listeners live in the fixture because the clients keep pointers to them after this
    // function returns. A deque is used since adding lb must not move la.
    Listener& la = listeners_.emplace_back();
    Listener& lb = listeners_.emplace_back();
    room::Client& a = NewClient("alice", la);
    room::Client& b = NewClient("bob", lb);
    // EXPECT is used throughout because gtest's ASSERT macros cannot be used in a function that
    // returns a value. A failure here is recorded and the function carries on.
    EXPECT_TRUE(PumpUntil([&] { return a.IsConnectedAndReady() && b.IsConnectedAndReady(); }));
    EXPECT_TRUE(a.CreateRoom("arena", {}));
    EXPECT_TRUE(PumpUntil([&] { return la.joined; }));
    EXPECT_TRUE(b.JoinRoom("arena"));
    EXPECT_TRUE(PumpUntil([&] { return lb.joined; }));
    EXPECT_TRUE(a.RaiseEvent(7, room::Value("hello")));
    EXPECT_TRUE(PumpUntil([&] { return !lb.events.empty(); }));
    // Waits until the figures of the two game servers together show one room, since they can trail
    // what the clients already know. It reads entries 0 and 1, so the group needs at least two
    // game servers.
    EXPECT_TRUE(PumpUntil([&] { return Load()[0].first + Load()[1].first == 1; }));
    // The index counts from 0, while tokens, labels and log lines number game servers from 1.
    // Index 0 is "game server 1".
    return Load()[0].first == 1 ? 0 : 1;
  }

  // Game servers holding a room, and clients on each.
  std::vector<std::pair<uint64_t, uint64_t>> Load() {
    // Each pair is rooms first, then clients, in game server order. {1, 2} means one room and two
    // clients.
    std::vector<std::pair<uint64_t, uint64_t>> load;
    for (size_t i = 0; i < group_->game_servers(); ++i) {
      const auto m = group_->game_server(i).Metrics().server;
      load.emplace_back(m.rooms, m.clients);
    }
    return load;
  }

  std::unique_ptr<prophunt_server::ServerGroup> group_;
  // Set by the test's thread and read by the group's, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::set<room::EnetClientTransport*> live_;
  std::vector<std::unique_ptr<room::Client>> clients_;
  std::deque<Listener> listeners_;
  std::mutex log_mutex_;
  std::vector<std::string> log_;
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
    // Either game server may have been chosen, so both arrangements pass. The other one is only
    // required to hold no room.
    return (load[0] == std::pair<uint64_t, uint64_t>{1, 2} && load[1].first == 0) ||
           (load[1] == std::pair<uint64_t, uint64_t>{1, 2} && load[0].first == 0);
  })) << Load()[0].first << "/" << Load()[0].second << " " << Load()[1].first << "/"
      << Load()[1].second;
  // One for Alice's create and one for Bob's join.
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
    // Earlier entries may still report two players, so only the newest one is compared, and the
    // pump goes on until it says 1.
    return !lb.rooms.empty() && lb.rooms.back().name == "arena" &&
           lb.rooms.back().player_count == 1;
  }));
}

TEST_F(ServerGroupTest, RoomsGoToTheLeastLoadedGameServer) {
  Listener la, lb;
  room::Client& a = NewClient("alice", la);
  room::Client& b = NewClient("bob", lb);
  ASSERT_TRUE(PumpUntil([&] { return a.IsConnectedAndReady() && b.IsConnectedAndReady(); }));
  // No pumping happens between the two creates, so the second can reach the master before Alice
  // has arrived anywhere. A master that counted arrived clients alone could see two idle servers
  // and put both rooms on the same one, giving {2, 2} and {0, 0}.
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
    // The event and the disconnect follow each other with no pump in between, so the event is
    // still on its way out when the client is told to close.
    ASSERT_TRUE(sender.RaiseEvent(static_cast<uint8_t>(10 + i), room::Value(int32_t{i})));
    sender.Disconnect();
    // The client stays in clients_ and is still serviced in later rounds, but ls dies at the end
    // of this one. Without the removal a late callback would write to a dead object.
    sender.RemoveListener(&ls);
    ASSERT_TRUE(PumpUntil([&] { return watcher.CurrentRoom()->players.size() == 1; }));
  }
  std::vector<uint8_t> codes, expected;
  for (const auto& e : lw.events) codes.push_back(e.code);
  for (int i = 0; i < kSenders; ++i) expected.push_back(static_cast<uint8_t>(10 + i));
  // Comparing whole vectors checks loss, duplicates and order together: the codes must be exactly
  // 10, 11, 12, 13, 14, 15.
  EXPECT_EQ(codes, expected);
}

// Raw ENet to game server 1: a hello, then a create carrying each token.
TEST_F(ServerGroupTest, GameServerRefusesTokensTheMasterDidNotGiveOrThatAreSpent) {
  // A token names the run of the game server it was made for as well as its number, so tests that
  // sign their own need this value.
  const uint64_t run = group_->game_server(0).instance();
  // An instance of 0 stands for the current run. By default the claims are right in every respect,
  // so each case below can spoil a single thing and be refused for that alone.
  auto claims = [&](uint32_t server, double expires, std::array<uint8_t, 16> nonce,
                    uint64_t instance = 0) {
    return room::JoinClaims{MessageType::CreateRoom, "r",   "mallory",
                            server,                  expires, nonce,
                            instance ? instance : run};
  };
  const auto nonce = room::RandomNonce();
  // Signed once and sent twice. The first use has to succeed and spend the token, so "good" must
  // stay ahead of "replayed" in the table.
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
      {"an earlier run", room::SignJoinToken(claims(1, 1e12, room::RandomNonce(), run + 1), kKey),
       room::TokenRefusal::WrongServer},
      {"none", {}, room::TokenRefusal::Missing},
      {"good", good, std::nullopt},
      {"replayed", good, room::TokenRefusal::Replayed},
  };
  // Expected refusals so far, per reason. Two cases end in WrongServer, so its counter has to read
  // 1 after "other server" and 2 after "an earlier run".
  std::array<uint64_t, room::kTokenRefusalCount> refused{};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [answer, code] = CreateWithToken(group_->game_server(0).port(), c.token);
    ASSERT_TRUE(answer);
    if (!c.refusal) {
      EXPECT_EQ(*answer, MessageType::JoinedRoom);
      continue;
    }
    EXPECT_EQ(*answer, MessageType::OperationFailed);
    // The client gets the same error code whatever was wrong with the token. Which check refused
    // it shows only in the server's counters, compared below.
    EXPECT_EQ(code, room::ErrorCode::InvalidToken);
    const size_t i = static_cast<size_t>(*c.refusal);
    ++refused[i];
    // This test has no pumped clients, so the wait just gives the server time to publish the new
    // count.
    ASSERT_TRUE(PumpUntil([&] {
      return group_->game_server(0).Metrics().server.tokens_refused[i] == refused[i];
    })) << room::ToString(*c.refusal);
  }
}

TEST_F(ServerGroupTest, OneEndpointGivesEachServersFiguresAsTheyHappened) {
  const size_t held = PlayOneEvent();
  // Works because this fixture runs exactly two game servers, with indexes 0 and 1.
  const size_t other = 1 - held;
  // A token that the master did not sign, at the game server without the room.
  const room::JoinClaims claims{MessageType::CreateRoom,          "r",  "mallory",
                                static_cast<uint32_t>(other + 1), 1e12, room::RandomNonce()};
  const auto [answer, code] =
      CreateWithToken(group_->game_server(other).port(),
                      room::SignJoinToken(claims, std::vector<uint8_t>(32, 'x')));
  ASSERT_EQ(answer, MessageType::OperationFailed);

  const std::string master = "{role=\"master\"}";
  // Doubled braces are fmt's escape for single ones: game(0) gives {role="game",game_server="1"}.
  auto game = [](size_t i) { return fmt::format("{{role=\"game\",game_server=\"{}\"}}", i + 1); };
  // Drops the closing brace and adds one more label, so game(1) becomes
  // {role="game",game_server="2",reason="Forged"}.
  auto reason = [](const std::string& labels, const char* r) {
    return labels.substr(0, labels.size() - 1) + ",reason=\"" + r + "\"}";
  };
  // The master lists the room and keeps both clients for the lobby.
  const std::map<std::string, double> truth = {
      {"prophunt_handoffs_total" + master, 2},
      {"prophunt_rooms" + master, 1},
      {"prophunt_clients" + master, 2},
      {"prophunt_rooms" + game(held), 1},
      {"prophunt_clients" + game(held), 2},
      {"prophunt_connections_total" + game(held), 2},
      {"prophunt_rooms_created_total" + game(held), 1},
      {"prophunt_relayed_events_total" + game(held), 1},
      {"prophunt_handoffs_total" + game(held), 0},
      {"prophunt_rooms" + game(other), 0},
      {"prophunt_clients" + game(other), 0},
      {"prophunt_rooms_created_total" + game(other), 0},
      {"prophunt_connections_total" + game(other), 1},
      {"prophunt_relayed_events_total" + game(other), 0},
      {"prophunt_join_tokens_refused_total" + reason(game(other), "Forged"), 1},
      {"prophunt_join_tokens_refused_total" + reason(game(held), "Forged"), 0},
      {"prophunt_directory_errors_total" + master, 0},
  };
  std::string text;
  prophunt_server::test::Exposition e;
  // A missing sample counts as a mismatch, even where 0 is expected, so every server has to
  // publish its zeros too. Comparing doubles exactly is fine for whole numbers this small.
  auto matches = [&] {
    for (const auto& [key, value] : truth) {
      auto it = e.samples.find(key);
      if (it == e.samples.end() || it->second != value) return false;
    }
    return true;
  };
  // The figures must all match within one scrape. text and e live outside the lambda so that the
  // failure message and the byte checks below use that same scrape.
  ASSERT_TRUE(PumpUntil([&] {
    text = Scrape();
    e = prophunt_server::test::ParseExposition(text);
    return e.error.empty() && matches();
  })) << e.error
      << "\n"
      <<
      [&] {
        std::string wrong;
        for (const auto& [key, value] : truth)
          if (!e.samples.count(key) || e.samples.at(key) != value) wrong += key + " ";
        return wrong;
      }()
      << "\n"
      << text;
  // The bytes each game server relayed are its own: the one without the room sent only the
  // refusal and its hello answer.
  const double held_out = e.samples.at("prophunt_bytes_out_total" + game(held));
  const double other_out = e.samples.at("prophunt_bytes_out_total" + game(other));
  EXPECT_GT(held_out, other_out);
  EXPECT_GT(other_out, 0);
}

TEST_F(ServerGroupTest, EachLifecycleEventGetsOneLineAndNoSecret) {
  const size_t held = PlayOneEvent();
  const size_t other = 1 - held;
  const room::JoinClaims claims{MessageType::CreateRoom,          "r",  "mallory",
                                static_cast<uint32_t>(other + 1), 1e12, room::RandomNonce()};
  const room::Bytes forged = room::SignJoinToken(claims, std::vector<uint8_t>(32, 'x'));
  ASSERT_EQ(CreateWithToken(group_->game_server(other).port(), forged).first,
            MessageType::OperationFailed);
  // The client's answer does not prove that the line has been written, so the log is awaited
  // separately before everything is shut down.
  ASSERT_TRUE(PumpUntil([&] { return LogLines("refused: join token Forged") == 1; }));
  clients_.clear();
  // Joining the group's thread puts the shutdown lines in the log before it is read.
  Stop();

  const std::string held_at = fmt::format("127.0.0.1:{}", group_->game_server(held).port());
  const std::string held_name = fmt::format("game server {}: ", held + 1);
  const std::string other_name = fmt::format("game server {}: ", other + 1);
  // Written by `server` (the start of the line), saying `what`.
  const struct {
    std::string server, what;
  } lines[] = {
      {"master: ",
       fmt::format("listening on 127.0.0.1:{} with 2 game servers", group_->master().port())},
      {"game server 1: ", fmt::format("listening on 127.0.0.1:{}", group_->game_server(0).port())},
      {"game server 2: ", fmt::format("listening on 127.0.0.1:{}", group_->game_server(1).port())},
      {"master: ",
       fmt::format("game server 1 registered at 127.0.0.1:{}", group_->game_server(0).port())},
      {"master: ",
       fmt::format("game server 2 registered at 127.0.0.1:{}", group_->game_server(1).port())},
      {"master: ",
       fmt::format("CreateRoom 'arena': sent to game server {} at {}", held + 1, held_at)},
      {"master: ",
       fmt::format("JoinRoom 'arena': sent to game server {} at {}", held + 1, held_at)},
      {held_name, "arrived from the master: CreateRoom 'arena'"},
      {held_name, "arrived from the master: JoinRoom 'arena'"},
      {held_name, "room 'arena' created"},
      {held_name, "room 'arena' removed"},
      {other_name, "CreateRoom refused: join token Forged"},
      // "shutting down:" and not a kick's "server shutting down".
      {"master: ", "shutting down: "},
      {"game server 1: ", "shutting down: "},
      {"game server 2: ", "shutting down: "},
  };
  std::string all;
  for (const std::string& line : Log()) all += line + "\n";
  for (const auto& [server, what] : lines) {
    size_t n = 0;
    // rfind with position 0 matches only at the start of the line, so the prefix decides which
    // server wrote it. This matters because "listening on" is logged by the master and the game
    // servers alike.
    for (const std::string& line : Log())
      n += line.rfind(server, 0) == 0 && line.find(what) != std::string::npos;
    EXPECT_EQ(n, 1u) << server << what << "\n" << all;
  }
  for (const std::string& line : Log()) {
    EXPECT_EQ(line.find(std::string(kKey.begin(), kKey.end())), std::string::npos) << line;
    EXPECT_EQ(line.find(std::string(forged.begin(), forged.end())), std::string::npos) << line;
  }
}

TEST(GameServerShare, IsAnEvenShareAndAQuarterMoreRoundedUpAndNeverMoreThanTheGroup) {
  // 1000 over 8 is 125 each, a quarter more is 156.25, rounded up to 157. 1000 over 1 would give
  // 1250 and is capped at 1000. With 0 game servers the whole limit comes back.
  const struct {
    size_t max_clients, game_servers, share;
  } cases[] = {
      {1000, 8, 157}, {4000, 8, 625}, {1000, 1, 1000}, {1000, 2, 625},
      {4, 4, 2},      {1, 8, 1},      {10, 3, 5},      {1000, 0, 1000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(prophunt_server::GameServerShare(c.max_clients, c.game_servers), c.share)
        << c.max_clients << " over " << c.game_servers;
}

// --max-clients 4 over 4 game servers: the master holds 4 players, each game server 2.
class GroupLimitTest : public ServerGroupTest {
 protected:
  // Set in the constructor because SetUp reads both. The share works out as 4 over 4, which is 1,
  // plus a quarter, rounded up to 2.
  GroupLimitTest() {
    max_clients_ = 4;
    game_servers_ = 4;
  }
  uint64_t ClientsOn(size_t game) { return group_->game_server(game).Metrics().server.clients; }
  // The game server holding `n` clients, if exactly one does.
  std::optional<size_t> HolderOf(uint64_t n) {
    // Both no match and several matches give nullopt. With clients 1, 0, 0, 0, HolderOf(1) is 0
    // while HolderOf(0) is empty.
    std::optional<size_t> found;
    for (size_t i = 0; i < group_->game_servers(); ++i)
      if (ClientsOn(i) == n) {
        if (found) return std::nullopt;
        found = i;
      }
    return found;
  }
};

TEST_F(GroupLimitTest, EachGameServerHoldsItsShareAndTheMasterTheWholeGroup) {
  Listener la, lb, lc, ld, le;
  room::Client& a = NewClient("a", la);
  room::Client& b = NewClient("b", lb);
  room::Client& c = NewClient("c", lc);
  room::Client& d = NewClient("d", ld);
  ASSERT_TRUE(PumpUntil([&] {
    return a.IsConnectedAndReady() && b.IsConnectedAndReady() && c.IsConnectedAndReady() &&
           d.IsConnectedAndReady();
  }));
  ASSERT_TRUE(a.CreateRoom("one", {}));
  ASSERT_TRUE(PumpUntil([&] { return la.joined && HolderOf(1); }));
  // Can be dereferenced because the wait above ended with exactly one holder, and no other client
  // has asked for a room yet.
  const size_t one = *HolderOf(1);
  ASSERT_TRUE(b.JoinRoom("one"));
  ASSERT_TRUE(PumpUntil([&] { return lb.joined && ClientsOn(one) == 2; }));

  // Room "one"'s game server is at its share: the master sends nobody more there.
  ASSERT_TRUE(c.JoinRoom("one"));
  ASSERT_TRUE(PumpUntil([&] { return !lc.failures.empty(); }));
  // The refusal comes from the master, so the client is still connected there and can create a
  // room of its own next.
  EXPECT_EQ(lc.failures[0], "ServerFull the room's game server is full");
  // New rooms go to game servers with room.
  ASSERT_TRUE(c.CreateRoom("two", {}));
  ASSERT_TRUE(d.CreateRoom("three", {}));
  ASSERT_TRUE(PumpUntil([&] { return lc.joined && ld.joined; }));
  ASSERT_TRUE(PumpUntil([&] {
    // Two clients in room "one" plus one each for "two" and "three". The sum leaves open where the
    // new rooms went; the check after it shows that neither went to the full server.
    uint64_t total = 0;
    for (size_t i = 0; i < group_->game_servers(); ++i) total += ClientsOn(i);
    return total == 4;
  }));
  EXPECT_EQ(ClientsOn(one), 2u);

  // The master holds the group's four players and no fifth.
  room::Client& e = NewClient("e", le);
  ASSERT_TRUE(PumpUntil([&] { return le.cause != room::DisconnectCause::None; }));
  EXPECT_EQ(le.cause, room::DisconnectCause::Kicked);
  EXPECT_FALSE(e.IsConnectedAndReady());
  EXPECT_EQ(group_->master().Metrics().server.clients, 4u);
}

}  // namespace
