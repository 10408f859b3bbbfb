#pragma once
// Cash, levels, best times and the level status words, on the current App's stored settings.
// Every setter saves at once.
#include <limits>
#include <string>

namespace data {

// `total + amount`, held at the int limits instead of overflowing: stored cash and
// experience only ever add.
constexpr int SaturatingAdd(int total, int amount) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  if (amount > 0 && total > kMax - amount) return kMax;
  if (amount < 0 && total < kMin - amount) return kMin;
  return total + amount;
}

class PrefsManager {
 public:
  PrefsManager() = delete;

  static inline const std::string locked = "Locked";
  static inline const std::string unLocked = "Unlocked";
  static inline const std::string completed = "Completed";
  static inline const std::string yes = "Yes";
  static inline const std::string no = "No";

  static int getTotalCash();
  // Adds `amount` (negative to spend) to the stored cash, saturating at the int limits.
  static void setTotalCash(int amount);
  static int getCurrentLevel();
  static void setCurrentLevel(int index);
  static std::string getLevelCompleteStatus(int index);  // "Null" when missing
  static void setLevelCompleteStatus(int index, const std::string& status);
  static int getLevelBestTime(int level);
  static void setLevelBestTime(int level, int second);
  static int getLevelsStars(int level);
  static void setLevelsStars(int level, int stars);
  static int getBestTime();
  static void setBestTime(int second);
  static std::string getFirstTimePlay();
  static void setFirstTimePlay(const std::string& status);
  static std::string getCurrentLevelStatus(int index);
  static void setCurrentLevelStatus(int index, const std::string& status);
};

}  // namespace data
