#include "lobby/room_listing_menu.h"

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"

namespace lobby {

void RoomListingMenu::OnEnable() {
  if (listening_) return;
  room::AppClient(app()).AddListener(this);
  listening_ = true;
}

void RoomListingMenu::OnDisable() {
  if (!listening_) return;
  room::AppClient(app()).RemoveListener(this);
  listening_ = false;
}

int RoomListingMenu::IndexOf(const std::string& name) const {
  for (size_t i = 0; i < roomlistningItemList.size(); ++i)
    if (roomlistningItemList[i] && roomlistningItemList[i]->roomInfo.name == name)
      return static_cast<int>(i);
  return -1;
}

void RoomListingMenu::RemoveAt(int index) {
  if (RoomListingItem* row = roomlistningItemList[index].Get()) engine::Destroy(&row->gameObject());
  roomlistningItemList.erase(roomlistningItemList.begin() + index);
}

void RoomListingMenu::OnRoomListUpdate(const std::vector<room::RoomListEntry>& roomList) {
  engine::LogInfo("list changed check work");
  if (!Content) return;
  for (const room::RoomListEntry& room : roomList) {
    const int index = IndexOf(room.name);
    if (room.removed) {
      if (index != -1) RemoveAt(index);
    } else if (index != -1) {
      if (room.visible) {
        engine::LogInfo("somthing with existing room");
        roomlistningItemList[index]->SetRoomInfo(room, false);
      } else {
        RemoveAt(index);
      }
    } else if (room.visible) {
      engine::Ref<engine::GameObject> object = engine::Instantiate(
          _roomListingItem, engine::Vector3(0), engine::IdentityRotation(), &Content->transform());
      RoomListingItem* row = object ? object->GetComponent<RoomListingItem>() : nullptr;
      if (!row) {
        engine::LogError("room row template '{}' has no RoomListingItem", _roomListingItem);
        if (object) engine::Destroy(object);
        continue;
      }
      row->SetRoomInfo(room, true);
      roomlistningItemList.emplace_back(row);
    }
  }
  LayOutRows();
}

void RoomListingMenu::ClearRoomListining() {
  for (auto& row : roomlistningItemList)
    if (row) engine::Destroy(&row->gameObject());
  roomlistningItemList.clear();
}

void RoomListingMenu::LayOutRows() {
  for (size_t i = 0; i < roomlistningItemList.size(); ++i) {
    if (!roomlistningItemList[i]) continue;
    engine::RectTransform& rt = engine::RectTransform::Of(roomlistningItemList[i]->gameObject());
    rt.anchorMin = engine::Vector2(0, 1);
    rt.anchorMax = engine::Vector2(1, 1);
    rt.pivot = engine::Vector2(0.5f, 1);
    rt.sizeDelta = engine::Vector2(0, rowHeight);
    rt.anchoredPosition = engine::Vector2(0, -rowHeight * static_cast<float>(i));
  }
}

}  // namespace lobby
