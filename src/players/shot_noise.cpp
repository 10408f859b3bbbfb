#include "players/shot_noise.h"

#include "offline/game_manager.h"
#include "platform/engine/game_object.h"
#include "platform/kits/noise.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "players/player_hunter.h"

namespace players {

void ShotNoise::LateUpdate() {
  auto* hunter = dynamic_cast<PlayerHunter*>(offline::GameManager::myNetworkPlayer().Get());
  kits::PlayerWeapons* weapons = nullptr;
  if (hunter && hunter->fpsWeapons) weapons = hunter->fpsWeapons->GetComponentInChildren<kits::PlayerWeapons>();
  if (!weapons && hunter) weapons = hunter->gameObject().GetComponentInChildren<kits::PlayerWeapons>();
  kits::WeaponBehavior* weapon = weapons ? weapons->CurrentWeapon() : nullptr;
  if (!weapon) {
    last_ = nullptr;
    return;
  }
  // A round fewer in the same gun is a shot; a gun change or a reload is none.
  if (weapon == last_.Get() && weapon->bulletsLeft < bullets_)
    kits::MakeNoise(app(), weapons->AimPosition(), range, &hunter->gameObject());
  last_ = weapon;
  bullets_ = weapon->bulletsLeft;
}

}  // namespace players
