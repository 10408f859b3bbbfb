/*
 * Fills a row's three texts, skipping those not set, and switches the bar on or off on each call,
 * so a reused row loses an earlier mark.
 */
#include "lobby/player_state.h"
#include "platform/engine/object_helpers.h"

namespace lobby {

void PlayerState::SetPlayerStates(const std::string& _playerName, const std::string& _playerScore,
                                  const std::string& _playerPosition, bool isLocalPlayer) {
  if (playerName) playerName->text = _playerName;
  if (playerScore) playerScore->text = _playerScore;
  if (playerPosition) playerPosition->text = _playerPosition;
  engine::SetActive(LocalPlayerBar, isLocalPlayer);
}

}  // namespace lobby
