#include "menus/menu_manager.h"

#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "menus/name_rules.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/room/app_client.h"

namespace menus {
namespace {

struct MenuStatics {
  engine::Ref<MenuManager> instance;
};

MenuStatics& Statics(engine::App& app) {
  return app.State<MenuStatics>();
}

void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (object) object->SetActive(shown);
}

}  // namespace

MenuManager* MenuManager::instance() {
  engine::App* app = engine::App::CurrentOrNull();
  return app ? Statics(*app).instance.Get() : nullptr;
}

void MenuManager::Awake() {
  Statics(app()).instance = this;
  common::Provide<common::MessagePopup>(*this);
  common::Provide<common::CashDisplay>(*this);
  SetShown(home_1, true);
  UpdateCashText();
  if (!app().Settings().HasKey(data::keys::playerName)) {
    SetShown(GetPlayerNamePanel, true);
    SetShown(home_1, false);
    SetShown(audioBG, false);
  }
}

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
  if (auto* field = common::Provided<common::PlayerNameField>(app())) field->UpdatePlayreName();
  SetShown(home_1, true);
  SetShown(audioBG, true);
  SetShown(GetPlayerNamePanel, false);
}

void MenuManager::GameSettings(bool isActive) {
  SetShown(Settings, isActive);
  SetShown(home_1, !isActive);
}

void MenuManager::UpdateCashText() {
  if (cashText) cashText->text = std::to_string(data::PrefsManager::getTotalCash());
}

void MenuManager::showMessagePopUp(const std::string& heading, const std::string& desc) {
  if (messageHeading) messageHeading->text = heading;
  if (messageDesc) messageDesc->text = desc;
  SetShown(messagePanel, true);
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
