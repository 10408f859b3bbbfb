#pragma once
// Recording stand-in for the advert manager: it records the requests the menus, the lobby and
// the match make (interstitials, rewarded videos) and shows nothing. The advert issue replaces
// this file with the real manager behind the same calls.
#include <string>
#include <utility>
#include <vector>

#include "common/seams.h"
#include "platform/engine/component.h"

namespace ads {

class AdsManager : public engine::Component, public common::Adverts {
 public:
  // An interstitial advert.
  void ShowAdds() override;
  // A rewarded video of `type` paying `amount` when watched to its end.
  void ShowRewardedAd(const std::string& type, int amount) override;
  // The stand-in always has a video ready unless a test says otherwise.
  bool IsRewardedAd() override { return rewardedReady; }
  bool rewardedReady = true;

  // What was asked, oldest first.
  int interstitialRequests() const { return interstitial_requests_; }
  const std::vector<std::pair<std::string, int>>& rewardedRequests() const { return rewarded_; }

  void Awake() override;

 private:
  int interstitial_requests_ = 0;
  std::vector<std::pair<std::string, int>> rewarded_;
};

}  // namespace ads
