/*
 * Performs one step against a full-screen advert: it taps the close button once that shows and no
 * reward countdown is running, and otherwise reports that the advert is still up.
 */
#include "sim/advert_hands.h"

#include "platform/ads/ad_screen.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"

namespace sim {

AdvertStep DealWithAdvert(Hands& hands) {
  if (!hands.Shown(adnet::kScreenObject, "Backdrop")) return AdvertStep::None;
  engine::GameObject* close = hands.Find(adnet::kScreenObject, adnet::kScreenClose);
  engine::GameObject* count = hands.Find(adnet::kScreenObject, adnet::kScreenCountdown);
  const auto* text = count ? count->GetComponent<engine::Text>() : nullptr;
  // Matches only at the start of the text; a missing countdown counts as not running.
  const bool rewardRunning = text && text->text.rfind("Reward in", 0) == 0;
  if (!Hands::Shown(close) || rewardRunning || !hands.Tap(close)) return AdvertStep::Watching;
  return AdvertStep::Closed;
}

}  // namespace sim
