#pragma once
// One row of the room list: name, player count, mode and whether the room is full; tapping
// the row joins the room unless it is full.
#include "platform/engine/component.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/room/protocol.h"

namespace lobby {

class RoomListingItem : public engine::Component {
 public:
  engine::Ref<engine::Text> roomName;
  engine::Ref<engine::Text> playersInRoom;
  engine::Ref<engine::Button> thisButton;
  room::RoomListEntry roomInfo;
  engine::Ref<engine::Text> roomFulText;
  engine::Ref<engine::Text> gameMode;

  void SetRoomInfo(const room::RoomListEntry& _roomInfo, bool addClickLisner);
  // The row's tap handler.
  void JoinRoom();
};

}  // namespace lobby
