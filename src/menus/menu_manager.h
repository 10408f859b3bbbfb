#pragma once
// The main menu: owns the menu scene's panels (switched by the lobby and the level list through
// the per-App `instance`), the first-run name entry, the cash display, the click sound, the
// message popup and the advert, quit and link buttons.
#include <string>
#include <vector>

#include "common/seams.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"

namespace menus {

class MenuManager : public engine::Component,
                    public common::MessagePopup,
                    public common::CashDisplay {
 public:
  // Panels, all supplied by the scene.
  engine::Ref<engine::GameObject> home_1;
  engine::Ref<engine::GameObject> GetPlayerNamePanel;
  engine::Ref<engine::GameObject> Settings;
  engine::Ref<engine::GameObject> modeSlection_2;
  engine::Ref<engine::GameObject> ModeSelectionMultiplayer_3;
  engine::Ref<engine::GameObject> menu;
  engine::Ref<engine::GameObject> planalRooms;
  engine::Ref<engine::GameObject> panalPlayer;
  engine::Ref<engine::GameObject> planalCreateRoom;
  engine::Ref<engine::GameObject> levelSelectionScreen;
  engine::Ref<engine::GameObject> GunSelection;
  engine::Ref<engine::GameObject> GunSelectionMultiplayer;
  engine::Ref<engine::GameObject> LoadingConnectToMaster;
  engine::Ref<engine::GameObject> loadingJoinRoom;
  engine::Ref<engine::GameObject> loadingSimpleGame;
  engine::Ref<engine::GameObject> failRoomCreation;
  engine::Ref<engine::GameObject> ErrorInConnection;
  engine::Ref<engine::GameObject> startButton;
  engine::Ref<engine::GameObject> w8tingMsg;
  // Widgets.
  engine::Ref<engine::InputField> playerNameText;  // the online menu's name field
  std::vector<engine::Ref<engine::Dropdown>> regionDropdowns;
  engine::Ref<engine::InputField> playerName;  // what is typed on the first-run name panel
  engine::Ref<engine::Text> ErrorMessage;
  engine::Ref<engine::Text> cashText;
  engine::Ref<engine::GameObject> audioBG;
  engine::AudioClip clickSound;
  engine::Ref<engine::AudioSource> audioSource;
  engine::Ref<engine::GameObject> messagePanel;
  engine::Ref<engine::Text> messageHeading;
  engine::Ref<engine::Text> messageDesc;

  // The live menu of the current App, or null.
  static MenuManager* instance();

  void SavePlayerName();
  bool VerifyRoomName() const;
  void GameSettings(bool isActive);
  void UpdateCashText();
  void showMessagePopUp(const std::string& heading, const std::string& desc) override;
  void ButtonClickSFX();
  void showAds();
  void ShowRewaredAd(const std::string& type);
  void QuitGame();
  void MoreGame(const std::string& link);
  void Privacy(const std::string& link);

  void RefreshCashText() override { UpdateCashText(); }
  void Awake() override;
};

}  // namespace menus
