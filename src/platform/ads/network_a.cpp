/*
 * Turns the answers of FetchCreative into network A's events and puts adverts on screen through
 * ShowBanner and ShowFullScreen. Banners and interstitials are shared objects whose callbacks hold
 * weak pointers, so an answer arriving after the object has gone is dropped; the rewarded-video
 * object lives in the App's state and its callbacks use `this`. A banner appears as soon as its
 * load succeeds, while the other two keep the creative until Show.
 */
#include "platform/ads/network_a.h"

#include "platform/ads/ad_screen.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"

namespace adnet::a {

namespace {

struct State {
  bool initialized = false;
  std::string appId;
};

}  // namespace

void MobileAds::Initialize(engine::App& app, const std::string& appId) {
  State& s = app.State<State>();
  s.initialized = true;
  s.appId = appId;
}

bool MobileAds::Initialized(engine::App& app) {
  return app.State<State>().initialized;
}

// --- banner ----------------------------------------------------------------------------------

std::shared_ptr<BannerView> BannerView::Create(engine::App& app, const std::string& unitId, AdSize,
                                               AdPosition) {
  return std::shared_ptr<BannerView>(new BannerView(app, unitId));
}

BannerView::~BannerView() {
  Destroy();
}

void BannerView::LoadAd(const AdRequest&) {
  std::weak_ptr<BannerView> weak = weak_from_this();
  FetchCreative(app_, "A", "banner", unit_, Consent::None,
                [weak](std::optional<Creative> c, const std::string& why) {
                  // The lock holds the view for the whole callback, so a handler that drops the
                  // last outside reference cannot destroy it halfway through.
                  auto self = weak.lock();
                  if (!self || self->destroyed_) return;
                  if (!c) return self->OnAdFailedToLoad.Invoke({why});
                  engine::App* app = &self->app_;
                  const std::string click = c->click;
                  // A tap after the view has gone does nothing; otherwise OnAdOpening fires before
                  // the address opens and OnAdLeavingApplication after it.
                  ShowBanner(*app, *c, [weak, app, click] {
                    auto me = weak.lock();
                    if (!me) return;
                    me->OnAdOpening.Invoke();
                    app->GetApplication().OpenURL(click);
                    me->OnAdLeavingApplication.Invoke();
                  });
                  self->OnAdLoaded.Invoke();
                });
}

void BannerView::Destroy() {
  // Makes the destructor's call a no-op after an explicit Destroy. RemoveBanner is given the App
  // and not the view, so a repeat could not be limited to this view's banner.
  if (destroyed_) return;
  destroyed_ = true;
  RemoveBanner(app_);
}

// --- interstitial ----------------------------------------------------------------------------

std::shared_ptr<InterstitialAd> InterstitialAd::Create(engine::App& app, const std::string& unitId) {
  return std::shared_ptr<InterstitialAd>(new InterstitialAd(app, unitId));
}

void InterstitialAd::LoadAd(const AdRequest&) {
  std::weak_ptr<InterstitialAd> weak = weak_from_this();
  FetchCreative(app_, "A", "interstitial", unit_, Consent::None,
                [weak](std::optional<Creative> c, const std::string& why) {
                  auto self = weak.lock();
                  if (!self || self->destroyed_) return;
                  if (!c) return self->OnAdFailedToLoad.Invoke({why});
                  // Stored before the event, so a handler may call Show at once. A failed load
                  // leaves an earlier creative in place.
                  self->creative_ = std::move(c);
                  self->OnAdLoaded.Invoke();
                });
}

bool InterstitialAd::Show() {
  if (!IsLoaded()) return false;
  std::weak_ptr<InterstitialAd> weak = weak_from_this();
  engine::App* app = &app_;
  const std::string click = creative_->click;
  ScreenCallbacks cb;
  cb.closed = [weak](ScreenEnd) {
    if (auto self = weak.lock()) self->OnAdClosed.Invoke();
  };
  // The address opens even when the advert object has gone; only the event depends on it.
  cb.clicked = [weak, app, click] {
    app->GetApplication().OpenURL(click);
    if (auto self = weak.lock()) self->OnAdLeavingApplication.Invoke();
  };
  // The creative is cleared only once the screen accepts it, so a refused Show leaves it loaded
  // for another try.
  if (!ShowFullScreen(app_, *creative_, ScreenKind::Interstitial, std::move(cb))) return false;
  creative_.reset();  // an interstitial plays once
  OnAdOpening.Invoke();
  return true;
}

void InterstitialAd::Destroy() {
  destroyed_ = true;
  creative_.reset();
}

// --- rewarded video --------------------------------------------------------------------------

RewardBasedVideoAd& RewardBasedVideoAd::Instance(engine::App& app) {
  return app.State<RewardBasedVideoAd>();
}

void RewardBasedVideoAd::LoadAd(const AdRequest&, const std::string& unitId) {
  // Ignored without any event while a load is running or a video is waiting to be shown.
  if (loading_ || creative_) return;
  loading_ = true;
  // The object lives as long as its App, and answers only arrive in that App's frames.
  FetchCreative(app_, "A", "rewarded", unitId, Consent::None,
                [this](std::optional<Creative> c, const std::string& why) {
                  // Cleared before the events, so a failure handler can call LoadAd again and not
                  // be turned away by the guard above.
                  loading_ = false;
                  if (!c) return OnAdFailedToLoad.Invoke({why});
                  creative_ = std::move(c);
                  OnAdLoaded.Invoke();
                });
}

bool RewardBasedVideoAd::Show() {
  if (!creative_) return false;
  const std::string click = creative_->click;
  ScreenCallbacks cb;
  cb.watched = [this] { OnAdRewarded.Invoke(Reward{"coins", 1}); };
  cb.closed = [this](ScreenEnd) { OnAdClosed.Invoke(); };
  cb.clicked = [this, click] {
    app_.GetApplication().OpenURL(click);
    OnAdLeavingApplication.Invoke();
  };
  if (!ShowFullScreen(app_, *creative_, ScreenKind::Rewarded, std::move(cb))) return false;
  // Emptied before the events, so a handler of OnAdOpening or OnAdStarted can already load the
  // next video.
  creative_.reset();
  OnAdOpening.Invoke();
  OnAdStarted.Invoke();
  return true;
}

}  // namespace adnet::a
