/*
 * Counts interstitial requests and appends rewarded ones in call order, logging each. Awake has to
 * run first, as it registers the object under common::Adverts.
 */
#include "ads/ads_manager.h"

#include "platform/engine/log.h"

namespace ads {

void AdsManager::Awake() {
  common::Provide<common::Adverts>(*this);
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
