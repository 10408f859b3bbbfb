/*
 * Awake publishes this menu as the App's instance and as the provider of the message popup and
 * cash display, which lets other code reach it without a direct reference. It then shows either
 * the home panel or, when no player name is stored, the name panel. SavePlayerName is the way out
 * of that panel: it checks the typed text, stores it, passes it on and restores the home panel.
 * Widgets are tested for null before use, so a scene may leave some out.
 */
#include "menus/menu_manager.h"

#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "menus/name_rules.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/room/app_client.h"

namespace menus {
namespace {

struct MenuStatics {
  engine::Ref<MenuManager> instance;
};

// The instance lives in the App's state rather than in a global, so each App has its own.
MenuStatics& Statics(engine::App& app) {
  return app.State<MenuStatics>();
}

}  // namespace

MenuManager* MenuManager::instance() {
  engine::App* app = engine::App::CurrentOrNull();
  // Null when no App is current, so callers must check the result.
  return app ? Statics(*app).instance.Get() : nullptr;
}

void MenuManager::Awake() {
  Statics(app()).instance = this;
  common::Provide<common::MessagePopup>(*this);
  common::Provide<common::CashDisplay>(*this);
  engine::SetActive(home_1, true);
  UpdateCashText();
  // The key's presence decides, not its value; home and its audio stay off until SavePlayerName
  // turns them on again.
  if (!app().Settings().HasKey(data::keys::playerName)) {
    engine::SetActive(GetPlayerNamePanel, true);
    engine::SetActive(home_1, false);
    engine::SetActive(audioBG, false);
  }
}

// Tests the first-run name field for any text at all; blanks alone pass here and are refused by
// the length rule in SavePlayerName.
bool MenuManager::VerifyRoomName() const {
  return playerName && !playerName->text().empty();
}

void MenuManager::SavePlayerName() {
  if (!VerifyRoomName()) {
    if (ErrorMessage) ErrorMessage->text = "Please Enter your name";
    return;
  }
  const std::string name = playerName->text();
  if (IsNameTooShort(name)) {
    engine::LogInfo("small name play wrong input sound");
    if (ErrorMessage) ErrorMessage->text = "Name Length is too short ..";
    return;
  }
  app().Settings().SetString(data::keys::playerName, name);
  room::AppClient(app()).SetNickname(name);
  // Runs after the name is stored and set as nickname, so a field that rereads either finds the
  // new one.
  if (auto* field = common::Provided<common::PlayerNameField>(app())) field->UpdatePlayreName();
  engine::SetActive(home_1, true);
  engine::SetActive(audioBG, true);
  engine::SetActive(GetPlayerNamePanel, false);
}

void MenuManager::GameSettings(bool isActive) {
  engine::SetActive(Settings, isActive);
  engine::SetActive(home_1, !isActive);
}

void MenuManager::UpdateCashText() {
  if (cashText) cashText->text = std::to_string(data::PrefsManager::getTotalCash());
}

void MenuManager::showMessagePopUp(const std::string& heading, const std::string& desc) {
  if (messageHeading) messageHeading->text = heading;
  if (messageDesc) messageDesc->text = desc;
  engine::SetActive(messagePanel, true);
}

void MenuManager::ButtonClickSFX() {
  if (audioSource) audioSource->PlayOneShot(clickSound);
}

void MenuManager::showAds() {
  if (auto* ads = common::Provided<common::Adverts>(app())) ads->ShowAdds();
}

void MenuManager::ShowRewaredAd(const std::string& type) {
  if (auto* ads = common::Provided<common::Adverts>(app())) ads->ShowRewardedAd(type, 500);
}

void MenuManager::QuitGame() {
  app().GetApplication().Quit();
}

void MenuManager::MoreGame(const std::string& link) {
  app().GetApplication().OpenURL(link);
}

void MenuManager::Privacy(const std::string& link) {
  app().GetApplication().OpenURL(link);
}

}  // namespace menus
