/*
 * Fetches the remote configuration on Awake and, when the fetch completes, compares its "version"
 * string with the application's own to switch PopUp on or off. Both strings go through
 * ParseVersion before CompareVersions, so a malformed one ends the check with a warning and leaves
 * PopUp as it was. The subscription number taken in Awake is handed back in OnDestroy.
 */
#include "ads/config_setting.h"

#include <charconv>

#include "platform/engine/app.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"

namespace ads {

remoteconfig::UserAttributes ConfigSetting::UserAttributes;
remoteconfig::AppAttributes ConfigSetting::AppAttributes;

std::optional<std::vector<int>> ParseVersion(std::string_view text) {
  std::vector<int> parts;
  size_t at = 0;
  for (;;) {
    const size_t dot = text.find('.', at);
    const std::string_view part = text.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    int value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // from_chars stops at the first character it cannot use, so `end` must reach the end of the
    // part: "1.2b" fails on "2b". It accepts a leading minus, hence the sign test. The empty test
    // comes first, so part[0] is not read from an empty part.
    if (part.empty() || ec != std::errc() || end != part.data() + part.size() || part[0] == '-' ||
        part[0] == '+')
      return std::nullopt;
    parts.push_back(value);
    if (parts.size() > 4) return std::nullopt;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  if (parts.size() < 2) return std::nullopt;
  return parts;
}

int CompareVersions(const std::vector<int>& a, const std::vector<int>& b) {
  for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    // For 1.2 against 1.2.0 the first two components match, then `a` has run out and ranks lower:
    // -1.
    if (i >= a.size()) return -1;
    if (i >= b.size()) return 1;
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return 0;
}

namespace {

// A value from the service as a log line may show it: short, one line, control bytes as '?'.
std::string ForLog(const std::string& value) {
  std::string out = value.substr(0, 40);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < ' ' || c == 127) c = '?';
  return value.size() > 40 ? out + "..." : out;
}

}  // namespace

void ConfigSetting::Awake() {
  remoteconfig::ConfigManager& config = remoteconfig::ConfigManager::Of(app());
  config.SetEnvironmentID(EnvironmentID);
  const engine::Ref<ConfigSetting> self(this);
  // Subscribed before the fetch starts, so a completion during FetchConfigs is heard too. The
  // handler tests its Ref before using the component.
  subscription_ = config.SubscribeFetchCompleted([self](const remoteconfig::ConfigResponse& r) {
    if (self) self->VersionCodeValue(r);
  });
  config.FetchConfigs(UserAttributes, AppAttributes);
}

void ConfigSetting::OnDestroy() {
  remoteconfig::ConfigManager::Of(app()).UnsubscribeFetchCompleted(subscription_);
}

void ConfigSetting::VersionCodeValue(const remoteconfig::ConfigResponse&) {
  // Without the key, 0.0.0 is not newer than an installed 1.0, so the prompt stays hidden.
  versionCode = remoteconfig::ConfigManager::Of(app()).GetString("version", "0.0.0");
  const auto remote = ParseVersion(versionCode);
  const auto installed = ParseVersion(app().GetApplication().version);
  if (!remote || !installed) {
    engine::LogWarning("version check: \"{}\" or \"{}\" is not a version number",
                       ForLog(versionCode), ForLog(app().GetApplication().version));
    return;
  }
  if (CompareVersions(*remote, *installed) > 0) {
    engine::SetActive(PopUp, true);
    engine::LogError("Upgrade Game ");
  } else {
    engine::SetActive(PopUp, false);
    engine::LogInfo("EveryThing Is Cool No need To upgrade Game");
  }
}

void ConfigSetting::UpdateGame() {
  app().GetApplication().OpenURL(kStorePage + app().GetApplication().identifier);
}

}  // namespace ads
