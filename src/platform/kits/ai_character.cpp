// AICharacter and AIBodyPart.
#include "platform/kits/ai_character.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/ui/animator.h"
#include "platform/engine/world.h"
#include "platform/kits/flow_reports.h"
#include "platform/physics/physics.h"

namespace kits {

int AICharacter::BodyPartCount() const {
  int n = 0;
  for (AIBodyPart* part : gameObject().GetComponentsInChildren<AIBodyPart>(true))
    if (part->gameObject().GetComponent<engine::Rigidbody>()) ++n;
  return n;
}

void AICharacter::ApplyDamage(const DamageInfo& damage) {
  if (dead_) return;
  hitPoints -= damage.amount;
  if (hitPoints > 0) return;
  if (BodyPartCount() <= 1) {
    PlainDeath();
    return;
  }
  // ActivateRagdoll is public and leaves dead_ alone, so a limp character can get here undead; it
  // then stays so and nothing is reported.
  if (ragdoll_) return;
  // Set before the ragdoll, sound and report, so damage dealt from within those calls returns at
  // the top and the death is reported once.
  dead_ = true;
  ActivateRagdoll();
  if (dieSnd)
    if (auto* source = gameObject().GetComponent<engine::AudioSource>())
      source->PlayOneShot(dieSnd);
  if (FlowReceiver* receiver = GetFlowReceiver(app())) receiver->AiCharacterKilled(gameObject());
  engine::SetActive(alertSoundObject, false);
}

void AICharacter::PlainDeath() {
  dead_ = true;
  // Destroy merely marks the object, which lives on until the flush, so its coroutines are stopped
  // here.
  StopAllCoroutines();
  engine::Destroy(&gameObject());
}

void AICharacter::ActivateRagdoll() {
  if (ragdoll_) return;
  ragdoll_ = true;
  if (animator) animator->SetEnabled(false);
  // The standing capsule would hold the limp parts up.
  for (engine::Collider* c : gameObject().GetComponents<engine::Collider>()) c->SetEnabled(false);
  for (AIBodyPart* part : gameObject().GetComponentsInChildren<AIBodyPart>(true))
    if (auto* body = part->gameObject().GetComponent<engine::Rigidbody>()) {
      body->SetIsKinematic(false);
      body->SetUseGravity(true);
      body->WakeUp();
    }
}

void AIBodyPart::ApplyDamage(const DamageInfo& damage) {
  // The character found is kept in the field, so later hits skip the search.
  if (!character) character = gameObject().GetComponentInParent<AICharacter>();
  if (!character) return;
  // Scales a copy, leaving the caller's damage as it was: an amount of 10 with multiplier 2 costs
  // the character 20.
  DamageInfo scaled = damage;
  scaled.amount *= damageMultiplier;
  character->ApplyDamage(scaled);
}

}  // namespace kits
