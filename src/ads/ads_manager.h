#pragma once
// The one object that talks to the advert networks: asks once for advert consent, loads the
// next scene, keeps a banner up, shows interstitials from the first network that has one and
// plays rewarded videos, paying through Constants::RewardedAd when one was watched to its end.
// It lives in the first scene and survives every scene change.
#include <memory>
#include <string>

#include "common/seams.h"
#include "platform/ads/network_a.h"
#include "platform/ads/network_b.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"

namespace ads {

class AdsManager : public engine::Component, public common::Adverts {
 public:
  // Network A: the build's application identifier and the unit identifiers (scene configuration).
  std::string AppID = "studio-prophunt-desktop";
  std::string BannerID = "prophunt-banner";
  std::string InterstitialID = "prophunt-interstitial";
  std::string RewardedVideoID = "prophunt-rewarded";
  // Network B's game identifier.
  std::string GameID = "prophunt-desktop";

  std::shared_ptr<adnet::a::BannerView> bannerView;
  std::shared_ptr<adnet::a::InterstitialAd> interstitial;
  adnet::a::RewardBasedVideoAd* rewardBasedVideo = nullptr;

  engine::Ref<engine::GameObject> adsConcentPopup;
  // Empty: the first scene's work is done (a device set up straight into the menu).
  std::string nextSceneName = "LoadNextScene";
  float timeToLoadNextScene = 3;

  // The reward of the most recent rewarded-video request (per App).
  static std::string& rewardType();
  static int& reward();
  // The App's manager: the cached one, else the first found among the loaded objects; null
  // when there is none.
  static AdsManager* Instance();

  void ShowAdds() override;
  bool ShowRewardedAd(const std::string& _rewardType, int _reward) override;
  bool IsRewardedAd() override;
  void AcceptConsent();
  void RejectConsent();
  void RequestInterstitial();
  void HideBanner();
  void LogEvent(const std::string& Information);

  void HandleAdLoaded();
  void HandleAdFailedToLoad(const adnet::a::AdFailedToLoadEventArgs& args);
  void HandleAdOpened();
  void HandleAdClosed();
  void HandleAdLeftApplication();
  void HandleInterstitialLoaded();
  void HandleInterstitialFailedToLoad(const adnet::a::AdFailedToLoadEventArgs& args);
  void HandleInterstitialOpened();
  void HandleInterstitialClosed();
  void HandleInterstitialLeftApplication();
  void HandleRewardBasedVideoLoaded();
  void HandleRewardBasedVideoFailedToLoad(const adnet::a::AdFailedToLoadEventArgs& args);
  void HandleRewardBasedVideoOpened();
  void HandleRewardBasedVideoStarted();
  void HandleRewardBasedVideoClosed();
  void HandleRewardBasedVideoRewarded(const adnet::a::Reward& args);
  void HandleRewardBasedVideoLeftApplication();
  void HandleShowResult(adnet::b::ShowResult result);

  // What happened, for the simulator's story and tests.
  int interstitialRequests() const { return interstitialRequests_; }
  int advertsShown() const { return advertsShown_; }
  int rewardsPaid() const { return rewardsPaid_; }

  void Awake() override;
  void Start() override;

 private:
  void HandConsentOver();
  void RequestBanner();
  engine::Routine LoadNextScene(float seconds);

  int interstitialRequests_ = 0;
  int advertsShown_ = 0;
  int rewardsPaid_ = 0;
};

}  // namespace ads
