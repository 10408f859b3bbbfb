#pragma once
// The players of a room that leave and pause during its first round, as seeded choices: one
// player leaves and in some matches comes back to the same room; in some matches the master
// leaves too (and may come back), so the room's master changes while the round runs; in most,
// one phone goes to its home screen for a few seconds (the App's pause notification, and no
// frames, so nothing sent) and resumes.
#include <cstdint>
#include <vector>

#include "platform/base/random.h"

namespace sim {

enum class ChurnKind { Leave, Pause };

struct ChurnStep {
  ChurnKind kind = ChurnKind::Leave;
  // 0 is the room's maker, its first master. A leaver picks another player when its own has
  // left or is not the master any more: see Runner.
  int device = 0;
  bool master = false;  // the room's master at the time, whoever that is
  double at = 0;        // seconds after the round began on the master's screen
  bool comeBack = false;
  double seconds = 0;   // how long the leaver is out before going back, or the pause lasts
};

// The steps of one room of `players` (2 or more), in time order.
std::vector<ChurnStep> PlanChurn(uint64_t seed, int players);

}  // namespace sim
