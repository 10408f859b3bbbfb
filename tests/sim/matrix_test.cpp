// The loss and latency matrix, a few seeded matches per cell (bench_sim_matrix plays 100): both
// modes at 0, 100, 400 and 1500 ms one way with a quarter of that as jitter, unreliable loss of
// 0, 10 and 30 %, the others joining within one round trip. Each match on a server of its own.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <fmt/format.h>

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
  }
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
