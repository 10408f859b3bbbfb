// Rooms on worker threads: each plays as if it were alone, whatever the thread count, and the
// figures of a run come from what its clients saw.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "sim/runner.h"
#include "sim/threads.h"

namespace {

sim::SimOptions Small(int rooms, uint64_t seed) {
  sim::SimOptions o;
  o.players = 4;
  o.rooms = rooms;
  o.rounds = 1;
  o.roundMinutes = 1;
  o.seed = seed;
  o.progress = false;
  return o;
}

// A story without its wall-time line, which no two runs share.
std::string Simulated(const std::string& story) {
  std::istringstream in(story);
  std::string out;
  for (std::string line; std::getline(in, line);)
    if (line.find("of wall time") == std::string::npos) out += line + "\n";
  return out;
}

TEST(SimThreads, EachRoomPlaysAsItDoesAloneForItsSeed) {
  // Three rooms on two threads: one thread plays two of them, one after the other, and the
  // two threads run at once.
  const sim::ThreadedRun run = sim::RunRoomsOnThreads(Small(3, 40), 2);
  ASSERT_EQ(run.rooms.size(), 3u);
  EXPECT_EQ(run.Status(), sim::kExitOk);
  for (const sim::RoomFigures& r : run.rooms) {
    SCOPED_TRACE(r.room);
    EXPECT_EQ(r.seed, 40u + static_cast<uint64_t>(r.room) - 1);
    EXPECT_EQ(r.status, sim::kExitOk) << r.story;
    EXPECT_GT(r.compared, 0u);
    EXPECT_GT(r.memberChecks, 0u);
    EXPECT_EQ(r.divergences + r.lostRecords + r.ghostRecords + r.roundsClosedTwice, 0u);
    EXPECT_FALSE(r.stuck);

    std::ostringstream alone;
    sim::Runner runner(Small(1, r.seed), alone);
    EXPECT_EQ(runner.Run(), sim::kExitOk);
    EXPECT_EQ(Simulated(r.story), Simulated(alone.str()));
    EXPECT_DOUBLE_EQ(r.simulated, runner.Now());
  }
  // Different seeds played different matches.
  EXPECT_NE(Simulated(run.rooms[0].story), Simulated(run.rooms[1].story));
}

TEST(SimThreads, SumsItsRoomsAndRefusesARealServer) {
  sim::SimOptions o = Small(2, 7);
  o.threads = 2;
  o.story = false;
  std::ostringstream out;
  EXPECT_EQ(sim::RunThreaded(o, out), sim::kExitOk);
  EXPECT_NE(out.str().find("2 rooms on 2 threads: 0 divergences, 0 lost and 0 ghost records, 0 "
                           "rounds closed twice, 0 stuck"),
            std::string::npos)
      << out.str();

  o.server = "127.0.0.1:1";
  std::ostringstream refused;
  EXPECT_EQ(sim::RunThreaded(o, refused), sim::kExitUsage);
  EXPECT_NE(refused.str().find("not on --server"), std::string::npos) << refused.str();
}

}  // namespace
