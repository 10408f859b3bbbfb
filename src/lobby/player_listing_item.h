#pragma once
// One row of the player list: the player's nickname.
#include "platform/engine/component.h"
#include "platform/engine/ui/text.h"
#include "platform/room/client.h"

namespace lobby {

class PlayerListingItem : public engine::Component {
 public:
  engine::Ref<engine::Text> playerName;
  room::Player player;

  void SetPlayerInfo(const room::Player& _player);
};

}  // namespace lobby
