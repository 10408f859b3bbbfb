// Masters and game servers that share nothing but a room directory on a private
// redis-server: game servers run as prophunt-server processes, masters as loops in this
// process (so the test can read their logs and counters); clients over real ENet on
// 127.0.0.1. Short directory timings keep each test to a few seconds.
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <thread>

#include "platform/room/address.h"
#include "platform/room/client.h"
#include "platform/room/enet/enet_client_transport.h"
#include "platform/room/join_token.h"
#include "platform/room/protocol.h"
#include "server/redis_directory.h"
#include "server/server_loop.h"
#include "support/child_process.h"

namespace {

using Clock = std::chrono::steady_clock;
using prophunt_server::ServerLoop;

const std::string kKey(32, 'k');

prophunt_server::DirectoryTiming FastTiming() {
  prophunt_server::DirectoryTiming t;
  t.ttl_s = 1.0;
  t.heartbeat_s = 0.2;
  t.poll_s = 0.1;
  t.grace_s = 1.0;
  return t;
}

// What a client saw: its lobby's rooms (folded from the diffs), events, failures.
struct Seen : room::ClientListener {
  std::map<std::string, room::RoomListEntry> rooms;
  std::vector<room::EventData> events;
  std::vector<std::string> failures;
  void OnRoomListUpdate(const std::vector<room::RoomListEntry>& diff) override {
    for (const auto& e : diff) {
      if (e.removed || !e.visible)
        rooms.erase(e.name);
      else
        rooms[e.name] = e;
    }
  }
  void OnEvent(const room::EventData& e) override { events.push_back(e); }
  void OnCreateRoomFailed(room::ErrorCode c, const std::string& m) override {
    failures.push_back(std::string(room::ToString(c)) + " " + m);
  }
  void OnJoinRoomFailed(room::ErrorCode c, const std::string& m) override {
    failures.push_back(std::string(room::ToString(c)) + " " + m);
  }
};

// A master loop on its own thread, reading the directory.
struct Master {
  std::unique_ptr<ServerLoop> loop;
  std::atomic<bool> stop{false};
  std::thread thread;
  ~Master() {
    stop.store(true);
    if (thread.joinable()) thread.join();
  }
};

class MultiHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::RedisServer::Available())
      GTEST_SKIP() << "redis-server is not on PATH (Debian package redis-server)";
    ASSERT_TRUE(redis_.Start()) << "redis-server did not answer PING";
    log_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(2000);
    previous_ = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>("test", log_));
  }
  void TearDown() override {
    clients_.clear();
    masters_.clear();
    games_.clear();  // SIGTERM each by its pid
    if (previous_) spdlog::set_default_logger(previous_);
  }

  Master& StartMaster() {
    prophunt_server::ServerConfig config;
    config.bind = "127.0.0.1";
    config.port = 0;
    config.token_key.assign(kKey.begin(), kKey.end());
    config.wall_clock = true;
    config.directory = std::make_shared<prophunt_server::RedisDirectory>(
        prophunt_server::DirectoryAddress{"127.0.0.1", redis_.port()}, 0.5);
    config.directory_timing = FastTiming();
    std::string error;
    auto m = std::make_unique<Master>();
    m->loop = ServerLoop::Create(config, &error);
    EXPECT_NE(m->loop, nullptr) << error;
    Master* raw = m.get();
    m->thread = std::thread([raw] { raw->loop->Run(raw->stop); });
    masters_.push_back(std::move(m));
    return *raw;
  }

  // A prophunt-server --role game process; its id.
  uint32_t StartGameServer(uint32_t id) {
    auto p = std::make_unique<test_support::ChildProcess>();
    const auto t = FastTiming();
    EXPECT_TRUE(p->Start({PROPHUNT_SERVER_BIN, "--role", "game", "--directory", redis_.url(),
                          "--id", std::to_string(id), "--port", "0", "--bind", "127.0.0.1",
                          "--public-host", "127.0.0.1", "--directory-ttl-s",
                          std::to_string(t.ttl_s), "--heartbeat-s", std::to_string(t.heartbeat_s),
                          "--log-level", "warn"},
                         {"PROPHUNT_TOKEN_KEY=" + kKey}));
    auto line = p->ReadLine();  // "prophunt-server listening on HOST:PORT" once bound
    EXPECT_TRUE(line && line->find("listening on") != std::string::npos) << line.value_or("none");
    if (line) ports_[id] = static_cast<uint16_t>(std::stoi(line->substr(line->rfind(':') + 1)));
    games_[id] = std::move(p);
    return id;
  }

  room::Client& NewClient(const Master& master, const std::string& user, Seen& seen) {
    const uint16_t port = master.loop->port();
    auto client = std::make_unique<room::Client>([port] {
      room::EnetClientOptions o;
      o.host = "127.0.0.1";
      o.port = port;
      return std::make_unique<room::EnetClientTransport>(o);
    });
    client->SetAddressConnector(
        [](const std::string& address) -> std::unique_ptr<room::ClientTransport> {
          auto hp = room::ParseHostPort(address);
          if (!hp) return nullptr;
          room::EnetClientOptions o;
          o.host = hp->host;
          o.port = hp->port;
          return std::make_unique<room::EnetClientTransport>(o);
        });
    client->Settings().app_version = "test";
    client->Settings().region = "eu";
    client->Settings().user_id = user;
    client->Settings().nickname = user;
    client->AddListener(&seen);
    client->ConnectUsingSettings();
    clients_.push_back(std::move(client));
    return *clients_.back();
  }

  // Services every client until `done`, polling in 2 ms steps, for at most `limit`.
  bool PumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(8)) {
    const auto start = Clock::now();
    while (!done()) {
      if (Clock::now() - start > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const double now = std::chrono::duration<double>(Clock::now() - start).count();
      for (auto& c : clients_) {
        c->Service(now);
        c->SendOutgoingCommands();
      }
    }
    return true;
  }

  // The directory's truth: the game server holding `room`, 0 if none.
  uint32_t HostOf(const std::string& room) {
    prophunt_server::RedisDirectory directory({"127.0.0.1", redis_.port()}, 0.5);
    std::string error;
    auto all = directory.ReadAll(&error);
    EXPECT_TRUE(all) << error;
    for (const auto& s : all.value_or(std::vector<prophunt_server::GameServerState>{}))
      for (const auto& r : s.rooms)
        if (r.entry.name == room) return s.id;
    return 0;
  }

  // The run game server `id` published in the directory, once it has; 0 if it never does.
  uint64_t InstanceOf(uint32_t id) {
    prophunt_server::RedisDirectory directory({"127.0.0.1", redis_.port()}, 0.5);
    uint64_t instance = 0;
    PumpUntil([&] {
      std::string error;
      for (const auto& s : directory.ReadAll(&error).value_or(
               std::vector<prophunt_server::GameServerState>{}))
        if (s.id == id) instance = s.instance;
      return instance != 0;
    });
    return instance;
  }

  // Lines of the masters' log holding `text` (and `also`).
  size_t LogCount(const std::string& text, const std::string& also = "") {
    const auto lines = log_->last_formatted();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
      return l.find(text) != std::string::npos && l.find(also) != std::string::npos;
    }));
  }

  test_support::RedisServer redis_;
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> log_;
  std::shared_ptr<spdlog::logger> previous_;
  std::vector<std::unique_ptr<Master>> masters_;
  std::map<uint32_t, std::unique_ptr<test_support::ChildProcess>> games_;
  std::map<uint32_t, uint16_t> ports_;
  std::vector<std::unique_ptr<room::Client>> clients_;
};

