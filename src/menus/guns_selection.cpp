/*
 * Keeps one position in the gun list and derives the screen from it. Enabling restores that
 * position and the bought marks from the settings store; paging moves it and switches the models.
 * Update then reads the shown gun each frame, setting the buy or start buttons and storing an
 * owned gun as the choice, so a purchase needs only to set the mark.
 */
#include "menus/guns_selection.h"

#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "platform/engine/app.h"
#include "platform/engine/object_helpers.h"

namespace menus {

void GunsSelection::OnEnable() {
  engine::SetActive(menuGUI.Weapon, true);
  WriteCash();
  currentGunNumer = app().Settings().GetInt(data::keys::activeGun, 0);
  // A stored position beyond the list (a shorter list after an update) would index past it.
  if (currentGunNumer < 0 || currentGunNumer >= static_cast<int>(gunsSetting.size()))
    currentGunNumer = 0;
  // Only raises marks: a gun the scene marks as bought stays so without a stored key.
  for (size_t i = 0; i < gunsSetting.size(); ++i) {
    if (app().Settings().GetInt(data::keys::BoughtGun(static_cast<int>(i)), 0) == 1)
      gunsSetting[i].Bought = true;
  }
  ShowOnly(currentGunNumer);
}

void GunsSelection::OnDisable() {
  engine::SetActive(menuGUI.Weapon, false);
}

void GunsSelection::Update() {
  if (gunsSetting.empty()) return;
  const GunsSetting& gun = gunsSetting[currentGunNumer];
  if (gun.Bought) {
    engine::SetActive(menuGUI.buyGunBtn, false);
    engine::SetActive(menuGUI.starGameBtn, true);
    engine::SetActive(menuGUI.purchaseObj, false);
    // Written when they change, not every frame.
    engine::SettingsStore& store = app().Settings();
    // The complement as default never equals the value itself, so a missing key is always written:
    // for index 0 the default is -1, which differs, and 0 gets stored.
    if (store.GetInt(data::keys::CurrentGunNumber, ~gun.PlayerGunIndex) != gun.PlayerGunIndex)
      store.SetInt(data::keys::CurrentGunNumber, gun.PlayerGunIndex);
    if (store.GetInt(data::keys::activeGun, ~currentGunNumer) != currentGunNumer)
      store.SetInt(data::keys::activeGun, currentGunNumer);
  } else {
    engine::SetActive(menuGUI.starGameBtn, false);
    engine::SetActive(menuGUI.buyGunBtn, true);
    engine::SetActive(menuGUI.purchaseObj, true);
    if (menuGUI.gunPurchaseText) menuGUI.gunPurchaseText->text = std::to_string(gun.gunCashPrice);
  }
}

void GunsSelection::NextGun() {
  if (gunsSetting.empty()) return;
  const int n = static_cast<int>(gunsSetting.size());
  currentGunNumer = (currentGunNumer + 1) % n;
  ShowOnly(currentGunNumer);
}

void GunsSelection::PreviousGun() {
  if (gunsSetting.empty()) return;
  const int n = static_cast<int>(gunsSetting.size());
  // Adding n keeps the left side of % from going negative: with 4 guns, position 0 gives (0 - 1 +
  // 4) % 4 = 3, the last one.
  currentGunNumer = (currentGunNumer - 1 + n) % n;
  ShowOnly(currentGunNumer);
}

void GunsSelection::BuyGunWithCashPopUp() {
  if (gunsSetting.empty()) return;
  const GunsSetting& gun = gunsSetting[currentGunNumer];
  if (data::PrefsManager::getTotalCash() < gun.gunCashPrice || gun.Bought)
    engine::SetActive(menuGUI.LowCashPopUp, true);
  else
    engine::SetActive(menuGUI.buyGunCashPopUp, true);
}

void GunsSelection::BuyGunWithCash() {
  if (gunsSetting.empty()) return;
  GunsSetting& gun = gunsSetting[currentGunNumer];
  // Checked again here, whatever the popup decided: a second press after a purchase finds the mark
  // set and charges nothing.
  if (data::PrefsManager::getTotalCash() < gun.gunCashPrice || gun.Bought) return;
  app().Settings().SetInt(data::keys::BoughtGun(currentGunNumer), 1);
  data::PrefsManager::setTotalCash(-gun.gunCashPrice);
  // Update sees this mark on its next run and swaps the buy button for the start button.
  gun.Bought = true;
  WriteCash();
}

void GunsSelection::ShowOnly(int position) {
  for (size_t i = 0; i < gunsSetting.size(); ++i)
    engine::SetActive(gunsSetting[i].GunModel, static_cast<int>(i) == position);
}

void GunsSelection::WriteCash() {
  if (menuGUI.haveCashText)
    menuGUI.haveCashText->text = std::to_string(data::PrefsManager::getTotalCash());
}

}  // namespace menus
