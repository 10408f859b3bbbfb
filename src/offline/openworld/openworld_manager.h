#pragma once
// The scene manager of the open world: no time limit, a timer counting up, the gun progression
// of OpenworldLevel, completion after the required number of items with stars, cash and the
// best time, failure with the neighbour's view and revives without limit.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/item_id.h"
#include "offline/game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/text.h"

namespace offline {

class OpenWorldManager : public GameManager {
 public:
  std::vector<engine::Ref<engine::GameObject>> SpawnPoints;    // player start points
  std::vector<engine::Ref<engine::GameObject>> AISpawnPoints;  // neighbour start points
  std::string neighbourPrefebs;  // the neighbour's template
  engine::Ref<engine::GameObject> neighbourEnemyDummy;
  std::vector<engine::Vector3> neighbourWP;  // the one patrol route of the map
  engine::Ref<engine::GameObject> enviroment;
  engine::Ref<engine::GameObject> objectiveBtn;
  engine::Ref<engine::GameObject> neighbourAIPoint;
  int32_t levelsMax3StarTime = 0, levelsMax2StarTime = 0;
  int32_t levelsStar = 3;
  int32_t levelsReward = 0;

  // The first-person HUD of the local player: hidden on failure and completion.
  engine::Ref<engine::GameObject> playerHud;
  // Makes a neighbour at `at` (the AI kit's). Unset: `neighbourPrefebs` is instantiated.
  std::function<engine::Ref<engine::GameObject>(const engine::Vector3& at)> makeNeighbour;
  // Hands a new neighbour its patrol route (the AI kit's). Unset: the neighbour stands.
  std::function<void(engine::GameObject& neighbour, const std::vector<engine::Vector3>& route)>
      giveNeighbourRoute;
  // Tells the completion panel's star effect how many stars to show. Unset: its first `stars`
  // children are shown and the rest hidden.
  std::function<void(engine::GameObject& effect, int stars)> tellStarEffect;

  void Awake() override;
  void Start() override;
  void Update() override;

  void StartGame() override;
  void GamePaused() override;
  void GameResume() override;
  void GameSettings(bool isActive) override;
  void GameFailed(const std::string& msg, bool isActive, int type) override;
  void GameHome() override;
  void GameRestart() override;
  void SettingPanel(engine::GameObject* obj) override;
  void Respawn() override;
  void InitialiseItem(data::ItemId itemId) override;
  void checkIsLevelComplete() override;
  void ItemDestroyed(data::ItemId itemId) override;

  void Timer(float totalSeconds);
  void ObjectiveShow();
  void HomePaused();

  // Read-only views of the run, for the HUD, the bots and tests.
  float TimeSpent() const { return totalTime; }
  bool IsGameComplete() const { return isGameComplete; }
  bool IsGamePaused() const { return isGamePaused; }
  bool IsGameFailed() const { return isGameFailed; }
  int Revives() const { return revives_; }
  int BestTimeShown() const { return bestShown_; }
  engine::GameObject* Neighbour() const { return neighbour.Get(); }
  const std::vector<data::itemInfo>& Items() const { return itemList; }

 private:
  int CountLevelStars() const;
  int GetBestTime() const;
  engine::Routine LevelComplete();
  engine::Routine EnableNeighbourCamera(bool isActive);
  void SpawnPlayer(const std::string& prefab, const engine::GameObject* at);
  void SpawnNeighbour(const engine::Vector3& at, bool hidden);

  engine::Ref<engine::GameObject> neighbour;
  float totalTime = 0;
  bool isObjectiveShow = false, isGameComplete = false, isGamePaused = false,
       isGameFailed = false;
  std::vector<data::itemInfo> itemList;
  int32_t spawnPoint = 0;
  int revives_ = 0;
  int bestShown_ = 0;
  engine::RoutineId neighbourCamera_{};
};

}  // namespace offline
