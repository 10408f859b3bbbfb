#pragma once
// Advert network C: interstitials cached by location, cached automatically once asked to; its
// personal-data-use consent flag goes with every request.
#include <string>

namespace engine {
class App;
}

namespace adnet::c {

inline constexpr const char* kLocationDefault = "Default";

class Cache {
 public:
  static void setAutoCacheAds(engine::App& app, bool autoCache);
  static void setPersonalDataUseConsent(engine::App& app, bool consent);
  static bool hasInterstitial(engine::App& app, const std::string& location);
  static void showInterstitial(engine::App& app, const std::string& location);
  static void cacheInterstitial(engine::App& app, const std::string& location);
};

}  // namespace adnet::c
