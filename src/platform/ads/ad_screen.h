#pragma once
// How adverts appear in the App's UI model: a banner along the bottom of the screen and a
// full-screen advert over everything. Countdowns run on the App's unscaled clock, so a paused
// game does not hold them. Headless Apps run the same objects without drawing them.
#include <functional>

#include "platform/ads/creative.h"

namespace engine {
class App;
}

namespace adnet {

enum class ScreenKind {
  Interstitial,  // "Close" appears after the creative's seconds
  Rewarded,      // "Skip" at once; the countdown reaching 0 is watching it to its end
};
enum class ScreenEnd { Watched, Skipped };

struct ScreenCallbacks {
  std::function<void()> watched;               // rewarded: the countdown reached 0
  std::function<void(ScreenEnd)> closed;       // the player closed it
  std::function<void()> clicked;               // the picture was tapped
};

// Names of the objects, for tests and bots.
inline constexpr const char* kScreenObject = "AdvertScreen";
inline constexpr const char* kScreenClose = "CloseAdvert";
inline constexpr const char* kScreenCountdown = "AdvertCountdown";
inline constexpr const char* kScreenPicture = "AdvertPicture";
inline constexpr const char* kBannerObject = "AdvertBanner";

// False (and nothing shown) while another full-screen advert is up.
bool ShowFullScreen(engine::App& app, const Creative& creative, ScreenKind kind,
                    ScreenCallbacks callbacks);
bool FullScreenShowing(engine::App& app);

// Replaces any banner; `clicked` runs when it is tapped.
void ShowBanner(engine::App& app, const Creative& creative, std::function<void()> clicked);
void RemoveBanner(engine::App& app);
bool BannerShowing(engine::App& app);

}  // namespace adnet
