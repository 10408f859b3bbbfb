// prophunt-sim against a real room server: the dedicated server's loop (or a master with two
// game servers) on 127.0.0.1 with ephemeral ports, in a thread of this test, and the bots
// reaching it over ENet. The network runs in wall time, so the match is short and the clock
// paced at 40 simulated seconds per wall second.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/engine/app.h"
#include "platform/room/app_client.h"
#include "server/server_group.h"
#include "server/server_loop.h"
#include "sim/churn.h"
#include "sim/runner.h"

namespace {

prophunt_server::ServerConfig LocalConfig() {
  prophunt_server::ServerConfig config;
  config.bind = "127.0.0.1";
  config.port = 0;
  config.token_key.assign(32, 'k');
  config.publish_rooms = true;  // the room checks read the game servers' truth
  return config;
}

// A server loop, or a master with its game servers, running on a thread of this test.
template <class Server>
class Running {
 public:
  Running(std::unique_ptr<Server> server, const std::string& error) : server_(std::move(server)) {
    EXPECT_TRUE(server_) << error;
    if (server_) thread_ = std::thread([this] { server_->Run(stop_); });
  }
  ~Running() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  Server* operator->() { return server_.get(); }
  explicit operator bool() const { return server_ != nullptr; }

 private:
  std::unique_ptr<Server> server_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

struct RealServer : Running<prophunt_server::ServerLoop> {
  RealServer() : RealServer(std::string()) {}
  uint16_t port() { return *this ? (*this)->port() : 0; }

 private:
  explicit RealServer(std::string error)
      : Running(prophunt_server::ServerLoop::Create(LocalConfig(), &error), error) {}
};

struct RealGroup : Running<prophunt_server::ServerGroup> {
  RealGroup() : RealGroup(std::string()) {}
  uint16_t port() { return *this ? (*this)->master().port() : 0; }
  prophunt_server::ServerGroup& group() { return *operator->(); }

 private:
  explicit RealGroup(std::string error)
      : Running(prophunt_server::ServerGroup::Create(LocalConfig(), 2, "127.0.0.1", &error),
                error) {}
};

class SimEnet : public testing::TestWithParam<std::string> {};

TEST_P(SimEnet, WholeMatchOnARealServer) {
  RealServer server;
  ASSERT_NE(server.port(), 0);
  sim::SimOptions o;
  o.server = "127.0.0.1:" + std::to_string(server.port());
  o.mode = GetParam();
  // One round of three bots can pass without the hunters meeting a prop (Capture Area's props
  // may keep to the safe zones, Prop Hunt's hide in a house of six rooms), more so when real
  // network timing varies; two rounds of two a side gave shots in every run tried under load.
  o.players = 4;
  o.rounds = 2;
  o.roundMinutes = 2;  // the hunters search a house (Prop Hunt) or the zones' rings of objects
  o.speed = 40.0;
  o.progress = false;
  std::ostringstream story, json;
  sim::Runner runner(o, story, &json);
  ASSERT_EQ(runner.Run(), sim::kExitOk) << story.str();
  EXPECT_GT(runner.Checker().Compared(), 0u);
  EXPECT_EQ(runner.Checker().Divergences(), 0u);
  EXPECT_GT(runner.Shots(), 0) << "the hunters never fired\n" << story.str();
  EXPECT_NE(story.str().find("server 127.0.0.1:"), std::string::npos);
  std::map<int, int> games;
  std::istringstream in(json.str());
  for (std::string line; std::getline(in, line);) {
    const auto j = nlohmann::json::parse(line);
    if (j["kind"] == "result" && j["of"] == "game") ++games[j["client"].get<int>()];
  }
  EXPECT_EQ(games.size(), static_cast<size_t>(o.players)) << story.str();
}

// Two rooms of bots through the real menu, a master and two game servers: each room on a game
// server of its own, the joiners tapping within a few ms of each other, one player back in the
// lobby mid-round and into the room again; at the end each game server's member list is what
// every client in its room sees.
TEST(SimEnetGroup, WholeMatchThroughAMasterAndTwoGameServers) {
  RealGroup server;
  ASSERT_NE(server.port(), 0);
  sim::SimOptions o;
  o.server = "127.0.0.1:" + std::to_string(server.port());
  o.mode = "PropHunt";
  o.rooms = 2;
  o.players = 4;
  o.rounds = 1;
  o.roundMinutes = 2;
  o.joinWithinMs = 20;
  o.speed = 40.0;
  o.progress = false;
  std::ostringstream story, json;
  sim::Runner runner(o, story, &json);
  ASSERT_EQ(runner.Start(), "");
  sim::ChurnStep leave;
  leave.device = 1;
  leave.at = 30;
  leave.comeBack = true;
  leave.seconds = 3;
  runner.SetChurn(1, {leave});
  const auto start = std::chrono::steady_clock::now();
  while (runner.Step())
    std::this_thread::sleep_until(
        start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(runner.Now() / o.Pace())));
  ASSERT_EQ(runner.Finish(), sim::kExitOk) << story.str();
  EXPECT_GT(runner.Checker().Compared(), 0u);
  EXPECT_EQ(runner.Checker().Divergences(), 0u);
  EXPECT_NE(story.str().find("leaves the match and will be back"), std::string::npos)
      << story.str();
  // Every join went through the master: 4 a room, and the one who came back.
  EXPECT_EQ(server.group().master().Metrics().server.handoffs, 9u);

  // The truth, from the game servers: one room each, its members as every client there sees
  // them. Nothing is serviced any more, so the clients' views stand still while the servers
  // publish.
  std::map<std::string, std::vector<int32_t>> truth;
  std::map<std::string, std::vector<int32_t>> seen;
  for (int r = 1; r <= o.rooms; ++r)
    for (int i = 0; i < o.players; ++i) {
      const room::RoomInfo* info = room::AppClient(runner.App(r, i)).CurrentRoom();
      ASSERT_NE(info, nullptr) << "room " << r << " bot " << i;
      std::vector<int32_t> actors;
      for (const room::Player& p : info->players) actors.push_back(p.actor);
      auto [it, first] = seen.emplace(info->name, actors);
      EXPECT_EQ(it->second, actors) << "room " << r << " bot " << i;
    }
  ASSERT_EQ(seen.size(), 2u);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  do {
    truth.clear();
    for (size_t g = 0; g < server.group().game_servers(); ++g) {
      const auto rooms = server.group().game_server(g).Rooms();
      EXPECT_LE(rooms.size(), 1u) << "game server " << g;
      for (const room::RoomSnapshot& room : rooms) truth[room.name] = room.actors;
    }
    if (truth == seen) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  EXPECT_EQ(truth, seen);
  for (const auto& [name, actors] : seen) EXPECT_EQ(actors.size(), 4u) << name;
}

INSTANTIATE_TEST_SUITE_P(Modes, SimEnet, testing::Values("PropHunt", "CaptureArea"),
                         [](const auto& info) { return info.param; });

}  // namespace
