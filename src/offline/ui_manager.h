#pragma once
// The panel holder of a playable scene: references to its HUD texts and panels, and the
// buttons that forward to the scene manager.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"

namespace offline {

class UIManager : public engine::Component {
 public:
  static UIManager* instance();

  engine::Ref<engine::Image> ui_healthbar;
  engine::Ref<engine::Text> ui_Health;
  engine::Ref<engine::Text> ui_username;
  engine::Ref<engine::Text> ui_team;
  engine::Ref<engine::Text> failedMsg;
  engine::Ref<engine::Text> objectiveText;
  engine::Ref<engine::Text> timeShow;
  engine::Ref<engine::Text> totalItem;
  engine::Ref<engine::GameObject> playerController;
  engine::Ref<engine::GameObject> controllerButton;
  engine::Ref<engine::GameObject> SettingPanel;
  engine::Ref<engine::GameObject> objectivePanel;
  engine::Ref<engine::GameObject> objectiveLevel;
  engine::Ref<engine::GameObject> gamePaused;
  engine::Ref<engine::GameObject> gameComplete;
  engine::Ref<engine::GameObject> gameFailed;
  engine::Ref<engine::GameObject> RevivePanel;
  engine::Ref<engine::GameObject> itemListParent;
  std::string itemsListPrefab;  // row template: child 0 name text, child 1 count text
  engine::Ref<engine::GameObject> loadingPanel;
  engine::Sprite itemChecked;
  engine::Ref<engine::GameObject> objectiveButton;
  engine::Ref<engine::Text> bonusCash, propsCash, timeCash;
  engine::Ref<engine::GameObject> bonusParticle, propsParticle, timeParticle;
  engine::Ref<engine::GameObject> gameCompleteStar;
  engine::Ref<engine::GameObject> bottomButton;
  engine::Ref<engine::Component> textManager;  // floating damage-text manager

  void Awake() override;

  // Button operations: forward to the scene manager.
  void StartGame();
  void GamePaused();
  void GameResume();
  void GameHome();
  void GameFailed(const std::string& msg);
};

}  // namespace offline
