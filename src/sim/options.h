#pragma once
// What one run of the simulator plays: rooms of bot clients, the mode and match settings the
// bots choose in the menu, the server they reach, the clock, and where the JSON lines go.
#include <cstdint>
#include <optional>
#include <string>

namespace CLI {
class App;
}

namespace sim {

struct SimOptions {
  std::string mode = "PropHunt";  // "PropHunt", "CaptureArea" or "Level"
  int level = 1;                  // Level: the level played (1-based) ...
  bool allLevels = false;         // ... or every level from it on (--levels all)
  int players = 6;                // bots per room
  int rooms = 1;
  int rounds = 4;        // the random join's fallback room has 4 ...
  int roundMinutes = 3;  // ... rounds of 3 minutes; other values make a custom room
  int matches = 1;       // matches per room before stopping, rematches included
  uint64_t seed = 1;
  double latencyMs = 0;   // one way, embedded server only
  // When 0 or more: the bots after the room's first wait at their last tap before joining
  // until all are there, then tap within this many milliseconds of each other.
  double joinWithinMs = -1;
  double jitterMs = 0;    // up to this much more per packet, embedded server only
  double loss = 0;        // unreliable packets lost, embedded server only
  // When above 0: every room on an embedded server of its own, on this many worker threads
  // (threads.h).
  int threads = 0;
  int rogue = 0;  // hostile clients per room (rogue.h)
  // Seeded leaves (some come back), the master leaving and pauses in each room's first round
  // (churn.h).
  bool churn = false;
  // When above 0: the embedded server is a master with this many game servers beside it on
  // its network, and every room lives on one of them (game_servers.h).
  int gameServers = 0;
  std::string server;     // "HOST:PORT"; empty: the embedded server
  std::string json;       // JSON lines file; empty: none
  bool realtime = false;  // wall-clock pace
  // Simulated seconds per wall second; 0: as fast as the CPU allows. Unset: 0 on the
  // embedded server, 20 against a real server (whose network runs in wall time).
  std::optional<double> speed;
  int frameMs = 50;       // simulated length of one client frame
  int physicsStepMs = 0;  // each App's fixed physics step; 0 keeps the engine's
  bool story = true;      // the lines for people on standard output
  bool progress = true;   // a progress bar on standard error when it is a terminal

  // True when the bots must go through the custom-room screen.
  bool CustomRoom() const { return rounds != 4 || roundMinutes != 3; }
  // The pace in effect: 0 unlimited, else simulated seconds per wall second.
  double Pace() const;
};

// Declares every option on `cli`, writing into `options`.
void AddOptions(CLI::App& cli, SimOptions& options);

// Checks what single options cannot: combinations, and the rooms the menu's regions can keep
// apart (`regionCount` entries in its region list). An empty string when the options hold.
std::string Validate(const SimOptions& options, int regionCount);

}  // namespace sim
