/*
 * Keeps the rows in step with the room list updates that arrive between OnEnable and OnDisable.
 * OnJoinedLobby raises a flag that the next update uses up: that update first drops rows of
 * unlisted rooms, then is handled like the others, entry by entry. Rooms and rows are matched by
 * the name in each row's roomInfo.
 */
#include "lobby/room_listing_menu.h"

#include <algorithm>
#include <utility>

#include "lobby/list_rows.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/room/app_client.h"

namespace lobby {

void RoomListingMenu::OnEnable() {
  listening_.Start(app(), this);
}

void RoomListingMenu::OnDisable() {
  listening_.Stop(app(), this);
}

int RoomListingMenu::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < roomlistningItemList.size(); ++i)
    if (roomlistningItemList[i] && roomlistningItemList[i]->roomInfo.name == name)
      return static_cast<int>(i);
  return -1;
}

void RoomListingMenu::OnJoinedLobby() {
  next_is_full_ = true;
}

void RoomListingMenu::OnRoomListUpdate(const std::vector<room::RoomListEntry>& roomList) {
  engine::LogInfo("list changed check work");
  // Reading the flag also clears it, so later updates count as changes only.
  const bool full = std::exchange(next_is_full_, false);
  if (!Content) return;
  if (full) {
    // Rooms that went while this client was away from the lobby (in a room) are not listed.
    for (size_t i = roomlistningItemList.size(); i-- > 0;) {
      // Going from the last index down, a removal does not shift the rows still to be checked.
      const RoomListingItem* row = roomlistningItemList[i].Get();
      const bool listed = row && std::any_of(roomList.begin(), roomList.end(), [&](auto& room) {
                            return room.name == row->roomInfo.name;
                          });
      if (!listed) RemoveListRow(roomlistningItemList, i);
    }
  }
  for (const room::RoomListEntry& room : roomList) {
    // Looked up anew for each entry, because earlier entries may have moved the rows.
    const int index = IndexOf(room.name);
    if (room.removed) {
      if (index != -1) RemoveListRow(roomlistningItemList, index);
    } else if (index != -1) {
      if (room.visible) {
        engine::LogInfo("somthing with existing room");
        roomlistningItemList[index]->SetRoomInfo(room, false);
      } else {
        RemoveListRow(roomlistningItemList, index);
      }
    } else if (room.visible) {
      RoomListingItem* row =
          AddListRow<RoomListingItem>(_roomListingItem, *Content, "room", "RoomListingItem");
      // With no row stored, the room's next update tries again.
      if (!row) continue;
      row->SetRoomInfo(room, true);
      roomlistningItemList.emplace_back(row);
    }
  }
  StackListRows(roomlistningItemList, rowHeight);
}

void RoomListingMenu::ClearRoomListining() {
  ClearListRows(roomlistningItemList);
}

}  // namespace lobby
