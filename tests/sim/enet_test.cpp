// prophunt-sim against a real room server: the dedicated server's loop on 127.0.0.1 with an
// ephemeral port, in a thread of this test, and the bots reaching it over ENet. The network
// runs in wall time, so the match is short and the clock paced at 40 simulated seconds per
// wall second.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "server/server_loop.h"
#include "sim/runner.h"

namespace {

class RealServer {
 public:
  RealServer() {
    prophunt_server::ServerConfig config;
    config.bind = "127.0.0.1";
    config.port = 0;
    std::string error;
    loop_ = prophunt_server::ServerLoop::Create(config, &error);
    EXPECT_TRUE(loop_) << error;
    if (loop_) thread_ = std::thread([this] { loop_->Run(stop_); });
  }
  ~RealServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return loop_ ? loop_->port() : 0; }

 private:
  std::unique_ptr<prophunt_server::ServerLoop> loop_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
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

INSTANTIATE_TEST_SUITE_P(Modes, SimEnet, testing::Values("PropHunt", "CaptureArea"),
                         [](const auto& info) { return info.param; });

}  // namespace
