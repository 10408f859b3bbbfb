#include "lobby/player_state.h"

namespace lobby {

void PlayerState::SetPlayerStates(const std::string& _playerName, const std::string& _playerScore,
                                  const std::string& _playerPosition, bool isLocalPlayer) {
  if (playerName) playerName->text = _playerName;
  if (playerScore) playerScore->text = _playerScore;
  if (playerPosition) playerPosition->text = _playerPosition;
  if (LocalPlayerBar) LocalPlayerBar->SetActive(isLocalPlayer);
}

}  // namespace lobby
