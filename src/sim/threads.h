#pragma once
// Rooms on worker threads: each room of a run plays on an embedded server of its own, as its
// own one-room Runner, and a pool of threads takes the rooms in turn. A Runner and its Apps
// stay on the thread that made them. Room r plays seed `seed + r - 1`, so each room replays
// alone with `--rooms 1 --seed (seed + r - 1)`, whatever the thread count.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sim/options.h"

namespace sim {

// What one room's run came to.
struct RoomFigures {
  int room = 0;
  uint64_t seed = 0;
  int status = -1;  // the Runner's exit status
  uint64_t compared = 0;
  uint64_t memberChecks = 0;
  uint64_t divergences = 0;  // all kinds, as the checker counts them
  uint64_t lostRecords = 0;  // room checks: a member without a record, or with several
  uint64_t ghostRecords = 0;  // room checks: a record of an actor not in the room
  uint64_t roundsClosedTwice = 0;  // round results a client saw beyond a match's rounds
  bool stuck = false;              // never reached or never finished its matches
  double simulated = 0;            // seconds
  std::string story;               // its story lines, when the options ask for them
};

struct ThreadedRun {
  std::vector<RoomFigures> rooms;  // in room order
  double wallSeconds = 0;
  uint64_t Divergences() const;
  uint64_t LostRecords() const;
  uint64_t GhostRecords() const;
  uint64_t RoundsClosedTwice() const;
  int Stuck() const;
  double Simulated() const;
  // The worst status: unfinished over divergence over ok.
  int Status() const;
};

// Plays options.rooms rooms on `threads` threads (options.threads is ignored). Wrong options
// come back as one room with status kExitUsage and the reason as its story.
ThreadedRun RunRoomsOnThreads(const SimOptions& options, int threads);

// prophunt-sim --threads: runs them, prints each room's story in room order and a summary;
// the exit status.
int RunThreaded(const SimOptions& options, std::ostream& out);

}  // namespace sim
