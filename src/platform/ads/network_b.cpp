/*
 * Keeps one ReadySlot per placement filled from a frame hook and reports each showing through a
 * ShowResult callback. Initialize names the slots' units and installs the hook; from then on every
 * Input phase ticks the slots with the consent held at that moment. Show takes the advert out of
 * its slot, and the hook fills the gap in a later frame.
 */
#include "platform/ads/network_b.h"

#include <map>
#include <memory>

#include "platform/ads/ad_screen.h"
#include "platform/ads/ready_slot.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"

namespace adnet::b {

namespace {

constexpr const char* kRewardedPlacement = "rewardedVideo";

struct State {
  bool initialized = false;
  std::string gameId;
  Consent consent = Consent::None;
  std::map<std::string, ReadySlot> slots{{"", ReadySlot("B", "interstitial", "")},
                                         {kRewardedPlacement, ReadySlot("B", "rewarded", "")}};
};

State& Of(engine::App& app) {
  return app.State<State>();
}

}  // namespace

void Advertisement::Initialize(engine::App& app, const std::string& gameId, bool) {
  State& s = Of(app);
  s.gameId = gameId;
  // For game "g1" the units become "g1/default" and "g1/rewardedVideo". A repeated call renames
  // them but stops below, so the hook is added once per App.
  for (auto& [placement, slot] : s.slots)
    slot.SetUnit(gameId + "/" + (placement.empty() ? "default" : placement));
  if (s.initialized) return;
  s.initialized = true;
  app.AddFrameHook(engine::FramePhase::Input, [](engine::App& a, double) {
    State& st = Of(a);
    for (auto& [placement, slot] : st.slots) slot.Tick(a, st.consent);
  });
}

bool Advertisement::isInitialized(engine::App& app) {
  return Of(app).initialized;
}

void Advertisement::SetMetaData(engine::App& app, const MetaData& metaData) {
  if (metaData.category() != "gdpr") return;
  auto it = metaData.values().find("consent");
  if (it == metaData.values().end()) return;
  // Only the exact text "true" means Yes; any other value, an empty one included, means No.
  // Without a "consent" key the earlier choice stays.
  Of(app).consent = it->second == "true" ? Consent::Yes : Consent::No;
}

bool Advertisement::IsReady(engine::App& app, const std::string& placementId) {
  State& s = Of(app);
  auto it = s.slots.find(placementId);
  return s.initialized && it != s.slots.end() && it->second.Ready() && !FullScreenShowing(app);
}

void Advertisement::Show(engine::App& app, const std::string& placementId, ShowOptions options) {
  // Shared because both the closed callback and `fail` need it: `fail` must still reach the
  // function after `cb` has been moved away.
  auto result = std::make_shared<std::function<void(ShowResult)>>(std::move(options.resultCallback));
  auto fail = [&] {
    if (*result) (*result)(ShowResult::Failed);
  };
  if (!IsReady(app, placementId)) return fail();
  ReadySlot& slot = Of(app).slots.at(placementId);
  // The slot is empty from here on, even if the screen then refuses the advert and the result is
  // Failed.
  std::optional<Creative> c = slot.Take();
  const bool rewarded = placementId == kRewardedPlacement;
  engine::App* owner = &app;
  const std::string click = c->click;
  ScreenCallbacks cb;
  cb.closed = [result, rewarded](ScreenEnd end) {
    // An interstitial is Finished however it ends; a rewarded video is Finished only on Watched
    // and Skipped otherwise.
    if (*result)
      (*result)(!rewarded || end == ScreenEnd::Watched ? ShowResult::Finished : ShowResult::Skipped);
  };
  cb.clicked = [owner, click] { owner->GetApplication().OpenURL(click); };
  if (!ShowFullScreen(app, *c, rewarded ? ScreenKind::Rewarded : ScreenKind::Interstitial,
                      std::move(cb)))
    return fail();
}

}  // namespace adnet::b
