#pragma once
// A row showing one player's name, score and position; the bar marks the local player.
// Available to scene configuration; nothing in the game calls it.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"

namespace lobby {

class PlayerState : public engine::Component {
 public:
  engine::Ref<engine::Text> playerName;
  engine::Ref<engine::Text> playerScore;
  engine::Ref<engine::Text> playerPosition;
  engine::Ref<engine::GameObject> LocalPlayerBar;

  void SetPlayerStates(const std::string& _playerName, const std::string& _playerScore,
                       const std::string& _playerPosition, bool isLocalPlayer);
};

}  // namespace lobby
