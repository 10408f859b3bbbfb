#pragma once
// The base of the kit's AI characters (the neighbour): hit points, physics body parts and a
// ragdoll. Body parts are AIBodyPart components with a Rigidbody in the character's hierarchy,
// kinematic while it stands. Patrol and chase build on this.
//
// When damage leaves hit points at zero or less:
//   - at most one body part: plain death (the character is removed); nothing is reported;
//   - otherwise, ragdoll not yet active: ragdoll death, reported to the game
//     (kits::GetFlowReceiver(app)->AiCharacterKilled), then the alert-sound object is hidden;
//   - ragdoll already active: nothing more.
#include "platform/engine/audio.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/kits/damage.h"

namespace engine {
class Animator;
}  // namespace engine

namespace kits {

class AICharacter : public Damageable {
 public:
  float hitPoints = 100.0f;
  engine::Ref<engine::GameObject> alertSoundObject;
  engine::Ref<engine::Animator> animator;  // switched off when the ragdoll takes over
  engine::AudioClip dieSnd;

  // Hits on the character's own collider and, scaled, on its body parts. The weapon's push
  // reaches a struck part after this, so a part gone limp by this hit flies with it.
  void ApplyDamage(const DamageInfo& damage) override;
  // The body parts go limp under physics; the character's own colliders and animator stop.
  void ActivateRagdoll();
  bool RagdollActive() const { return ragdoll_; }
  bool IsDead() const { return dead_; }
  int BodyPartCount() const;

 private:
  void PlainDeath();
  bool dead_ = false;
  bool ragdoll_ = false;
};

// One physics body part of an AI character; its damage goes to the character, scaled.
class AIBodyPart : public Damageable {
 public:
  engine::Ref<AICharacter> character;  // the nearest above when null
  float damageMultiplier = 1.0f;       // e.g. 2 for the head

  void ApplyDamage(const DamageInfo& damage) override;
};

}  // namespace kits
