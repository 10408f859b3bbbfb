#pragma once
// DumpPlayer: a dump zone (a trigger volume). A locally owned player object tagged "Player"
// that stays 3 s inside dumps itself: the zone sends "TakeDamageFromHunter" (1000, -1) on its
// networked object and shows "+<dumpScore>  score". Leaving cancels the countdown; other
// players' objects coming and going change nothing here. A hunter's countdown runs too, but
// its dump sends no call and shows no score (only props are dumped).
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/image.h"

namespace players {

inline constexpr const char* kPlayerTag = "Player";

class DumpPlayer : public engine::Component {
 public:
  engine::Ref<engine::Image> uiWait;  // shown while the countdown runs
  engine::AudioClip audioClip;        // played when the dump happens

  static constexpr double kDumpSeconds = 3;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;

 private:
  engine::Routine DumpRoutine(engine::Ref<engine::Collider> other);
};

}  // namespace players
