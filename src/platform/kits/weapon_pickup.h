#pragma once
// A dropped weapon lying in the world. A player who walks into its trigger (or game code
// calling PickUp) takes the weapon back with the rounds it had.
#include "platform/engine/component.h"

namespace kits {

class PlayerWeapons;

class WeaponPickup : public engine::Component {
 public:
  int weaponSlot = -1;  // the weapon manager's slot it stands for
  int bulletsLeft = 0;
  int ammo = 0;
  float pickupDelay = 1.0f;  // seconds before it can be taken, so the thrower does not catch it

  // Gives the weapon back, selects it and removes the pickup. False when the slot is empty or
  // the weapon is already held.
  bool PickUp(PlayerWeapons& weapons);

  void Awake() override;
  // An FPSPlayer's capsule (on the collider's object or above it) takes it.
  void OnTriggerEnter(engine::Collider& other) override;

 private:
  double spawned_ = 0;
  bool taken_ = false;
};

}  // namespace kits
