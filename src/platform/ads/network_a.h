#pragma once
// Advert network A: adverts addressed by unit identifiers; a banner, interstitials and one
// rewarded-video object shared by the whole App. Loads go to the studio service on the
// fetcher's worker; every event fires on the main thread. Network A takes no consent input,
// so its requests say "none".
#include <memory>
#include <optional>
#include <string>

#include "platform/ads/creative.h"
#include "platform/engine/event.h"

namespace engine {
class App;
}

namespace adnet::a {

struct AdRequest {};  // no keywords, no test devices, no extras

struct AdFailedToLoadEventArgs {
  std::string Message;
};
struct Reward {
  std::string Type;
  double Amount = 0;
};

enum class AdSize { SmartBanner };
enum class AdPosition { Bottom };

class MobileAds {
 public:
  static void Initialize(engine::App& app, const std::string& appId);
  static bool Initialized(engine::App& app);
};

class BannerView : public std::enable_shared_from_this<BannerView> {
 public:
  static std::shared_ptr<BannerView> Create(engine::App& app, const std::string& unitId, AdSize size,
                                            AdPosition position);
  ~BannerView();
  engine::Event<> OnAdLoaded;
  engine::Event<const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
  engine::Event<> OnAdOpening;
  engine::Event<> OnAdClosed;
  engine::Event<> OnAdLeavingApplication;
  // Shows itself once loaded.
  void LoadAd(const AdRequest& request);
  void Destroy();

 private:
  BannerView(engine::App& app, std::string unit) : app_(app), unit_(std::move(unit)) {}
  engine::App& app_;
  std::string unit_;
  bool destroyed_ = false;
};

class InterstitialAd : public std::enable_shared_from_this<InterstitialAd> {
 public:
  static std::shared_ptr<InterstitialAd> Create(engine::App& app, const std::string& unitId);
  engine::Event<> OnAdLoaded;
  engine::Event<const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
  engine::Event<> OnAdOpening;
  engine::Event<> OnAdClosed;
  engine::Event<> OnAdLeavingApplication;
  void LoadAd(const AdRequest& request);
  bool IsLoaded() const { return creative_.has_value() && !destroyed_; }
  // Shows the loaded advert once; false when none is loaded or another advert is on screen.
  bool Show();
  void Destroy();

 private:
  InterstitialAd(engine::App& app, std::string unit) : app_(app), unit_(std::move(unit)) {}
  engine::App& app_;
  std::string unit_;
  std::optional<Creative> creative_;
  bool destroyed_ = false;
};

class RewardBasedVideoAd {
 public:
  // The App's one rewarded-video object.
  static RewardBasedVideoAd& Instance(engine::App& app);
  explicit RewardBasedVideoAd(engine::App& app) : app_(app) {}
  engine::Event<> OnAdLoaded;
  engine::Event<const AdFailedToLoadEventArgs&> OnAdFailedToLoad;
  engine::Event<> OnAdOpening;
  engine::Event<> OnAdStarted;
  engine::Event<const Reward&> OnAdRewarded;
  engine::Event<> OnAdClosed;
  engine::Event<> OnAdLeavingApplication;
  void LoadAd(const AdRequest& request, const std::string& unitId);
  bool IsLoaded() const { return creative_.has_value(); }
  // Plays the loaded video once; it is then gone until the next LoadAd.
  bool Show();

 private:
  engine::App& app_;
  std::optional<Creative> creative_;
  bool loading_ = false;
};

}  // namespace adnet::a
