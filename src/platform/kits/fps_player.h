#pragma once
// The first-person player's health and death, on the walker's object. Damage from the kit's
// weapons and AI attacks arrives through ApplyDamage; a hit that leaves health flashes the
// pain panel, one that empties it runs the death handling, whose last step reports the death
// to the game (kits::GetFlowReceiver(app)->LocalPlayerDied()).
#include "platform/engine/audio.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/graphic.h"
#include "platform/kits/damage.h"

namespace kits {

class FPSWalker;
class LevelFade;
class MouseLook;
class PainFade;
class PlayerWeapons;

class FPSPlayer : public Damageable {
 public:
  float hitPoints = 100.0f;
  float maximumHitPoints = 100.0f;
  engine::Ref<FPSWalker> walker;  // this object's when null
  engine::Ref<MouseLook> look;
  engine::Ref<PlayerWeapons> weapons;  // pickups give weapons to it
  engine::Ref<PainFade> painFade;
  engine::Ref<LevelFade> levelFade;
  engine::Ref<engine::AudioSource> audioSource;  // this object's when null
  engine::Color painColor = engine::Color(0.8f, 0.0f, 0.0f, 0.4f);
  float painFadeTime = 0.5f;
  engine::AudioClip painSnd, dieSnd, dieSndWater;
  float slowMotionScale = 0.35f;  // time scale while in slow motion

  void ApplyDamage(const DamageInfo& damage) override;
  void HealPlayer(float amount);  // up to maximumHitPoints; not once dead
  void Die();                     // once; later calls do nothing
  bool IsDead() const { return dead_; }

  void StartSlowMotion();
  void ClearSlowMotion();  // restores time scale 1 if slow motion set it
  bool InSlowMotion() const { return slow_motion_; }

 private:
  engine::AudioSource* Source();
  bool dead_ = false;
  bool drowned_ = false;
  bool slow_motion_ = false;
};

}  // namespace kits
