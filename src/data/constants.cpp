/*
 * Pays advert rewards, holds the selected mode, and reads or writes small stored values such as
 * coins, volume, level locks and experience. The mode lives in per-App memory, while the rest goes
 * through the App's settings store under keys built in stored_keys. Rewards change stored values
 * directly or reach the menu and scene through the provider slots, where an absent provider means
 * that step is skipped. Player level is never stored but derived from experience on each call.
 */
#include "data/constants.h"

#include "common/seams.h"
#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "platform/engine/app.h"

namespace data {

namespace {
engine::SettingsStore& Store() {
  return engine::App::Current().Settings();
}

using common::GameMode;

struct ConstantsState {
  GameMode currentGameMode = GameMode::Level;
};

void Popup(const std::string& heading, const std::string& text) {
  if (auto* popup = common::Provided<common::MessagePopup>())
    popup->showMessagePopUp(heading, text);
}
}  // namespace

// An unknown type matches none of the tests and pays nothing. The cash branch passes the reward as
// an amount to add, not a new total, and stores it before asking the display to refresh.
void Constants::RewardedAd(const std::string& _rewardType, int _reward) {
  if (_rewardType == "cash") {
    PrefsManager::setTotalCash(_reward);
    if (auto* cash = common::Provided<common::CashDisplay>()) cash->RefreshCashText();
    Popup("congratulation", "you get " + std::to_string(_reward) + " reward cash ");
  }
  if (_rewardType == "Revive") {
    if (auto* manager = common::Provided<common::RespawnReceiver>()) manager->Respawn();
  }
  if (_rewardType == "Hints") {
    // The hint reward is a fixed 2 and ignores _reward. A missing key counts as 3 hints, so the
    // first reward stores 5.
    Store().SetInt(keys::TotalHints, Store().GetInt(keys::TotalHints, 3) + 2);
    Store().Save();  // a paid reward must survive a crash
    Popup("congratulation", "you get " + std::to_string(2) + " Hints");
  }
  if (_rewardType == "NextWeapon") {
    if (auto* guns = common::Provided<common::GunChangeReceiver>())
      guns->GunChange(static_cast<float>(_reward));
  }
}

GameMode& Constants::currentGameMode() {
  return engine::App::Current().State<ConstantsState>().currentGameMode;
}

// HomeSmash does not count as online here, and neither does neutral.
bool Constants::IsOnlineGame() {
  GameMode mode = currentGameMode();
  return mode == GameMode::PropHunt || mode == GameMode::CaptureArea;
}

// The index is the ItemId value, so the order must follow that enumeration: entry 17 is "VAN" for
// ItemId::van.
const std::vector<std::string>& Constants::itemName() {
  // Immutable and identical for every App, so one process-wide list is safe.
  static const std::vector<std::string> names = {
      "Bottle",      "Food Basket",  "Beans Jar",    "Books",      "Flower Plant",  "Painting",
      "Cup Board",   "Dust Bean",    "Hydrants",     "Trash Bins", "Air Condition", "Red Barrel",
      "Blue Barrel", "White Barrel", "Mail Box",     "Wind Shade", "Water Pipe",    "VAN",
      "SUV",         "SEDAN",        "PICKUP",       "HYBRID",     "COMPACT",       "POWER BOX",
      "TYRE",        "WOODEN CHAIR", "WOODEN TABLE", "UMBRELLA",   "Fence",         "Cars",
      "BARRELS"};
  return names;
}

int Constants::Coins() {
  return Store().GetInt(keys::Coins, 100);
}
void Constants::SetCoins(int value) {
  Store().SetInt(keys::Coins, value < 0 ? 0 : value);
}

// Only a stored 1 counts as done; any other status reads as false.
bool Constants::GetObjectiveStatus(int ActNumber, int ObjectiveNumber) {
  return Store().GetInt(keys::ObjectiveStatus(ActNumber, ObjectiveNumber)) == 1;
}
void Constants::SetObjectiveStatus(int ActNumber, int ObjectiveNumber, int status) {
  Store().SetInt(keys::ObjectiveStatus(ActNumber, ObjectiveNumber), status);
  Store().Save();
}

bool Constants::PlayedGameOnce() {
  return Store().GetInt(keys::playedGameOnce) == 1;
}
void Constants::SetPlayedGameOnce(bool played) {
  Store().SetInt(keys::playedGameOnce, played ? 1 : 0);
}
float Constants::Volume() {
  return Store().GetFloat(keys::Volume, 1.0f);
}
void Constants::SetVolume(float value) {
  Store().SetFloat(keys::Volume, value);
}
float Constants::Sensitivity() {
  return Store().GetFloat(keys::Sensitivity, 2.0f);
}
void Constants::SetSensitivity(float value) {
  Store().SetFloat(keys::Sensitivity, value);
}

// Level 0 is open without a stored key, so the first level is playable on a fresh store.
bool Constants::isLevelLocked(int levelNum) {
  if (levelNum == 0) return false;
  return Store().GetInt(keys::LevelUnlocked(levelNum)) == 0;
}

// Takes the level just finished, not the one to open: 3 sets the key of level 4. The result tells
// the caller whether this call did the unlocking.
bool Constants::UnlockNextLevel(int levelNum) {
  const std::string key = keys::LevelUnlocked(levelNum + 1);
  if (Store().GetInt(key) != 0) return false;
  Store().SetInt(key, 1);
  return true;
}

int Constants::playerXP() {
  return Store().GetInt(keys::playerXP, 10);
}
void Constants::AddPlayerXP(int value) {
  Store().SetInt(keys::playerXP, SaturatingAdd(Store().GetInt(keys::playerXP, 0), value));
}

// Finds the first threshold above the experience and returns the index before it. With 10 xp that
// threshold is 110 at index 2, so the level is 1; from 5000000 on no threshold is larger and the
// level is 11.
int Constants::playerLevel() {
  const int xp = playerXP();
  for (size_t k = 0; k < playerLevelExperience.size(); ++k)
    if (playerLevelExperience[k] > xp) return static_cast<int>(k) - 1;
  return static_cast<int>(playerLevelExperience.size()) - 1;
}

bool Constants::isXpReached(int xplevel) {
  return playerLevel() >= xplevel;
}

}  // namespace data
