#include "ads/ads_manager.h"

#include <fmt/format.h>

#include "data/constants.h"
#include "data/stored_keys.h"
#include "platform/ads/network_c.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace ads {

namespace {

struct AdsStatics {
  engine::Ref<AdsManager> instance;
  std::string rewardType;
  int reward = 0;
};

AdsStatics& Statics() {
  return engine::App::Current().State<AdsStatics>();
}

}  // namespace

std::string& AdsManager::rewardType() {
  return Statics().rewardType;
}

int& AdsManager::reward() {
  return Statics().reward;
}

AdsManager* AdsManager::Instance() {
  engine::App* app = engine::App::CurrentOrNull();
  if (!app) return nullptr;
  AdsStatics& s = app->State<AdsStatics>();
  if (!s.instance) {
    const auto found = app->Objects().FindObjectsOfType<AdsManager>();
    if (!found.empty()) s.instance = found.front();
  }
  return s.instance.Get();
}

void AdsManager::Awake() {
  AdsStatics& s = app().State<AdsStatics>();
  if (!s.instance) s.instance = this;
  common::Provide<common::Adverts>(*this);
  if (app().Settings().HasKey(data::keys::isConsentYes)) {
    engine::SetActive(adsConcentPopup, false);
    StartCoroutine(LoadNextScene(timeToLoadNextScene));
  } else {
    engine::SetActive(adsConcentPopup, true);
  }
  engine::LogInfo("AdsManager: desktop advert platform (studio service)");
  app().Objects().DontDestroyOnLoad(&gameObject());
  app().SetTimeScale(1);
}

void AdsManager::Start() {
  engine::App& a = app();
  adnet::a::MobileAds::Initialize(a, AppID);
  adnet::b::Advertisement::Initialize(a, GameID, false);
  adnet::c::Cache::setAutoCacheAds(a, true);

  rewardBasedVideo = &adnet::a::RewardBasedVideoAd::Instance(a);
  adnet::a::RewardBasedVideoAd& v = *rewardBasedVideo;
  v.OnAdLoaded.AddListener(*this, [this] { HandleRewardBasedVideoLoaded(); });
  v.OnAdFailedToLoad.AddListener(*this, [this](const auto& e) { HandleRewardBasedVideoFailedToLoad(e); });
  v.OnAdOpening.AddListener(*this, [this] { HandleRewardBasedVideoOpened(); });
  v.OnAdStarted.AddListener(*this, [this] { HandleRewardBasedVideoStarted(); });
  v.OnAdRewarded.AddListener(*this, [this](const auto& r) { HandleRewardBasedVideoRewarded(r); });
  v.OnAdClosed.AddListener(*this, [this] { HandleRewardBasedVideoClosed(); });
  v.OnAdLeavingApplication.AddListener(*this, [this] { HandleRewardBasedVideoLeftApplication(); });

  RequestBanner();
  RequestInterstitial();
  HandConsentOver();
  rewardBasedVideo->LoadAd(adnet::a::AdRequest{}, RewardedVideoID);
  LogEvent("Start");
}

void AdsManager::RequestBanner() {
  if (bannerView) bannerView->Destroy();
  bannerView = adnet::a::BannerView::Create(app(), BannerID, adnet::a::AdSize::SmartBanner,
                                            adnet::a::AdPosition::Bottom);
  adnet::a::BannerView& b = *bannerView;
  b.OnAdLoaded.AddListener(*this, [this] { HandleAdLoaded(); });
  b.OnAdFailedToLoad.AddListener(*this, [this](const auto& e) { HandleAdFailedToLoad(e); });
  b.OnAdOpening.AddListener(*this, [this] { HandleAdOpened(); });
  b.OnAdClosed.AddListener(*this, [this] { HandleAdClosed(); });
  b.OnAdLeavingApplication.AddListener(*this, [this] { HandleAdLeftApplication(); });
  b.LoadAd(adnet::a::AdRequest{});
}

