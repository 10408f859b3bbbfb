#pragma once
// The reward dispatch, the selected mode, the item vocabulary, the experience table and small
// stored accessors. In-memory values are per App.
#include <array>
#include <string>
#include <vector>

#include "common/game_mode.h"

namespace data {

class Constants {
 public:
  Constants() = delete;

  // Pays a watched rewarded video: "cash", "Revive", "Hints" or "NextWeapon".
  static void RewardedAd(const std::string& _rewardType, int _reward);

  // The selected mode of the current App; Level at every launch.
  static common::GameMode& currentGameMode();
  static bool IsOnlineGame();

  static const std::vector<std::string>& itemName();

  static constexpr std::array<int, 12> playerLevelExperience = {
      0, 10, 110, 310, 500, 1000, 2000, 5000, 10000, 15000, 20000, 5000000};

  static int Coins();
  static void SetCoins(int value);  // negative values are stored as 0
  static bool GetObjectiveStatus(int ActNumber, int ObjectiveNumber);
  static void SetObjectiveStatus(int ActNumber, int ObjectiveNumber, int status);
  static bool PlayedGameOnce();
  static void SetPlayedGameOnce(bool played);
  static float Volume();
  static void SetVolume(float value);
  static float Sensitivity();
  static void SetSensitivity(float value);
  static bool isLevelLocked(int levelNum);
  // False (and no change) when the next level is already unlocked.
  static bool UnlockNextLevel(int levelNum);
  static int playerXP();
  // Adds `value` to the stored experience (a missing key counts as 0 here), saturating.
  static void AddPlayerXP(int value);
  static int playerLevel();
  static bool isXpReached(int xplevel);
};

}  // namespace data
