#pragma once
// The room list: one row per visible room of the lobby, in the order the rooms first appeared,
// following the room service's updates. Each carries only the rooms that changed, except the
// first after joining the lobby, which lists every room: rows of rooms it lacks are removed.
#include <string>
#include <vector>

#include "lobby/room_listing_item.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/room/app_client.h"
#include "platform/room/client.h"

namespace lobby {

class RoomListingMenu : public engine::Component, public room::ClientListener {
 public:
  engine::Ref<engine::GameObject> Content;  // rows are created under it
  std::string _roomListingItem;             // the row template
  std::vector<engine::Ref<RoomListingItem>> roomlistningItemList;
  float rowHeight = 40.0f;  // rows are stacked downward from the top of Content

  void OnJoinedLobby() override;
  void OnRoomListUpdate(const std::vector<room::RoomListEntry>& roomList) override;
  void ClearRoomListining();

  void OnEnable() override;
  void OnDisable() override;

 private:
  int IndexOf(const std::string& name) const;
  room::AppClientListening listening_;
  bool next_is_full_ = false;  // the lobby was joined: the next update lists every room
};

}  // namespace lobby
