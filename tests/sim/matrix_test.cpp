// The loss and latency matrix, a few seeded matches per cell (bench_sim_matrix plays 100): both
// modes at 0, 100, 400 and 1500 ms one way with a quarter of that as jitter, unreliable loss of
// 0, 10 and 30 %, the others joining within one round trip, with leaves, the master leaving and
// pauses in the first round. Each match on a server of its own.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "platform/room/app_client.h"
#include "platform/room/client.h"
#include "sim/runner.h"
#include "sim/threads.h"

namespace {

struct Cell {
  const char* mode;
  double latencyMs;
  double loss;
};

std::string Name(const Cell& c) {
  return fmt::format("{}_{}ms_{}pct", c.mode, c.latencyMs, static_cast<int>(c.loss * 100));
}

void PrintTo(const Cell& c, std::ostream* os) {
  *os << Name(c);
}

class SimMatrix : public testing::TestWithParam<Cell> {};

TEST_P(SimMatrix, NoDivergenceNoLostOrGhostRecordNoRoundClosedTwiceNoStuckRoom) {
  const Cell& c = GetParam();
  sim::SimOptions o;
  o.mode = c.mode;
  // Player counts and seeds differ from cell to cell.
  const auto h = std::hash<std::string>{}(Name(c));
  o.players = 5 + static_cast<int>(h % 6);
  o.rooms = 2;
  o.rounds = 1;
  o.roundMinutes = 1;
  o.latencyMs = c.latencyMs;
  o.jitterMs = c.latencyMs / 4;
  o.loss = c.loss;
  o.joinWithinMs = std::max(2 * c.latencyMs, 50.0);
  o.seed = 1 + h % 100000;
  o.churn = true;
  o.story = true;
  o.progress = false;
  const sim::ThreadedRun run = sim::RunRoomsOnThreads(o, 2);
  ASSERT_EQ(run.rooms.size(), 2u);
  for (const sim::RoomFigures& r : run.rooms) {
    SCOPED_TRACE(fmt::format("{} players, seed {}", o.players, r.seed));
    EXPECT_EQ(r.status, sim::kExitOk) << r.story;
    EXPECT_GT(r.memberChecks, 0u);
    EXPECT_EQ(r.divergences, 0u);
    EXPECT_EQ(r.lostRecords + r.ghostRecords, 0u);
    EXPECT_EQ(r.roundsClosedTwice, 0u);
    EXPECT_FALSE(r.stuck);
    EXPECT_NE(r.story.find("leaves the match"), std::string::npos) << r.story;
  }
}

TEST(SimChurn, TheMasterLeavingMidRoundAt400MsHandsTheRoundToTheNewMaster) {
  sim::SimOptions o;
  o.players = 5;
  o.rounds = 1;
  o.roundMinutes = 1;
  o.latencyMs = 400;
  o.jitterMs = 100;
  o.joinWithinMs = 800;
  o.churn = true;
  o.seed = 20;
  o.progress = false;
  std::ostringstream story;
  sim::Runner runner(o, story);
  ASSERT_EQ(runner.Start(), "");
  sim::ChurnStep leave;
  leave.master = true;
  leave.at = 30;  // past the hiding phase, half a minute before the round's end
  runner.SetChurn(1, {leave});
  room::Client& maker = room::AppClient(runner.App(1, 0));
  int32_t firstMaster = 0;
  while (runner.Step())
    if (maker.InRoom() && maker.IsMasterClient()) firstMaster = maker.LocalActor();
  EXPECT_EQ(runner.Finish(), sim::kExitOk) << story.str();
  EXPECT_NE(story.str().find("(the master) leaves the match for good"), std::string::npos);
  EXPECT_NE(story.str().find("is the master now"), std::string::npos);
  ASSERT_NE(firstMaster, 0);
  EXPECT_FALSE(maker.InRoom());
  // The others closed the round and the match under a master of their own.
  for (int i = 1; i < o.players; ++i) {
    const room::Client& c = room::AppClient(runner.App(1, i));
    ASSERT_TRUE(c.InRoom()) << i;
    EXPECT_NE(c.MasterClient(), firstMaster);
    EXPECT_NE(c.MasterClient(), 0);
  }
  EXPECT_EQ(runner.Checker().Divergences(), 0u);
  EXPECT_GT(runner.Checker().MemberChecks(), 0u);
  EXPECT_GT(runner.Checker().Compared(), 0u);
}

std::vector<Cell> Cells() {
  std::vector<Cell> cells;
  for (const char* mode : {"PropHunt", "CaptureArea"})
    for (double latency : {0.0, 100.0, 400.0, 1500.0})
      for (double loss : {0.0, 0.1, 0.3}) cells.push_back({mode, latency, loss});
  return cells;
}

INSTANTIATE_TEST_SUITE_P(Cells, SimMatrix, testing::ValuesIn(Cells()),
                         [](const auto& info) { return Name(info.param); });

}  // namespace
