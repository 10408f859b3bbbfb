#pragma once
// The scene manager of the level scene: activates the current level, spawns the player and
// the neighbour there, runs the countdown and the objective list, and drives pause, failure,
// revive, completion, restart, next level and home.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/item_id.h"
#include "offline/game_manager.h"
#include "offline/level/level.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"

namespace offline {

class LevelManager : public GameManager {
 public:
  engine::Ref<engine::GameObject> HudOffscreenPanel;
  std::string neighbourPrefebs;  // the neighbour's template
  engine::Ref<engine::GameObject> neighbourEnemyDummy;
  engine::Ref<engine::GameObject> enviroment;
  engine::Ref<engine::GameObject> objectiveBtn;
  std::vector<engine::Ref<Level>> levels;
  engine::Ref<engine::GameObject> levelNotyFi;
  engine::AudioClip counterClip;
  engine::Ref<engine::GameObject> neighbourAIPoint;
  int32_t levelsTime = 0, levelsMin3StarTime = 0, levelsMin2StarTime = 0;
  int32_t levelsStar = 3;
  int32_t levelsReward = 0;
  engine::Ref<Level> currentLevel;

  // The first-person HUD of the local player (cross-hair, gun and ammunition): hidden on
  // failure and completion.
  engine::Ref<engine::GameObject> playerHud;
  // Makes the neighbour `neighbourPrefebs` names at `at` (the AI kit builds it); unset: the
  // template of that name is instantiated.
  std::function<engine::Ref<engine::GameObject>(const engine::Vector3& at)> makeNeighbour;
  // Hands a new neighbour its patrol route (the AI kit's). Unset: the neighbour stands.
  std::function<void(engine::GameObject& neighbour, const std::vector<engine::Vector3>& route)>
      giveNeighbourRoute;
  // Tells the completion panel's star effect how many stars to show. Unset: the effect's
  // first `stars` children are shown and the rest hidden.
  std::function<void(engine::GameObject& effect, int stars)> tellStarEffect;

  void Awake() override;
  void Update() override;

  void StartGame() override;
  void GamePaused() override;
  void GameResume() override;
  void GameFailed(const std::string& msg, bool isActive, int type) override;
  void GameHome() override;
  void GameRestart() override;
  void GameSettings(bool isActive) override;
  void SettingPanel(engine::GameObject* obj) override;
  void Respawn() override;
  void InitialiseItem(data::ItemId itemId) override;
  void checkIsLevelComplete() override;
  void ItemDestroyed(data::ItemId itemId) override;
  void GameNextLevel() override;

  void ObjectiveShow();
  void UpdateLevelTimer(float totalSeconds);
  void ShowRewaredAd(const std::string& type);
  void HomePaused();

  int CountLevelStars() const;

  // Read-only views of the run, for the HUD and tests.
  float TimeLeft() const { return totalTime; }
  bool IsGameComplete() const { return isGameComplete; }
  bool IsGamePaused() const { return isGamePaused; }
  bool IsGameFailed() const { return isGameFailed; }
  int Revives() const { return isPlayerRevive; }
  engine::GameObject* Neighbour() const { return neighbour.Get(); }
  const std::vector<data::itemInfo>& Items() const { return itemList; }
  int CurrentLevelIndex() const { return levelIndex_; }

 private:
  engine::Routine LevelComplete();
  engine::Routine EnableNeighbourCamera(bool isActive);
  void SpawnPlayer();
  void SpawnNeighbour(const engine::Vector3& at, bool hidden);

  engine::Ref<engine::GameObject> neighbour;
  std::vector<data::itemInfo> itemList;
  int32_t isPlayerRevive = 0;
  bool isObjectiveShow = false;
  float totalTime = 0;
  bool isGameComplete = false, isGamePaused = false, isGameFailed = false;
  int levelIndex_ = -1;
  engine::RoutineId neighbourCamera_{};
};

// Minutes and seconds of `t`: "01:05" for 65.2.
std::string LevelTimerText(float t);

}  // namespace offline
