#pragma once
// The renderer of a particle effect, reduced to what the game changes on it: the texture of
// its material (the emote over a prop). The renderer draws it; tests read it.
#include "platform/engine/component.h"
#include "platform/engine/ui/image.h"

namespace players {

class ParticleRenderer : public engine::Component {
 public:
  engine::Sprite texture;
};

}  // namespace players
