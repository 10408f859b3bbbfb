#include "sim/churn.h"

#include <algorithm>

namespace sim {

std::vector<ChurnStep> PlanChurn(uint64_t seed, int players) {
  engine::Rng rng(seed);
  std::vector<ChurnStep> steps;
  // The hiding phase takes the first 20 s of a round; the steps fall in the play after it,
  // early enough that a returning player is back before a one-minute round ends.
  ChurnStep leave;
  leave.device = 1 + static_cast<int>(rng.Below(static_cast<uint32_t>(players - 1)));
  leave.at = rng.UnitDouble() * 20.0 + 5.0;
  leave.comeBack = rng.Unit() < 0.5f;
  leave.seconds = 2.0 + rng.UnitDouble() * 4.0;
  steps.push_back(leave);
  if (rng.Unit() < 0.5f) {
    ChurnStep master;
    master.master = true;
    master.at = rng.UnitDouble() * 30.0 + 2.0;
    master.comeBack = rng.Unit() < 0.5f;
    master.seconds = 2.0 + rng.UnitDouble() * 4.0;
    steps.push_back(master);
  }
  if (rng.Unit() < 0.75f) {
    ChurnStep pause;
    pause.kind = ChurnKind::Pause;
    pause.device = static_cast<int>(rng.Below(static_cast<uint32_t>(players)));
    pause.at = rng.UnitDouble() * 30.0 + 1.0;
    pause.seconds = 2.0 + rng.UnitDouble() * 3.0;
    steps.push_back(pause);
  }
  std::sort(steps.begin(), steps.end(),
            [](const ChurnStep& a, const ChurnStep& b) { return a.at < b.at; });
  return steps;
}

}  // namespace sim
