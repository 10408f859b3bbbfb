/*
 * Takes damage off a hit point count mirrored in a slider. The first hit that brings it to zero or
 * below starts the break, and a coroutine switches the object off after a delay.
 */
#include "players/kill_props_player.h"

#include "platform/engine/app.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object_helpers.h"
#include "players/switch_props_player.h"

namespace players {

namespace {
constexpr double kDieSeconds = 1;
}  // namespace

void KillPropsPlayer::Awake() {
  if (health) health->SetValue(hitPoints);
}

void KillPropsPlayer::ApplyDamage(float damage) {
  hitPoints -= damage;
  if (health) health->SetValue(hitPoints);
  if (hitPoints > 0 || broken) return;
  // Set before the effects, so later hits still lower hitPoints but cannot break it twice: from
  // 150, hits of 100 and 60 leave 50, then -10 and the break.
  broken = true;
  if (auto* source = gameObject().GetComponent<engine::AudioSource>()) {
    const float scale = app().TimeScale();
    source->pitch = app().RandomFloat(0.95f * scale, scale);
    source->Play();
  }
  if (auto* display = gameObject().GetComponent<SwitchPropsPlayer>()) display->OnDisableProp(false);
  if (health) health->gameObject().SetActive(false);
  engine::SetActive(dieEffect, true);
  StartCoroutine(Die());
}

engine::Routine KillPropsPlayer::Die() {
  co_await engine::Seconds(kDieSeconds);
  gameObject().SetActive(false);
}

}  // namespace players
