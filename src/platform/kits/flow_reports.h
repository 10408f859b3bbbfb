#pragma once
// Where the first-person character and weapon kit tells the game what happened to it: the local
// player died, an AI character died as a ragdoll, a weapon pickup was thrown into the world.
// The game installs one receiver per App; with none installed the kit reports to nobody.
#include "platform/engine/game_object.h"

namespace engine {
class App;
}

namespace kits {

class FlowReceiver {
 public:
  virtual ~FlowReceiver() = default;
  // Last step of the kit's own death handling of the local player.
  virtual void LocalPlayerDied() = 0;
  // An AI character with several body parts reached zero hit points and its ragdoll just started.
  virtual void AiCharacterKilled(engine::GameObject& character) = 0;
  // The kit threw the pickup of a dropped weapon into the world.
  virtual void WeaponDropped(engine::GameObject& pickup) = 0;
};

// The receiver stays owned by the caller, who clears it (nullptr) before it dies.
void SetFlowReceiver(engine::App& app, FlowReceiver* receiver);
FlowReceiver* GetFlowReceiver(engine::App& app);

}  // namespace kits
