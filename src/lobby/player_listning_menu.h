#pragma once
// The player list of the room the client is in, rebuilt whenever the screen opens and then
// following players entering and leaving; it shows the menu's start button to the master
// client only and the waiting message to everyone else.
#include <string>
#include <vector>

#include "lobby/player_listing_item.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/room/app_client.h"
#include "platform/room/client.h"

namespace lobby {

class PlayerListningMenu : public engine::Component, public room::ClientListener {
 public:
  engine::Ref<engine::GameObject> Content;
  std::string _playerListingItem;  // the row template
  std::vector<engine::Ref<PlayerListingItem>> playerlistningItemList;
  float rowHeight = 40.0f;

  void OnPlayerEnteredRoom(const room::Player& player) override;
  void OnPlayerLeftRoom(const room::Player& player) override;

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void AddRow(const room::Player& player);
  room::AppClientListening listening_;
};

}  // namespace lobby
