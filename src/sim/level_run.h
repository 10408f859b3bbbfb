#pragma once
// prophunt-sim --mode Level: one bot App plays a level (--level N) or every level from N on
// (--levels all) through the real menu and level scenes, in virtual time. The story tells what
// happened (items destroyed, neighbour sightings, stars, cash); the JSON lines carry the
// panels shown (as the match modes' "panel" lines) and this mode's kinds: level_start,
// item_destroyed, neighbour_sighting, level_complete, level_failed.
#include <cstdint>
#include <ostream>
#include <vector>

#include "sim/level_bot.h"
#include "sim/options.h"

namespace sim {

struct LevelRunOptions {
  LevelBotPlan bot;
  double frameSeconds = 0.05;
  double physicsStep = 0;      // the App's fixed physics step; 0 keeps the engine's
  double limitSeconds = 0;     // simulated; 0: every level's time limit plus a margin
  bool story = true;
};

struct LevelRunResult {
  std::vector<LevelEvent> events;
  int completed = 0;
  int stars = 0, cash = 0;
  bool failed = false;
  bool finished = false;  // the bot reached the end of its plan
  double simulated = 0;   // seconds
};

// `story` and `json` are borrowed; either may be null.
LevelRunResult RunLevels(const LevelRunOptions& options, std::ostream* story, std::ostream* json);

// The command line's run: the story to `story`, the JSON lines to options.json when given.
// Exit status 0 when every level played was completed, 3 otherwise.
int RunLevelMode(const SimOptions& options, std::ostream& story);

}  // namespace sim