TEST_F(MultiHostTest, ACreateThroughOneMasterAndAJoinThroughAnotherMeetOnOneGameServer) {
  Master& a = StartMaster();
  Master& b = StartMaster();
  StartGameServer(11);
  StartGameServer(12);
  Seen sa, sb, watch_a, watch_b;
  room::Client& alice = NewClient(a, "alice", sa);
  room::Client& bob = NewClient(b, "bob", sb);
  room::Client& wa = NewClient(a, "wa", watch_a);
  room::Client& wb = NewClient(b, "wb", watch_b);
  ASSERT_TRUE(PumpUntil([&] {
    return alice.IsConnectedAndReady() && bob.IsConnectedAndReady() && wa.IsConnectedAndReady() &&
           wb.IsConnectedAndReady() && LogCount("game server 1", "added") == 4;
  }));
  ASSERT_TRUE(wa.JoinLobby());
  ASSERT_TRUE(wb.JoinLobby());
  ASSERT_TRUE(alice.CreateRoom("arena", {}));
  ASSERT_TRUE(PumpUntil([&] { return alice.InRoom() && watch_b.rooms.count("arena"); }))
      << (sa.failures.empty() ? "" : sa.failures[0]);
  ASSERT_TRUE(bob.JoinRoom("arena"));
  ASSERT_TRUE(PumpUntil([&] { return bob.InRoom(); })) << (sb.failures.empty() ? "" : sb.failures[0]);

  // The truth: one game server holds it, and both see the two of them there.
  ASSERT_TRUE(PumpUntil([&] { return HostOf("arena") != 0; }));
  ASSERT_TRUE(PumpUntil([&] {
    return alice.CurrentRoom()->players.size() == 2 && bob.CurrentRoom()->players.size() == 2;
  }));
  // Both masters list it with both players, across hosts.
  ASSERT_TRUE(PumpUntil([&] {
    return watch_a.rooms.count("arena") && watch_a.rooms["arena"].player_count == 2 &&
           watch_b.rooms.count("arena") && watch_b.rooms["arena"].player_count == 2;
  }));

}

