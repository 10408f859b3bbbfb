/*
 * Mirrors the players of the current room as rows. Opening the screen builds them from CurrentRoom
 * and then starts listening; after that, enter and leave events change single rows and restack the
 * list, since a row's position follows from its index. Update asks for the master role on every
 * call, so the start button follows a change of master without an event.
 */
#include "lobby/player_listning_menu.h"

#include "lobby/list_rows.h"
#include "menus/menu_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/room/app_client.h"

namespace lobby {

void PlayerListningMenu::OnEnable() {
  ClearListRows(playerlistningItemList);
  room::Client& client = room::AppClient(app());
  if (const room::RoomInfo* room = client.CurrentRoom())
    for (const room::Player& player : room->players) AddRow(player);
  listening_.Start(app(), this);
}

void PlayerListningMenu::OnDisable() {
  listening_.Stop(app(), this);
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
  // Rows are matched by actor, as two players may share a nickname. Rows already destroyed are
  // skipped.
  for (size_t i = 0; i < playerlistningItemList.size(); ++i)
    if (playerlistningItemList[i] && playerlistningItemList[i]->player.actor == player.actor) {
      index = static_cast<int>(i);
      break;
    }
  engine::LogInfo("{}   player leave roof {}", index, player.nickname);
  // No row exists for this player, for example because Content was unset when they entered.
  if (index == -1) return;
  RemoveListRow(playerlistningItemList, index);
  // Closes the gap: with three rows of height 40, removing index 1 moves the last from -80 to -40.
  StackListRows(playerlistningItemList, rowHeight);
}

void PlayerListningMenu::AddRow(const room::Player& player) {
  if (!Content) return;
  PlayerListingItem* row = AddListRow<PlayerListingItem>(_playerListingItem, *Content, "player",
                                                          "PlayerListingItem");
  if (!row) return;
  row->SetPlayerInfo(player);
  playerlistningItemList.emplace_back(row);
  StackListRows(playerlistningItemList, rowHeight);
}

}  // namespace lobby
