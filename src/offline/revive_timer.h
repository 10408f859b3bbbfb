#pragma once
// The countdown of the revive offer: ten seconds to ask for a rewarded video that puts the
// player back into the run.
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/text.h"

namespace offline {

class ReviveTimer : public engine::Component {
 public:
  static constexpr int32_t kOfferSeconds = 10;

  engine::Ref<engine::Text> timeShow;  // the seconds left
  int32_t waitTime = kOfferSeconds;

  void OnEnable() override;

  // The revive button.
  void ReviveNow();

 private:
  engine::Routine Timer();
};

}  // namespace offline
