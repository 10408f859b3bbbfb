#pragma once
// The advert seam as offline scenes see it, without the studio service: interstitials counted,
// rewarded requests kept in order, a rewarded video ready unless a test says otherwise. The
// reward itself is never paid; tests call the reward's effect when they need it.
#include <string>
#include <utility>
#include <vector>

#include "common/seams.h"
#include "platform/engine/component.h"

namespace test_support {

struct TestAdverts : engine::Component, common::Adverts {
  bool rewardedReady = true;
  void ShowAdds() override { ++interstitials_; }
  bool ShowRewardedAd(const std::string& type, int amount) override {
    if (!rewardedReady) return false;
    rewarded_.emplace_back(type, amount);
    return true;
  }
  bool IsRewardedAd() override { return rewardedReady; }
  void Awake() override { common::Provide<common::Adverts>(*this); }

  int interstitialRequests() const { return interstitials_; }
  const std::vector<std::pair<std::string, int>>& rewardedRequests() const { return rewarded_; }

 private:
  int interstitials_ = 0;
  std::vector<std::pair<std::string, int>> rewarded_;
};

}  // namespace test_support
