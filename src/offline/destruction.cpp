/*
 * Both steps go through the GameManager and do nothing without one. Crushing lowers the total
 * first, so the text and the completion check both work with the new count.
 */
#include "offline/destruction.h"

#include <string>

#include "offline/game_manager.h"
#include "offline/ui_manager.h"

namespace offline {

void destruction::Start() {
  if (GameManager* manager = GameManager::instance()) manager->InitialiseItem(itemsId);
}

void destruction::Crushing() {
  GameManager* manager = GameManager::instance();
  if (!manager) return;
  manager->totalProps -= 1;
  if (UIManager* ui = UIManager::instance(); ui && ui->totalItem)
    ui->totalItem->text = std::to_string(manager->totalProps);
  manager->checkIsLevelComplete();
  manager->ItemDestroyed(itemsId);
}

}  // namespace offline
