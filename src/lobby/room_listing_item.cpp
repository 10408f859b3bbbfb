/*
 * Fills one row's texts from a room entry and turns a tap on the row into a join request.
 * SetRoomInfo keeps the entry in roomInfo, and JoinRoom reads only that, so a tap acts on the
 * latest entry the row was given.
 */
#include "lobby/room_listing_item.h"

#include <optional>

#include "common/game_mode.h"
#include "lobby/network_connection_manager.h"
#include "menus/menu_manager.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"

namespace lobby {

void RoomListingItem::SetRoomInfo(const room::RoomListEntry& _roomInfo, bool addClickLisner) {
  if (roomName) roomName->text = _roomInfo.name;
  if (playersInRoom)
    playersInRoom->text =
        std::to_string(_roomInfo.player_count) + "/" + std::to_string(_roomInfo.max_players);
  roomInfo = _roomInfo;
  // Pass true once per row: a second listener would make one tap call JoinRoom twice.
  if (addClickLisner && thisButton) {
    const engine::Ref<RoomListingItem> self(this);
    thisButton->onClick.AddListener([self] {
      if (self) self->JoinRoom();
    });
  }
  if (gameMode) {
    const room::Value* mode = room::FindProperty(_roomInfo.properties, "GameMode");
    const std::string* name = mode ? mode->If<std::string>() : nullptr;
    const std::optional<common::GameMode> known =
        name ? common::GameModeFromString(*name) : std::nullopt;
    // A missing, non-text or unknown mode matches neither line and leaves the text as it was.
    if (known == common::GameMode::PropHunt) gameMode->text = "Prop Hunt";
    if (known == common::GameMode::CaptureArea) gameMode->text = "Capture Area";
  }
  // 8 of 8 players reads "Room Full", 7 of 8 "Join lobby".
  if (_roomInfo.player_count == _roomInfo.max_players) {
    if (roomFulText) roomFulText->text = "Room Full";
    if (menus::MenuManager* menu = menus::MenuManager::instance())
      engine::SetActive(menu->loadingJoinRoom, false);
  } else if (roomFulText) {
    roomFulText->text = "Join lobby";
  }
}

void RoomListingItem::JoinRoom() {
  if (roomInfo.player_count == roomInfo.max_players) {
    engine::LogInfo("Room is full");
    return;
  }
  engine::LogInfo("join room clicked ");
  NetworkConnectionManager::OnclickConnectToRoom(roomInfo.name);
}

}  // namespace lobby
