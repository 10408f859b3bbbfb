/*
 * Shows a player's nickname and keeps a copy of the player for later matching.
 */
#include "lobby/player_listing_item.h"

namespace lobby {

void PlayerListingItem::SetPlayerInfo(const room::Player& _player) {
  player = _player;
  if (playerName) playerName->text = _player.nickname;
}

}  // namespace lobby
