#pragma once
// prophunt-sim --mode HomeSmash: one bot App plays the open world through the real menu and
// open-world scenes, in virtual time, until the run completes or fails. The story tells what
// happened (items destroyed, guns earned, hints used, time); the JSON lines carry the scenes
// shown and this mode's kinds: run_start, item_destroyed, gun_earned, hint_used, revive_asked,
// run_complete, run_failed.
#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/openworld_bot.h"
#include "sim/options.h"

namespace sim {

struct OpenWorldRunOptions {
  uint64_t seed = 1;
  double frameSeconds = 0.05;
  double physicsStep = 0;      // the App's fixed physics step; 0 keeps the engine's
  double limitSeconds = 1800;  // simulated
  bool story = true;
};

struct OpenWorldRunResult {
  std::vector<OpenWorldEvent> events;
  bool completed = false, failed = false;
  int destroyed = 0, guns = 0, hints = 0, stars = 0, cash = 0;
  double simulated = 0;  // seconds
};

// `story` and `json` are borrowed; either may be null.
OpenWorldRunResult RunOpenWorld(const OpenWorldRunOptions& options, std::ostream* story,
                                std::ostream* json);

// The command line's run. Exit status 0 when the run was completed, 3 otherwise.
int RunOpenWorldMode(const SimOptions& options, std::ostream& story);

}  // namespace sim
