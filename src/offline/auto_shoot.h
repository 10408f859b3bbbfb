#pragma once
// On the player: fires the current weapon by itself while the player aims at something tagged
// "Flesh", for weapons whose auto-fire setting is on.
#include "platform/engine/component.h"
#include "platform/engine/camera.h"
#include "platform/kits/fps_walker.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/physics/physics.h"

namespace offline {

class AutoShoot : public engine::Component {
 public:
  float reachDistance = 0;  // taken from the weapon's range every frame
  int rayMask = engine::LayerMask::kDefaultRaycastLayers;
  engine::Ref<kits::PlayerWeapons> playerWeaponComponent;

  void Awake() override;
  void Update() override;

 private:
  engine::Ref<engine::Camera> mainCamTransform;  // the main camera, whose transform aims
  engine::Ref<kits::WeaponBehavior> weaponBehaviourComponent;
  engine::Ref<kits::FPSWalker> fpsWalkerComponent;
  engine::RaycastHit hit;
};

}  // namespace offline
