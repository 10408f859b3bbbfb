// The load tool's room clients follow the master's handoff to the game servers as the game's
// clients do, so a benchmark of a master with game servers measures the relay on the game
// servers; and the helpers its benchmark runs lean on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "loadtest/harness.h"
#include "loadtest/room_connections.h"
#include "loadtest/server_process.h"
#include "server/server_group.h"
#include "server/server_loop.h"

namespace {

prophunt_server::ServerConfig Config() {
  prophunt_server::ServerConfig config;
  config.bind = "127.0.0.1";
  // Port 0 lets the system pick a free port, so tests read the real one from port() after
  // creation.
  config.port = 0;
  config.max_clients_per_address = 64;  // every client comes from this host
  config.token_key.assign(32, 'q');
  return config;
}

// A small load that finishes quickly: half a second of sending, with much larger limits for
// joining and draining so that a slow machine does not fail the run.
loadtest::Params Small() {
  loadtest::Params params;
  params.rooms = 4;
  params.clients = 3;
  params.rate = 20;
  params.seconds = 0.5;
  params.drain = 3;
  params.join_timeout = 20;
  params.threads = 2;
  return params;
}

TEST(LoadTest, ClientsFollowTheHandoffToEveryGameServer) {
  std::string error;
  auto group = prophunt_server::ServerGroup::Create(Config(), 2, "127.0.0.1", &error);
  ASSERT_NE(group, nullptr) << error;
  std::atomic<bool> stop{false};
  // Run blocks until stop is set, so it gets its own thread. No ASSERT may stand between here and
  // join: it would return from the test, and destroying a joinable std::thread ends the process.
  std::thread thread([&] { group->Run(stop); });
  const uint16_t port = group->master().port();
  const loadtest::Params params = Small();
  // Clients are given the master's port alone; they can learn of the game servers only through the
  // handoff.
  const auto report = loadtest::Run(
      params, [&](int) { return loadtest::MakeRoomConnections("127.0.0.1", port); }, {});
  // The servers are stopped and joined before their metrics are read, so the counts below no
  // longer change.
  stop.store(true);
  thread.join();

  EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
  EXPECT_EQ(report["lost"], 0);
  ASSERT_TRUE(report.contains("join")) << report.dump();
  EXPECT_EQ(report["join"]["timed"], params.Clients());
  EXPECT_EQ(report["join"]["handed_off"], params.Clients());
  EXPECT_GT(report["join"]["lobby_to_room_us"]["p99"].get<double>(), 0.0);
  // The truth is the servers' own count: every event was relayed on a game server, and the
  // rooms were spread over both.
  const int64_t sent = report["sent"].get<int64_t>();
  // The master must relay nothing itself; otherwise the game servers' sum could not account for
  // all events sent.
  EXPECT_EQ(group->master().Metrics().server.relayed_events, 0u);
  uint64_t relayed = 0;
  for (size_t i = 0; i < group->game_servers(); ++i) {
    const auto counters = group->game_server(i).Metrics().server;
    EXPECT_GT(counters.relayed_events, 0u) << "game server " << i + 1;
    relayed += counters.relayed_events;
  }
  EXPECT_EQ(relayed, static_cast<uint64_t>(sent));
  // At least one handoff per client is required, and more are accepted.
  EXPECT_GE(group->master().Metrics().server.handoffs, static_cast<uint64_t>(params.Clients()));
}

TEST(LoadTest, ASingleServerJoinsWithoutAHandoff) {
  prophunt_server::ServerConfig config = Config();
  // Without the token key this server runs alone, so clients stay on the port they first joined
  // and none is handed off.
  config.token_key.clear();
  std::string error;
  auto loop = prophunt_server::ServerLoop::Create(config, &error);
  ASSERT_NE(loop, nullptr) << error;
  std::atomic<bool> stop{false};
  std::thread thread([&] { loop->Run(stop); });
  const uint16_t port = loop->port();
  const loadtest::Params params = Small();
  const auto report = loadtest::Run(
      params, [&](int) { return loadtest::MakeRoomConnections("127.0.0.1", port); }, {});
  stop.store(true);
  thread.join();

  EXPECT_TRUE(report["ok"].get<bool>()) << report.dump();
  EXPECT_EQ(report["join"]["timed"], params.Clients());
  EXPECT_EQ(report["join"]["handed_off"], 0);
  EXPECT_EQ(loop->Metrics().server.relayed_events, report["sent"].get<uint64_t>());
}

// A list is sorted and freed of duplicates, so "9,2-3,3" gives 2, 3, 9. One bad part rejects the
// whole text: an empty item as in "1,", a reversed range, a space, or a number as large as 100000.
TEST(LoadTest, CpuLists) {
  struct Case {
    const char* text;
    std::optional<std::vector<int>> cpus;
  };
  const Case cases[] = {
      {"5", std::vector<int>{5}},
      {"0-3,8", std::vector<int>{0, 1, 2, 3, 8}},
      {"9,2-3,3", std::vector<int>{2, 3, 9}},
      {"", std::nullopt},
      {"a", std::nullopt},
      {"3-1", std::nullopt},
      {"1,", std::nullopt},
      {"1-", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"100000", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(loadtest::ParseCpuList(c.text), c.cpus) << c.text;
}

TEST(LoadTest, TokenKeyFileIsPrivateAndGoesAway) {
  std::string path;
  {
    auto file = loadtest::TokenKeyFile::Create();
    ASSERT_NE(file, nullptr);
    // The path is copied out because it is needed after the file object is gone.
    path = file->path();
    std::ifstream in(path);
    const std::string key{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 64 hexadecimal digits encode 32 bytes.
    EXPECT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets the owner read and write and gives nobody else
    // access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    auto other = loadtest::TokenKeyFile::Create();
    ASSERT_NE(other, nullptr);
    std::ifstream in2(other->path());
    const std::string key2{std::istreambuf_iterator<char>(in2), std::istreambuf_iterator<char>()};
    EXPECT_NE(key, key2);
    // Removing the second file must leave the first in place, which the access call below
    // confirms.
    other->Remove();
    EXPECT_NE(access(path.c_str(), F_OK), -1);
  }
  // Leaving the block destroyed the file object, and the file on disk must have gone with it.
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

}  // namespace
