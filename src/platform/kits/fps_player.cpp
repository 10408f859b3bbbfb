/*
 * Takes damage and healing for the player and runs the death handling once. ApplyDamage lowers the
 * health, then either gives the pain feedback or notes the cause and hands over to Die. Once dead_
 * is set, further hits, healing and deaths do nothing. Slow motion has its own flag, and Die ends
 * it, so the App's time scale does not stay slowed after a death.
 */
#include "platform/kits/fps_player.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/kits/flow_reports.h"
#include "platform/kits/fps_walker.h"
#include "platform/kits/level_fade.h"
#include "platform/kits/pain_fade.h"

namespace kits {

engine::AudioSource* FPSPlayer::Source() {
  if (!audioSource) audioSource = gameObject().GetComponent<engine::AudioSource>();
  return audioSource.Get();
}

void FPSPlayer::ApplyDamage(const DamageInfo& damage) {
  if (dead_) return;
  hitPoints -= damage.amount;
  if (hitPoints > 0) {
    if (painFade) {
      painFade->gameObject().SetActive(true);
      painFade->FadeIn(painColor, painFadeTime);
    }
    if (painSnd)
      if (auto* source = Source()) source->PlayOneShot(painSnd);
    return;
  }
  // Has to be set before Die, which chooses the death clip by it.
  drowned_ = damage.drowning;
  Die();
}

void FPSPlayer::HealPlayer(float amount) {
  if (dead_) return;
  hitPoints = std::min(maximumHitPoints, hitPoints + amount);
}

void FPSPlayer::Die() {
  if (dead_) return;
  dead_ = true;
  ClearSlowMotion();
  const engine::AudioClip& clip = drowned_ && dieSndWater ? dieSndWater : dieSnd;
  if (clip)
    if (auto* source = Source()) source->PlayOneShot(clip);
  if (!walker) walker = gameObject().GetComponent<FPSWalker>();
  if (walker) {
    walker->inputX = walker->inputY = 0;
    walker->CancelSprint();
    walker->inputAllowed = false;  // keeps the zeroed input zero
  }
  if (levelFade) levelFade->StopAllCoroutines();
  // The last step: the game may end the run or tear this object down from here.
  if (FlowReceiver* receiver = GetFlowReceiver(app())) receiver->LocalPlayerDied();
}

void FPSPlayer::StartSlowMotion() {
  if (slow_motion_) return;
  slow_motion_ = true;
  app().SetTimeScale(slowMotionScale);
}

void FPSPlayer::ClearSlowMotion() {
  // Without this check every death would reset the time scale to 1, even one that slow motion had
  // not set.
  if (!slow_motion_) return;
  slow_motion_ = false;
  app().SetTimeScale(1.0f);
}

}  // namespace kits