TEST_F(MultiHostTest, TheSameNameAskedThroughTwoMastersAtOnceMakesOneRoom) {
  Master& a = StartMaster();
  Master& b = StartMaster();
  StartGameServer(41);
  StartGameServer(42);
  Seen s1, s2, sc, sd, watch_a, watch_b;
  room::Client& p1 = NewClient(a, "p1", s1);
  room::Client& p2 = NewClient(b, "p2", s2);
  room::Client& cat = NewClient(a, "cat", sc);
  room::Client& dan = NewClient(b, "dan", sd);
  room::Client& wa = NewClient(a, "wa", watch_a);
  room::Client& wb = NewClient(b, "wb", watch_b);
  ASSERT_TRUE(PumpUntil([&] {
    for (auto& c : clients_)
      if (!c->IsConnectedAndReady()) return false;
    return LogCount("game server 4", "added") == 4;
  }));
  ASSERT_TRUE(wa.JoinLobby());
  ASSERT_TRUE(wb.JoinLobby());
  // One room through each master, each seen by both before the next step. Each master
  // counts the client it sent on top of what the game server reports, so now each thinks
  // the other's game server is the less loaded: their creates go to different servers, and
  // only the name claim can keep the name unique.
  auto listed = [&](const char* name) {
    return watch_a.rooms.count(name) && watch_b.rooms.count(name);
  };
  ASSERT_TRUE(p1.CreateRoom("r1", {}));
  ASSERT_TRUE(PumpUntil([&] { return p1.InRoom() && listed("r1"); }));
  ASSERT_TRUE(p2.CreateRoom("r2", {}));
  ASSERT_TRUE(PumpUntil([&] { return p2.InRoom() && listed("r2"); }));
  ASSERT_NE(HostOf("r1"), HostOf("r2"));

  ASSERT_TRUE(cat.CreateRoom("duel", {}));
  ASSERT_TRUE(dan.CreateRoom("duel", {}));
  ASSERT_TRUE(PumpUntil([&] {
    return (cat.InRoom() || !sc.failures.empty()) && (dan.InRoom() || !sd.failures.empty());
  }));
  EXPECT_NE(cat.InRoom(), dan.InRoom());
  const auto& refused = cat.InRoom() ? sd.failures : sc.failures;
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0], "RoomNameTaken A room named 'duel' already exists");
  EXPECT_TRUE(PumpUntil([&] { return HostOf("duel") != 0 && listed("duel"); }));
}

