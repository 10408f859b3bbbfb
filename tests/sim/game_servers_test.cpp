// Simulated matches through the handoff: the embedded server as a master with two game
// servers on its network, at 150 ms one way, the others joining within one round trip, with
// leaves (some back to the lobby and into the room again) and the master leaving.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include <fmt/format.h>

#include "platform/room/app_client.h"
#include "platform/room/client.h"
#include "platform/room/server.h"
#include "sim/churn.h"
#include "sim/runner.h"

namespace {

TEST(SimGameServers, MatchesAt150MsThroughAMasterAndTwoGameServersAgreeWithTheRooms) {
  sim::SimOptions o;
  o.gameServers = 2;
  o.rooms = 2;
  o.players = 5;
  o.rounds = 1;
  o.roundMinutes = 1;
  o.latencyMs = 150;
  o.jitterMs = 30;
  o.joinWithinMs = 250;  // under the 300 ms round trip
  o.churn = true;
  o.seed = 19;
  o.progress = false;
  std::ostringstream story;
  sim::Runner runner(o, story);
  ASSERT_EQ(runner.Start(), "");
  // Room 1: a player goes back to the lobby and into the room again, then the master leaves.
  sim::ChurnStep back, master;
  back.device = 1;
  back.at = 20;
  back.comeBack = true;
  back.seconds = 3;
  master.master = true;
  master.at = 35;
  runner.SetChurn(1, {back, master});
  while (runner.Step()) {
  }
  ASSERT_EQ(runner.Finish(), sim::kExitOk) << story.str();
  const std::string told = story.str();
  EXPECT_NE(told.find("embedded master and 2 game servers"), std::string::npos);
  EXPECT_NE(told.find("leaves the match and will be back"), std::string::npos) << told;
  EXPECT_NE(told.find("(the master) leaves the match for good"), std::string::npos) << told;
  // Members were checked against the game servers' rooms (the master holds no members).
  EXPECT_GT(runner.Checker().MemberChecks(), 0u);
  EXPECT_GT(runner.Checker().Compared(), 0u);
  EXPECT_EQ(runner.Checker().Divergences(), 0u);

  // The truth at the end: one room on each game server, each member's view the same.
  std::map<std::string, std::vector<int32_t>> truth;
  for (const room::RoomSnapshot& r : runner.ServerRooms()) truth[r.name] = r.actors;
  ASSERT_EQ(truth.size(), 2u);
  size_t in_rooms = 0;
  for (int r = 1; r <= o.rooms; ++r)
    for (int i = 0; i < o.players; ++i) {
      const room::RoomInfo* info = room::AppClient(runner.App(r, i)).CurrentRoom();
      if (!info) continue;  // left for good
      ++in_rooms;
      std::vector<int32_t> actors;
      for (const room::Player& p : info->players) actors.push_back(p.actor);
      ASSERT_TRUE(truth.count(info->name)) << info->name;
      EXPECT_EQ(actors, truth[info->name]) << fmt::format("room {} bot {}", r, i);
    }
  size_t members = 0;
  for (const auto& [name, actors] : truth) members += actors.size();
  EXPECT_EQ(in_rooms, members);
}

}  // namespace
