/*
 * Caches interstitials in one ReadySlot per location and loads them from a frame hook that the
 * first call to any Cache method installs. Automatic caching ticks every known location each
 * frame; without it, a location is ticked only after cacheInterstitial asks for it.
 */
#include "platform/ads/network_c.h"

#include <map>

#include "platform/ads/ad_screen.h"
#include "platform/ads/ready_slot.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"

namespace adnet::c {

namespace {

struct State {
  bool hooked = false;
  bool autoCache = false;
  Consent consent = Consent::None;
  std::map<std::string, ReadySlot> slots;
  std::map<std::string, bool> wanted;  // locations asked for explicitly, waiting for a load

  ReadySlot& Slot(const std::string& location) {
    return slots.try_emplace(location, "C", "interstitial", location).first->second;
  }
};

State& Of(engine::App& app) {
  State& s = app.State<State>();
  if (!s.hooked) {
    s.hooked = true;
    app.AddFrameHook(engine::FramePhase::Input, [](engine::App& a, double) {
      State& st = a.State<State>();
      for (auto& [location, slot] : st.slots) {
        // One explicit request buys one Tick, since the flag is cleared before it. With automatic
        // caching off, a failed load is therefore not retried until someone asks again.
        if (!st.autoCache && !st.wanted[location]) continue;
        st.wanted[location] = false;
        slot.Tick(a, st.consent);
      }
    });
  }
  return s;
}

}  // namespace

void Cache::setAutoCacheAds(engine::App& app, bool autoCache) {
  State& s = Of(app);
  s.autoCache = autoCache;
  // The map starts empty and the hook visits only existing slots, so the default location needs
  // one before anything can load.
  if (autoCache) s.Slot(kLocationDefault);
}

void Cache::setPersonalDataUseConsent(engine::App& app, bool consent) {
  Of(app).consent = consent ? Consent::Yes : Consent::No;
}

bool Cache::hasInterstitial(engine::App& app, const std::string& location) {
  State& s = Of(app);
  auto it = s.slots.find(location);
  return it != s.slots.end() && it->second.Ready() && !FullScreenShowing(app);
}

void Cache::showInterstitial(engine::App& app, const std::string& location) {
  if (!hasInterstitial(app, location)) return;
  std::optional<Creative> c = Of(app).slots.at(location).Take();
  engine::App* owner = &app;
  const std::string click = c->click;
  ScreenCallbacks cb;
  cb.clicked = [owner, click] { owner->GetApplication().OpenURL(click); };
  ShowFullScreen(app, *c, ScreenKind::Interstitial, std::move(cb));
}

void Cache::cacheInterstitial(engine::App& app, const std::string& location) {
  State& s = Of(app);
  // Without Want a retry pause could swallow the request: after a failure at 100 s the slot waits
  // until 110 s, and a Tick at 103 s would return early with the flag already spent.
  s.Slot(location).Want();
  s.wanted[location] = true;
}

}  // namespace adnet::c
