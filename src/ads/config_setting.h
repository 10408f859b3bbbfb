#pragma once
// The remote version check: once per start of its scene, asks the remote configuration for the
// newest published version and shows the update prompt when it is newer than the installed one.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/remoteconfig/config_manager.h"

namespace ads {

// Two to four non-negative integers separated by dots (major, minor, build, revision);
// nullopt for anything else (signs, spaces, empty parts, numbers past 2^31 - 1).
std::optional<std::vector<int>> ParseVersion(std::string_view text);
// <0, 0 or >0; component by component, a missing component lower than any present one.
int CompareVersions(const std::vector<int>& a, const std::vector<int>& b);

class ConfigSetting : public engine::Component {
 public:
  // The application's page in the store, before its identifier.
  static constexpr const char* kStorePage = "https://store.example/app/";

  std::string versionCode;
  std::string EnvironmentID = "production";
  engine::Ref<engine::GameObject> PopUp;

  static remoteconfig::UserAttributes UserAttributes;
  static remoteconfig::AppAttributes AppAttributes;

  void UpdateGame();
  void VersionCodeValue(const remoteconfig::ConfigResponse& response);

  void Awake() override;
  void OnDestroy() override;

 private:
  int subscription_ = 0;
};

}  // namespace ads