void AdsManager::RequestInterstitial() {
  if (interstitial) interstitial->Destroy();
  interstitial = adnet::a::InterstitialAd::Create(app(), InterstitialID);
  adnet::a::InterstitialAd& i = *interstitial;
  i.OnAdLoaded.AddListener(*this, [this] { HandleInterstitialLoaded(); });
  i.OnAdFailedToLoad.AddListener(*this, [this](const auto& e) { HandleInterstitialFailedToLoad(e); });
  i.OnAdOpening.AddListener(*this, [this] { HandleInterstitialOpened(); });
  i.OnAdClosed.AddListener(*this, [this] { HandleInterstitialClosed(); });
  i.OnAdLeavingApplication.AddListener(*this, [this] { HandleInterstitialLeftApplication(); });
  i.LoadAd(adnet::a::AdRequest{});
}

void AdsManager::HandConsentOver() {
  const bool yes = app().Settings().GetInt(data::keys::isConsentYes, 0) == 1;
  adnet::b::MetaData gdpr("gdpr");
  gdpr.Set("consent", yes ? "true" : "false");
  adnet::b::Advertisement::SetMetaData(app(), gdpr);
  adnet::c::Cache::setPersonalDataUseConsent(app(), yes);
}

void AdsManager::AcceptConsent() {
  app().Settings().SetInt(data::keys::isConsentYes, 1);
  app().Settings().Save();
  gameObject().SetActive(true);
  StartCoroutine(LoadNextScene(1));
  HandConsentOver();
}

void AdsManager::RejectConsent() {
  app().Settings().SetInt(data::keys::isConsentYes, 0);
  app().Settings().Save();
  gameObject().SetActive(true);
  StartCoroutine(LoadNextScene(1));
  HandConsentOver();
}

engine::Routine AdsManager::LoadNextScene(float seconds) {
  co_await engine::Seconds(seconds);
  if (!nextSceneName.empty()) app().Scenes().LoadScene(nextSceneName);
}

void AdsManager::ShowAdds() {
  ++interstitialRequests_;
  engine::App& a = app();
  if (a.Settings().GetInt(data::keys::IsFirstTime, 0) == 1) return;
  if (adnet::b::Advertisement::IsReady(a)) {
    adnet::b::Advertisement::Show(a);
    ++advertsShown_;
  } else if (interstitial && interstitial->IsLoaded()) {
    if (interstitial->Show()) ++advertsShown_;
    RequestInterstitial();
  } else if (adnet::c::Cache::hasInterstitial(a, adnet::c::kLocationDefault)) {
    adnet::c::Cache::showInterstitial(a, adnet::c::kLocationDefault);
    ++advertsShown_;
    adnet::c::Cache::cacheInterstitial(a, adnet::c::kLocationDefault);
  } else {
    RequestInterstitial();
    adnet::c::Cache::cacheInterstitial(a, adnet::c::kLocationDefault);
    engine::LogInfo("Interstitial is not ready yet.");
    LogEvent("Interstitial");
  }
}

bool AdsManager::ShowRewardedAd(const std::string& _rewardType, int _reward) {
  rewardType() = _rewardType;
  reward() = _reward;
  engine::App& a = app();
  if (adnet::b::Advertisement::IsReady(a, "rewardedVideo")) {
    adnet::b::ShowOptions options;
    const engine::Ref<AdsManager> self(this);
    options.resultCallback = [self](adnet::b::ShowResult r) {
      if (self) self->HandleShowResult(r);
    };
    adnet::b::Advertisement::Show(a, "rewardedVideo", std::move(options));
    ++advertsShown_;
    return true;
  }
  if (!rewardBasedVideo || !rewardBasedVideo->IsLoaded()) {
    adnet::a::RewardBasedVideoAd::Instance(a).LoadAd(adnet::a::AdRequest{}, RewardedVideoID);
    if (auto* popup = common::Provided<common::MessagePopup>(a))
      popup->showMessagePopUp("OOPS", "ads not available!" + std::string(16, ' ') + "Try again later ");
    engine::LogInfo("rewarded Ad not available");
    return false;
  }
  if (rewardBasedVideo->Show()) ++advertsShown_;
  return true;
}

