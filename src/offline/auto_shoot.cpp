/*
 * Each frame Update takes the weapon now in hand, casts a ray from the main camera's position
 * along that weapon's aim, and fires when the hit object carries the tag. The cast yields a single
 * hit, so an untagged object there means no shot.
 */
#include "offline/auto_shoot.h"

#include "platform/engine/game_object.h"

namespace offline {

void AutoShoot::Awake() {
  fpsWalkerComponent = gameObject().GetComponent<kits::FPSWalker>();
  mainCamTransform = engine::Camera::Main();
}

void AutoShoot::Update() {
  if (!playerWeaponComponent) return;
  weaponBehaviourComponent = playerWeaponComponent->CurrentWeapon();
  kits::WeaponBehavior* weapon = weaponBehaviourComponent.Get();
  if (!weapon || !weapon->autoFire) return;
  if (!mainCamTransform) {
    // The camera may come after this component (a player spawned before its rig).
    mainCamTransform = engine::Camera::Main();
    if (!mainCamTransform) return;
  }
  reachDistance = weapon->range;
  // Lengthens the ray by the walker's height modifier; without a walker the weapon's range stands
  // alone.
  const float height = fpsWalkerComponent ? fpsWalkerComponent->heightModifier : 0.0f;
  if (!engine::Physics::Raycast(mainCamTransform->transform().Position(), weapon->AimDirection(),
                                reachDistance + height, rayMask, hit))
    return;
  engine::GameObject* target = hit.gameObject();
  if (target && target->CompareTag("Flesh")) weapon->Fire();
}

}  // namespace offline
