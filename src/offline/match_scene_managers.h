#pragma once
// The small scene managers of the match scenes.
#include <string>
#include <vector>

#include "offline/game_manager.h"

namespace offline {

// Pause shows the panel and silences sound but the match keeps running.
class PropHuntManager : public GameManager {
 public:
  std::string mainMenuScene = "MultiplayerMenu";
  void GamePaused() override;
  void GameResume() override;
  void GameHome() override;
  void GameSettings(bool isActive) override { GameManager::GameSettings(isActive); }
};

// Pause also stops time.
class PropSettings : public GameManager {
 public:
  std::string mainMenuScene = "MultiplayerMenu";
  void GamePaused() override;
  void GameResume() override;
  void GameHome() override;
};

// Registers only when an online game is actually connected; otherwise back to the menu.
class CaptureAreaManager : public GameManager {
 public:
  void Awake() override;

 private:
  std::vector<engine::Ref<engine::GameObject>> spawnPoints;
};

// Quits the application.
class closedemo : public engine::Component {
 public:
  void CloseDemo();
};

}  // namespace offline
