/*
 * Applies a weapon's rules for shots, blows and reloads, and hands each resulting ray to the
 * PlayerWeapons found among its parents; without one, neither Fire nor Melee does anything. Shots
 * and blows keep separate next-allowed times on the App's clock. A reload is a coroutine guarded
 * by reloading_, which blocks firing but not melee.
 */
#include "platform/kits/weapon_behavior.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/kits/player_weapons.h"

namespace kits {

namespace {
// Waits compare against a clock summed from frame steps; allow for its rounding.
constexpr double kTimeSlack = 1e-6;
}  // namespace

PlayerWeapons* WeaponBehavior::Manager() const {
  return gameObject().GetComponentInParent<PlayerWeapons>();
}

engine::Vector3 WeaponBehavior::AimDirection() const {
  const PlayerWeapons* manager = Manager();
  return (manager ? manager->AimRotation() : engine::IdentityRotation()) * engine::Vector3(0, 0, 1);
}

float WeaponBehavior::RollDamage() {
  return static_cast<float>(app().RandomInt(damageMin, damageMax));
}

void WeaponBehavior::Play(const engine::AudioClip& clip) {
  if (!clip) return;
  if (auto* source = gameObject().GetComponent<engine::AudioSource>()) source->PlayOneShot(clip);
}

engine::Vector3 WeaponBehavior::RayDirection(const engine::Quaternion& aim) {
  if (spread <= 0) return aim * engine::Vector3(0, 0, 1);
  // The spread is the cone's half-angle in degrees: 5 allows up to 5 degrees off the aim. Drawing
  // the angle evenly makes rays denser near the centre.
  const float theta = glm::radians(app().RandomFloat(0.0f, spread));
  const float phi = glm::radians(app().RandomFloat(0.0f, 360.0f));
  const engine::Vector3 local(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                              std::cos(theta));
  return aim * local;
}

bool WeaponBehavior::Fire() {
  PlayerWeapons* manager = Manager();
  if (!manager || !haveWeapon || reloading_ || !IsActiveAndEnabled()) return false;
  const double now = app().Time();
  if (now + kTimeSlack < next_fire_) return false;
  // fireRate is a gap in seconds, so 0.1 allows ten shots a second. It is set before the magazine
  // check so that an empty weapon's sound keeps to the same pace.
  next_fire_ = now + fireRate;
  if (bulletsLeft <= 0) {
    Play(emptySnd);
    if (autoReload) Reload();
    return false;
  }
  --bulletsLeft;
  Play(fireSnd);
  // One round and one damage roll cover the whole shot; every projectile carries that full damage
  // in its own direction.
  const float damage = RollDamage();
  const engine::Quaternion aim = manager->AimRotation();
  for (int i = 0; i < std::max(1, projectileCount); ++i)
    manager->CastShot(*this, RayDirection(aim), range, damage, false);
  if (bulletsLeft == 0 && autoReload) Reload();
  return true;
}

bool WeaponBehavior::Melee() {
  PlayerWeapons* manager = Manager();
  if (!manager || !haveWeapon || !IsActiveAndEnabled()) return false;
  const double now = app().Time();
  if (now + kTimeSlack < next_melee_) return false;
  next_melee_ = now + meleeRate;
  Play(meleeSnd);
  manager->CastShot(*this, AimDirection(), meleeRange, meleeDamage, true);
  return true;
}

bool WeaponBehavior::Reload() {
  if (reloading_ || bulletsLeft >= bulletsPerClip || ammo <= 0 || !IsActiveAndEnabled())
    return false;
  reloading_ = true;
  Play(reloadSnd);
  StartCoroutine(ReloadRoutine());
  return true;
}

engine::Routine WeaponBehavior::ReloadRoutine() {
  co_await engine::Seconds(reloadTime);
  // Counted after the wait, so changes to ammo in the meantime are included. With a clip of 30, 12
  // left and 10 in reserve, 10 move, leaving 22 and 0.
  const int moved = std::min(bulletsPerClip - bulletsLeft, ammo);
  bulletsLeft += moved;
  ammo -= moved;
  reloading_ = false;
}

void WeaponBehavior::OnDisable() {
  // Putting the weapon away cancels a reload; the magazine keeps what it had.
  StopAllCoroutines();
  // The stopped routine no longer reaches its own reset; left true, this flag would make Fire and
  // Reload refuse from then on.
  reloading_ = false;
}

}  // namespace kits
