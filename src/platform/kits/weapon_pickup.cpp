/*
 * Hands a dropped weapon back: a trigger contact passes the delay and player checks, then PickUp
 * writes the stored rounds into the slot's weapon, selects it and destroys the pickup.
 */
#include "platform/kits/weapon_pickup.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/kits/fps_player.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/physics/collider.h"

namespace kits {

void WeaponPickup::Awake() {
  spawned_ = app().Time();
}

bool WeaponPickup::PickUp(PlayerWeapons& weapons) {
  WeaponBehavior* weapon = weapons.WeaponInSlot(weaponSlot);
  if (taken_ || !weapon || weapon->haveWeapon) return false;
  weapon->bulletsLeft = bulletsLeft;
  weapon->ammo = ammo;
  weapons.SelectWeapon(weaponSlot);
  // Set at once so that a second PickUp on this object is refused even before the destruction
  // takes effect.
  taken_ = true;
  engine::Destroy(&gameObject());
  return true;
}

void WeaponPickup::OnTriggerEnter(engine::Collider& other) {
  if (app().Time() - spawned_ < pickupDelay) return;
  auto* player = other.gameObject().GetComponentInParent<FPSPlayer>();
  if (player && !player->IsDead() && player->weapons) PickUp(*player->weapons);
}

}  // namespace kits