bool AdsManager::IsRewardedAd() {
  engine::App& a = app();
  if (adnet::b::Advertisement::IsReady(a, "rewardedVideo") ||
      (rewardBasedVideo && rewardBasedVideo->IsLoaded()))
    return true;
  engine::LogInfo("No RewardedVideo Available");
  return false;
}

void AdsManager::HideBanner() {
  if (bannerView) bannerView->Destroy();
  bannerView.reset();
}

void AdsManager::LogEvent(const std::string&) {
  engine::LogDebug("AdsManager: event logged");
}

void AdsManager::HandleShowResult(adnet::b::ShowResult result) {
  switch (result) {
    case adnet::b::ShowResult::Finished:
      data::Constants::RewardedAd(rewardType(), reward());
      ++rewardsPaid_;
      engine::LogInfo("The ad was successfully shown.");
      break;
    case adnet::b::ShowResult::Skipped:
      engine::LogInfo("The ad was skipped before reaching the end.");
      break;
    case adnet::b::ShowResult::Failed:
      engine::LogError("The ad failed to be shown.");
      break;
  }
}

// --- network A's handlers: log lines, and the reward ------------------------------------------

void AdsManager::HandleAdLoaded() { engine::LogInfo("HandleAdLoaded event received"); }
void AdsManager::HandleAdFailedToLoad(const adnet::a::AdFailedToLoadEventArgs& args) {
  engine::LogInfo("HandleFailedToReceiveAd event received with message: {}", args.Message);
}
void AdsManager::HandleAdOpened() { engine::LogInfo("HandleAdOpened event received"); }
void AdsManager::HandleAdClosed() { engine::LogInfo("HandleAdClosed event received"); }
void AdsManager::HandleAdLeftApplication() { engine::LogInfo("HandleAdLeftApplication event received"); }
void AdsManager::HandleInterstitialLoaded() { engine::LogInfo("HandleInterstitialLoaded event received"); }
void AdsManager::HandleInterstitialFailedToLoad(const adnet::a::AdFailedToLoadEventArgs& args) {
  engine::LogInfo("HandleInterstitialFailedToLoad event received with message: {}", args.Message);
}
void AdsManager::HandleInterstitialOpened() { engine::LogInfo("HandleInterstitialOpened event received"); }
void AdsManager::HandleInterstitialClosed() { engine::LogInfo("HandleInterstitialClosed event received"); }
void AdsManager::HandleInterstitialLeftApplication() {
  engine::LogInfo("HandleInterstitialLeftApplication event received");
}
void AdsManager::HandleRewardBasedVideoLoaded() {
  engine::LogInfo("HandleRewardBasedVideoLoaded event received");
}
void AdsManager::HandleRewardBasedVideoFailedToLoad(const adnet::a::AdFailedToLoadEventArgs& args) {
  engine::LogInfo("HandleRewardBasedVideoFailedToLoad event received with message: {}", args.Message);
}
void AdsManager::HandleRewardBasedVideoOpened() {
  engine::LogInfo("HandleRewardBasedVideoOpened event received");
}
void AdsManager::HandleRewardBasedVideoStarted() {
  engine::LogInfo("HandleRewardBasedVideoStarted event received");
}
void AdsManager::HandleRewardBasedVideoClosed() {
  engine::LogInfo("HandleRewardBasedVideoClosed event received");
}
void AdsManager::HandleRewardBasedVideoRewarded(const adnet::a::Reward& args) {
  data::Constants::RewardedAd(rewardType(), reward());
  ++rewardsPaid_;
  engine::LogInfo("HandleRewardBasedVideoRewarded event received for {} {}", args.Amount, args.Type);
}
void AdsManager::HandleRewardBasedVideoLeftApplication() {
  engine::LogInfo("HandleRewardBasedVideoLeftApplication event received");
}

}  // namespace ads
