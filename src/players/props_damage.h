#pragma once
// PropsDamage: marks objects of the match scenes; it has no behaviour.
#include "platform/engine/component.h"

namespace players {

class PropsDamage : public engine::Component {};

}  // namespace players
