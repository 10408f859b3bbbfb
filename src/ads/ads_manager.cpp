#include "ads/ads_manager.h"

#include "match/match_statics.h"

#include "platform/engine/app.h"
#include "platform/engine/log.h"

namespace ads {
namespace {
struct AdsStatics {
  engine::Ref<AdsManager> instance;
};
}  // namespace

AdsManager* AdsManager::Instance() {
  engine::App* app = engine::App::CurrentOrNull();
  return app ? app->State<AdsStatics>().instance.Get() : nullptr;
}

void AdsManager::Awake() {
  app().State<AdsStatics>().instance = this;
  // The match asks for its interstitials through this hook (it cannot see the advert manager).
  match::Adverts().ShowAdds = [] {
    if (AdsManager* ads = Instance()) ads->ShowAdds();
  };
}

void AdsManager::ShowAdds() {
  ++interstitial_requests_;
  engine::LogInfo("advert stand-in: interstitial requested");
}

void AdsManager::ShowRewardedAd(const std::string& type, int amount) {
  rewarded_.emplace_back(type, amount);
  engine::LogInfo("advert stand-in: rewarded video '{}' for {} requested", type, amount);
}

}  // namespace ads
