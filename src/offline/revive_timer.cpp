#include "offline/revive_timer.h"

#include <string>

#include "common/seams.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"

namespace offline {

void ReviveTimer::OnEnable() {
  waitTime = kOfferSeconds;
  StartCoroutine(Timer());
}

engine::Routine ReviveTimer::Timer() {
  for (;;) {
    if (waitTime <= 0) {
      gameObject().SetActive(false);
      co_return;
    }
    co_await engine::Seconds(1);
    --waitTime;
    if (timeShow) timeShow->SetText(std::to_string(waitTime));
  }
}

void ReviveTimer::ReviveNow() {
  // A second press (a double click, or a press on an offer already gone) must not buy a
  // second video and a second player.
  if (!gameObject().ActiveInHierarchy()) {
    engine::LogWarning("ReviveTimer: the revive offer is not shown; request skipped");
    return;
  }
  gameObject().SetActive(false);
  if (auto* adverts = common::Provided<common::Adverts>(app()))
    adverts->ShowRewardedAd("Revive", 0);
}

}  // namespace offline
