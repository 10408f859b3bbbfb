#pragma once
// One weapon of the first-person kit: a child object of the weapon manager (PlayerWeapons),
// active while it is the current weapon. Shots are rays from the manager's aim camera; every
// ray that strikes a collider goes through the manager's hit routine.
//
// Timing is in scaled game time: a time scale of 0 holds fire, melee and reload.
#include <string>

#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/physics/physics.h"

namespace kits {

class PlayerWeapons;

class WeaponBehavior : public engine::Component {
 public:
  // --- inventory ---------------------------------------------------------------------------
  bool haveWeapon = false;  // held by the player; the manager sets it on selection
  bool droppable = true;
  std::string pickupTemplate;   // thrown into the world when dropped; empty = cannot be dropped
  int thirdPersonAnimType = 0;  // how the third-person body holds it

  // --- damage ------------------------------------------------------------------------------
  int damageMin = 10;  // a shot deals a whole number from [damageMin, damageMax)
  int damageMax = 20;
  float meleeDamage = 25.0f;
  float meleeRange = 1.5f;  // metres
  float meleeRate = 0.6f;   // seconds between blows
  float range = 100.0f;     // metres
  float force = 2.0f;       // impulse per ray on a hit physics body, N·s
  int projectileCount = 1;  // rays per shot (a shotgun's pellets)
  float spread = 0.0f;      // half-angle of the cone the rays leave in, degrees
  int rayMask = engine::LayerMask::kDefaultRaycastLayers;

  // --- firing ------------------------------------------------------------------------------
  float fireRate = 0.1f;  // seconds between shots
  bool semiAuto = false;  // one shot per press; otherwise holding fire repeats
  bool autoFire = false;  // the weapon may fire by itself when aimed at a target; the
                          // game's aiming helper reads it and calls Fire()
  int bulletsPerClip = 30;
  int bulletsLeft = 30;     // in the magazine
  int ammo = 90;            // in reserve
  float reloadTime = 1.5f;  // seconds
  bool autoReload = true;   // reload when the magazine runs dry

  // --- zoom --------------------------------------------------------------------------------
  bool canZoom = true;
  float zoomFOV = 40.0f;         // degrees, the aim camera's field of view while zoomed
  float zoomSensitivity = 0.5f;  // look sensitivity factor while zoomed

  // Every gun sounds by default; a weapon may set its own clips.
  engine::AudioClip fireSnd{"sfx/gunshot", 0.35f}, reloadSnd{"sfx/reload", 0.5f},
      emptySnd{"sfx/empty_click", 0.1f}, meleeSnd{"sfx/melee", 0.4f};
  std::string impactTemplate;  // placed at every hit point, facing the surface; empty = none

  // The kit's fire operation: one shot of `projectileCount` rays when the weapon is current,
  // not reloading and its fire-rate wait is over. True when a shot left.
  bool Fire();
  // Starts a reload when the magazine is not full and there is reserve ammo.
  bool Reload();
  // One blow of `meleeRange` with `meleeDamage` when the melee wait is over.
  bool Melee();
  bool IsReloading() const { return reloading_; }
  // A draw of the shot damage from the App's generator.
  float RollDamage();
  // Where its shots go: the aim camera's forward (+Z without a manager).
  engine::Vector3 AimDirection() const;
  // The weapon manager above this weapon, or null.
  PlayerWeapons* Manager() const;

  void OnDisable() override;

 private:
  engine::Routine ReloadRoutine();
  engine::Vector3 RayDirection(const engine::Quaternion& aim);
  void Play(const engine::AudioClip& clip);
  bool reloading_ = false;
  double next_fire_ = -1e9;
  double next_melee_ = -1e9;
};

}  // namespace kits
