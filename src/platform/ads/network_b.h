#pragma once
// Advert network B: placements, each with a ready test, shown with a result callback; the
// default placement ("") holds whatever advert is ready, "rewardedVideo" a rewarded video. It
// keeps its adverts loaded by itself once initialised. Consent arrives as metadata "gdpr"
// with "consent" "true" or "false" and goes with every later request.
#include <functional>
#include <map>
#include <string>

namespace engine {
class App;
}

namespace adnet::b {

enum class ShowResult { Failed, Skipped, Finished };

struct ShowOptions {
  std::function<void(ShowResult)> resultCallback;
};

class MetaData {
 public:
  explicit MetaData(std::string category) : category_(std::move(category)) {}
  void Set(const std::string& key, const std::string& value) { values_[key] = value; }
  const std::string& category() const { return category_; }
  const std::map<std::string, std::string>& values() const { return values_; }

 private:
  std::string category_;
  std::map<std::string, std::string> values_;
};

class Advertisement {
 public:
  static void Initialize(engine::App& app, const std::string& gameId, bool testMode);
  static bool isInitialized(engine::App& app);
  static void SetMetaData(engine::App& app, const MetaData& metaData);
  // The default placement when `placementId` is empty.
  static bool IsReady(engine::App& app, const std::string& placementId = "");
  static void Show(engine::App& app, const std::string& placementId = "", ShowOptions options = {});
};

}  // namespace adnet::b
