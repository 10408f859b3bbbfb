#include "lobby/player_listning_menu.h"

#include "menus/menu_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"

namespace lobby {

void PlayerListningMenu::OnEnable() {
  for (auto& row : playerlistningItemList)
    if (row) engine::Destroy(&row->gameObject());
  playerlistningItemList.clear();
  room::Client& client = room::AppClient(app());
  if (const room::RoomInfo* room = client.CurrentRoom())
    for (const room::Player& player : room->players) AddRow(player);
  if (!listening_) {
    client.AddListener(this);
    listening_ = true;
  }
}

void PlayerListningMenu::OnDisable() {
  if (!listening_) return;
  room::AppClient(app()).RemoveListener(this);
  listening_ = false;
}

void PlayerListningMenu::Update() {
  menus::MenuManager* menu = menus::MenuManager::instance();
  if (!menu) return;
  const bool master = room::AppClient(app()).IsMasterClient();
  engine::SetActive(menu->startButton, master);
  engine::SetActive(menu->w8tingMsg, !master);
}

void PlayerListningMenu::OnPlayerEnteredRoom(const room::Player& player) {
  engine::LogInfo("PLAYER ENTERED IN ROOM {}", player.nickname);
  AddRow(player);
}

void PlayerListningMenu::OnPlayerLeftRoom(const room::Player& player) {
  int index = -1;
  for (size_t i = 0; i < playerlistningItemList.size(); ++i)
    if (playerlistningItemList[i] && playerlistningItemList[i]->player.actor == player.actor) {
      index = static_cast<int>(i);
      break;
    }
  engine::LogInfo("{}   player leave roof {}", index, player.nickname);
  if (index == -1) return;
  if (PlayerListingItem* row = playerlistningItemList[index].Get())
    engine::Destroy(&row->gameObject());
  playerlistningItemList.erase(playerlistningItemList.begin() + index);
  LayOutRows();
}

void PlayerListningMenu::AddRow(const room::Player& player) {
  if (!Content) return;
  engine::Ref<engine::GameObject> object = engine::Instantiate(
      _playerListingItem, engine::Vector3(0), engine::IdentityRotation(), &Content->transform());
  PlayerListingItem* row = object ? object->GetComponent<PlayerListingItem>() : nullptr;
  if (!row) {
    engine::LogError("player row template '{}' has no PlayerListingItem", _playerListingItem);
    if (object) engine::Destroy(object);
    return;
  }
  row->SetPlayerInfo(player);
  playerlistningItemList.emplace_back(row);
  LayOutRows();
}

void PlayerListningMenu::LayOutRows() {
  for (size_t i = 0; i < playerlistningItemList.size(); ++i) {
    if (!playerlistningItemList[i]) continue;
    engine::RectTransform& rt = engine::RectTransform::Of(playerlistningItemList[i]->gameObject());
    rt.anchorMin = engine::Vector2(0, 1);
    rt.anchorMax = engine::Vector2(1, 1);
    rt.pivot = engine::Vector2(0.5f, 1);
    rt.sizeDelta = engine::Vector2(0, rowHeight);
    rt.anchoredPosition = engine::Vector2(0, -rowHeight * static_cast<float>(i));
  }
}

}  // namespace lobby
