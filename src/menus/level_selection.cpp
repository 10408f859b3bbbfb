/*
 * Awake wires the button and makes sure level 0 has a status; each enabling then reads the stored
 * status again, so progress made meanwhile shows when the screen reopens. A press records the
 * level before it moves the menu on to the guns.
 */
#include "menus/level_selection.h"

#include <string>

#include "data/prefs_manager.h"
#include "menus/menu_manager.h"
#include "platform/engine/object_helpers.h"

namespace menus {

using data::PrefsManager;

void LevelSelection::Awake() {
  // Every button checks, so the first level is open on a fresh install.
  if (PrefsManager::getLevelCompleteStatus(0) == "Null")
    PrefsManager::setLevelCompleteStatus(0, PrefsManager::unLocked);
  if (levelText) levelText->text = std::to_string(levelNo + 1);
  levelButton = gameObject().GetComponent<engine::Button>();
  if (levelButton) levelButton->onClick.AddListener(*this, [this] { selectLevel(); });
}

void LevelSelection::OnEnable() {
  const std::string status = PrefsManager::getLevelCompleteStatus(levelNo);
  auto* image = gameObject().GetComponent<engine::Image>();
  // The scene's flag alone makes a level playable, but stars need the stored completed status.
  const bool playable = status == PrefsManager::completed || status == PrefsManager::unLocked || unlocked;
  if (levelButton) levelButton->interactable = playable;
  engine::SetActive(Lock, playable);
  if (image) image->sprite = playable ? unlockBg : lockBg;
  if (status != PrefsManager::completed) return;
  // Stars already shown stay shown.
  const int n = PrefsManager::getLevelsStars(levelNo);
  // Bounded by both counts: 3 stored stars with 2 objects light just 2.
  for (int i = 0; i < n && i < static_cast<int>(stars.size()); ++i)
    engine::SetActive(stars[static_cast<size_t>(i)], true);
}

void LevelSelection::selectLevel() {
  // Stored before the menu is looked up, so the choice is kept even without one.
  PrefsManager::setCurrentLevel(levelNo);
  MenuManager* menu = MenuManager::instance();
  if (!menu) return;
  engine::SetActive(menu->levelSelectionScreen, false);
  engine::SetActive(menu->GunSelection, true);
  menu->ButtonClickSFX();
}

}  // namespace menus