TEST_F(MultiHostTest, AGameServerKilledMidMatchLeavesTheListsWhileTheOtherKeepsRelaying) {
  Master& m = StartMaster();
  StartGameServer(21);
  StartGameServer(22);
  Seen s1, s2, s3, watch;
  room::Client& doomed = NewClient(m, "doomed", s1);
  room::Client& lives = NewClient(m, "lives", s2);
  room::Client& friend_ = NewClient(m, "friend", s3);
  room::Client& watcher = NewClient(m, "watcher", watch);
  ASSERT_TRUE(PumpUntil([&] {
    return doomed.IsConnectedAndReady() && lives.IsConnectedAndReady() &&
           friend_.IsConnectedAndReady() && watcher.IsConnectedAndReady();
  }));
  ASSERT_TRUE(watcher.JoinLobby());
  // Both game servers known to the master before the creates, so they spread.
  ASSERT_TRUE(PumpUntil([&] { return LogCount("game server 2", "added") == 2; }));
  ASSERT_TRUE(doomed.CreateRoom("doomed", {}));
  ASSERT_TRUE(PumpUntil([&] { return doomed.InRoom(); }));
  ASSERT_TRUE(lives.CreateRoom("lives", {}));
  ASSERT_TRUE(PumpUntil([&] { return lives.InRoom(); }));
  ASSERT_TRUE(friend_.JoinRoom("lives"));
  ASSERT_TRUE(PumpUntil([&] {
    return friend_.InRoom() && watch.rooms.count("doomed") && watch.rooms.count("lives");
  }));
  ASSERT_TRUE(PumpUntil([&] { return HostOf("doomed") != 0 && HostOf("lives") != 0; }));
  const uint32_t dead = HostOf("doomed"), live = HostOf("lives");
  ASSERT_NE(dead, 0u);
  ASSERT_NE(live, 0u);
  ASSERT_NE(dead, live);

  const int status = games_[dead]->Signal(SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  // Gone from the directory and the master's lobby within a few seconds (entry TTL 1 s).
  ASSERT_TRUE(PumpUntil([&] { return !watch.rooms.count("doomed"); }, std::chrono::seconds(5)));
  EXPECT_TRUE(watch.rooms.count("lives"));
  EXPECT_EQ(HostOf("doomed"), 0u);
  EXPECT_EQ(LogCount("game server " + std::to_string(dead) + " at", "dropped with 1 rooms"), 1u);

  // The other game server's room still relays, stamped with the sender.
  ASSERT_TRUE(lives.RaiseEvent(5, room::Value(int32_t{7}), room::Receivers::All));
  ASSERT_TRUE(PumpUntil([&] { return !s3.events.empty() && !s2.events.empty(); }));
  EXPECT_EQ(s3.events[0].sender, 1);  // the room's creator

  // And nobody is sent to the dead one: a new create lands on the live server.
  Seen s4;
  room::Client& next = NewClient(m, "next", s4);
  ASSERT_TRUE(PumpUntil([&] { return next.IsConnectedAndReady(); }));
  ASSERT_TRUE(next.CreateRoom("after", {}));
  ASSERT_TRUE(PumpUntil([&] { return next.InRoom(); }));
  EXPECT_TRUE(PumpUntil([&] { return HostOf("after") == live; }));
}

TEST_F(MultiHostTest, ARedisOutageIsLoggedOnceCountedAndOverWithoutARestart) {
  Master& m = StartMaster();
  StartGameServer(31);
  Seen s1, watch;
  room::Client& host = NewClient(m, "host", s1);
  room::Client& watcher = NewClient(m, "watcher", watch);
  ASSERT_TRUE(PumpUntil([&] { return host.IsConnectedAndReady() && watcher.IsConnectedAndReady(); }));
  ASSERT_TRUE(PumpUntil([&] { return LogCount("game server 31 at", "added") == 1; }));
  ASSERT_TRUE(watcher.JoinLobby());
  ASSERT_TRUE(host.CreateRoom("arena", {}));
  ASSERT_TRUE(PumpUntil([&] { return host.InRoom() && watch.rooms.count("arena"); }));
  EXPECT_EQ(m.loop->Metrics().directory_errors, 0u);

  redis_.Stop();
  // The master says so once, counts each failed read, and past the grace drops what it
  // cannot confirm; the room on the game server itself lives on.
  ASSERT_TRUE(PumpUntil([&] { return !watch.rooms.count("arena"); }, std::chrono::seconds(5)));
  ASSERT_TRUE(PumpUntil([&] { return m.loop->Metrics().directory_errors >= 5; }));
  EXPECT_EQ(LogCount("room directory unreachable"), 1u);
  EXPECT_EQ(LogCount("dropping 1 game servers it cannot confirm"), 1u);
  EXPECT_TRUE(host.InRoom());
  Seen s2;
  room::Client& late = NewClient(m, "late", s2);
  ASSERT_TRUE(PumpUntil([&] { return late.IsConnectedAndReady(); }));
  ASSERT_TRUE(late.CreateRoom("meanwhile", {}));
  ASSERT_TRUE(PumpUntil([&] { return !s2.failures.empty(); }));
  EXPECT_EQ(s2.failures[0], "ServerFull no game server is available");

  // Back on the same port: the game server registers again, its room is listed again and
  // creates go through, with neither process restarted.
  ASSERT_TRUE(redis_.Start());
  ASSERT_TRUE(PumpUntil([&] { return watch.rooms.count("arena"); }, std::chrono::seconds(5)));
  EXPECT_EQ(LogCount("room directory reachable again"), 1u);
  ASSERT_TRUE(late.CreateRoom("meanwhile", {}));
  ASSERT_TRUE(PumpUntil([&] { return late.InRoom(); }));
  EXPECT_TRUE(PumpUntil([&] { return HostOf("meanwhile") == 31; }));
  EXPECT_TRUE(games_[31]->running());
}

// Sends a create of room "r" with `token` straight to a game server: "joined", or
// "failed " and the refusal.
std::string CreateWithToken(uint16_t port, const room::Bytes& token) {
  room::EnetClientOptions o;
  o.host = "127.0.0.1";
  o.port = port;
  room::EnetClientTransport link(o);
  room::Bytes out, inner;
  room::EncodeHello(room::HelloMsg{room::kProtocolVersion, "test", "eu", "m", "mallory"}, out);
  link.Send(room::Channel::Reliable, out);
  room::CreateRoomMsg create;
  create.name = "r";
  room::EncodeCreateRoom(create, inner);
  out.clear();
  room::EncodeJoinWithToken(token, inner, out);
  link.Send(room::Channel::Reliable, out);
  std::vector<room::TransportEvent> events;
  for (const auto start = Clock::now(); Clock::now() - start < std::chrono::seconds(5);) {
    link.Wait(std::chrono::milliseconds(2));
    events.clear();
    link.Poll(events);
    for (const auto& e : events) {
      if (e.kind != room::TransportEvent::Kind::Received || e.data.empty()) continue;
      const auto type = static_cast<room::MessageType>(e.data[0]);
      if (type == room::MessageType::JoinedRoom) return "joined";
      room::Reader r(std::span(e.data).subspan(1));
      room::OperationFailedMsg m;
      if (type == room::MessageType::OperationFailed && room::DecodeOperationFailed(r, m))
        return "failed " + m.message;
    }
  }
  return "no answer";
}

TEST_F(MultiHostTest, AGameServerInAnotherProcessTellsExpiryByTheWallClockAndTakesATokenOnce) {
  StartGameServer(51);
  const uint64_t run = InstanceOf(51);
  ASSERT_NE(run, 0u);
  const double wall =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::vector<uint8_t> key(kKey.begin(), kKey.end());
  auto token = [&](double expires_at) {
    return room::SignJoinToken({room::MessageType::CreateRoom, "r", "mallory", 51, expires_at,
                                room::RandomNonce(), run},
                               key);
  };
  // A token that ran out seconds ago by the clock of the master that signed it: refused by
  // a game server that started just now, so its own uptime cannot be the measure.
  EXPECT_EQ(CreateWithToken(ports_[51], token(wall - 5)), "failed join token refused: Expired");
  const room::Bytes good = token(wall + 30);
  EXPECT_EQ(CreateWithToken(ports_[51], good), "joined");
  EXPECT_EQ(CreateWithToken(ports_[51], good), "failed join token refused: Replayed");
}

// A game server that crashes and comes back under the same id forgets the tokens it took; one
// taken before is refused all the same, while the master sends new players to the new run.
TEST_F(MultiHostTest, AGameServerRestartedUnderItsIdRefusesATokenTakenBeforeAndTakesNewOnes) {
  Master& m = StartMaster();
  StartGameServer(61);
  const uint64_t first_run = InstanceOf(61);
  ASSERT_NE(first_run, 0u);
  const double wall =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::vector<uint8_t> key(kKey.begin(), kKey.end());
  const room::Bytes taken = room::SignJoinToken(
      {room::MessageType::CreateRoom, "r", "mallory", 61, wall + 30, room::RandomNonce(), first_run},
      key);
  ASSERT_EQ(CreateWithToken(ports_[61], taken), "joined");
  // The master knows the first run before it goes.
  ASSERT_TRUE(PumpUntil([&] { return LogCount("game server 61 at", "added") == 1; }));

  const int status = games_[61]->Signal(SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  StartGameServer(61);
  uint64_t second_run = 0;
  ASSERT_TRUE(PumpUntil([&] {
    second_run = InstanceOf(61);
    return second_run != first_run;
  }));
  // Still well within the token's lifetime, and the new run has never seen its nonce.
  EXPECT_EQ(CreateWithToken(ports_[61], taken), "failed join token refused: WrongServer");

  // The master signs for the run it read last: once it has read the new one, a create goes in.
  ASSERT_TRUE(PumpUntil([&] {
    return LogCount("game server 61 at", "restarted") + LogCount("game server 61 at", "added") >= 2;
  })) << [&] {
    std::string lines;
    for (const auto& l : log_->last_formatted())
      if (l.find("game server") != std::string::npos) lines += l;
    return lines;
  }();
  Seen seen;
  room::Client& next = NewClient(m, "next", seen);
  ASSERT_TRUE(PumpUntil([&] { return next.IsConnectedAndReady(); }));
  ASSERT_TRUE(next.CreateRoom("after the restart", {}));
  ASSERT_TRUE(PumpUntil([&] { return next.InRoom() || !seen.failures.empty(); }));
  EXPECT_TRUE(seen.failures.empty()) << seen.failures.front();
  EXPECT_TRUE(PumpUntil([&] { return HostOf("after the restart") == 61; }));
}

}  // namespace
