#pragma once
// SpawnPoint: marks a spawn position in the match scenes; it has no behaviour.
#include "platform/engine/component.h"

namespace players {

class SpawnPoint : public engine::Component {};

}  // namespace players
