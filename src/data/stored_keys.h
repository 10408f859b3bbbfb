#pragma once
// Every key of the stored settings, with its default. Composite keys are a literal and a decimal
// integer concatenated with no separator ("Level" + 3 + "Stars" = "Level3Stars").
#include <string>

namespace engine {
class App;
}

namespace data::keys {

inline constexpr const char* playerName = "playerName";
inline constexpr const char* region = "region";
inline constexpr const char* PlayerTotalCash = "PlayerTotalCash";
inline constexpr const char* CurrentLevel = "CurrentLevel";
inline constexpr const char* BestTimeOpenworld = "BestTimeOpenworld";
inline constexpr const char* TotalHints = "TotalHints";
inline constexpr const char* isLevelNotify = "isLevelNotify";
inline constexpr const char* activeGun = "activeGun";
inline constexpr const char* CurrentGunNumber = "CurrentGunNumber";
inline constexpr const char* QualityLevel = "QualityLevel";
inline constexpr const char* BGSound = "BGSound";
inline constexpr const char* SFXVolume = "SFXVolume";
inline constexpr const char* CameraSensitivity = "CameraSensitivity";
inline constexpr const char* IsPositionChanged = "IsPositionChanged";
inline constexpr const char* isConsentYes = "isConsentYes";
inline constexpr const char* IsFirstTime = "IsFirstTime";
inline constexpr const char* Coins = "Coins";
inline constexpr const char* playedGameOnce = "playedGameOnce";
inline constexpr const char* Volume = "Volume";
inline constexpr const char* Sensitivity = "Sensitivity";
inline constexpr const char* playerXP = "playerXP";
inline constexpr const char* FirstTimePlayer = "FirstTimePlayer";

inline std::string LevelCompleteStatus(int i) {
  return "Level" + std::to_string(i) + "CompleteStatus";
}
inline std::string LevelBestTime(int i) {
  return "Level" + std::to_string(i) + "BestTime";
}
inline std::string LevelStars(int i) {
  return "Level" + std::to_string(i) + "Stars";
}
inline std::string LevelUnlocked(int n) {
  return "Level" + std::to_string(n);
}
inline std::string BoughtGun(int i) {
  return "BoughtGun" + std::to_string(i);
}
inline std::string ControlPositionX(int i) {
  return std::to_string(i) + "positionX";
}
inline std::string ControlPositionY(int i) {
  return std::to_string(i) + "positionY";
}
inline std::string ControlScaleX(int i) {
  return std::to_string(i) + "scaleX";
}
inline std::string ControlScaleY(int i) {
  return std::to_string(i) + "scaleY";
}
inline std::string ControlScaleZ(int i) {
  return std::to_string(i) + "scaleZ";
}
inline std::string ControlTransparency(int i) {
  return std::to_string(i) + "Transparency";
}
inline std::string ObjectiveStatus(int act, int objective) {
  return "ObjectiveStatus_" + std::to_string(act) + "_" + std::to_string(objective);
}
inline std::string CurrentLevelStatus(int i) {
  return "CurrentLevel" + std::to_string(i) + "Status";
}

// Defaults that readers in several places share.
inline constexpr int kDefaultQualityLevel = 1;
inline constexpr int kDefaultBGSound = 1;
inline constexpr float kDefaultSFXVolume = 0.7f;
inline constexpr float kSliderCameraSensitivity = 3.0f;  // the settings slider's default
inline constexpr float kKitCameraSensitivity = 2.5f;     // the look controller's default
inline constexpr int kKitCurrentGunNumber = 2;
inline constexpr int kDefaultBestTimeOpenworld = 10000;

// "Player" and a whole number from 0 to 998, drawn anew on every call from the App's generator.
std::string DefaultPlayerName(engine::App& app);
// The stored name, or a fresh default name (not stored) when none is stored.
std::string ReadPlayerName(engine::App& app);

}  // namespace data::keys
