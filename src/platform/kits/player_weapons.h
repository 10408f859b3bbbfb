#pragma once
// The weapon manager of the first-person kit (the hunter's "fpsWeapons"). Its children in
// `weaponOrder` are the weapon slots; the one selected is active, the others inactive. It reads
// fire, reload, melee, zoom, drop and weapon-switch input, casts the rays of its weapons from
// the aim camera and runs the hit routine for every ray that strikes a collider.
//
// When the player object starts, the slot stored as "CurrentGunNumber" (2 when unset) is
// selected.
#include <vector>

#include "platform/engine/camera.h"
#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/image.h"
#include "platform/kits/shot_hit.h"

namespace kits {

class MouseLook;
class WeaponBehavior;

inline constexpr const char* kCurrentGunNumberKey = "CurrentGunNumber";
inline constexpr int kDefaultGunNumber = 2;

class PlayerWeapons : public engine::Component {
 public:
  // Slot i holds weaponOrder[i], an object with a WeaponBehavior (a null entry is an empty slot).
  std::vector<engine::Ref<engine::GameObject>> weaponOrder;
  engine::Ref<engine::Camera> aimCamera;  // rays leave along its forward; this object when null
  engine::Ref<MouseLook> look;            // its sensitivity drops while zoomed
  engine::Ref<engine::GameObject> owner;  // the shooter named in hits; this object's root when null
  engine::Ref<engine::Image> hitMarker;   // flashed when a hit deals damage
  float hitMarkerTime = 0.3f;             // seconds of its fade
  float throwForce = 4.0f;                // m/s given to a dropped weapon's pickup
  float dropDistance = 0.6f;              // metres in front of the aim where it appears
  bool inputAllowed = true;

  // The hit routine's hook (the game changes what hits on some layers do). Called once per
  // striking ray, in the frame of the shot, before the kit's own damage; see HitOutcome.
  ShotHitHandler hitHandler;

  // The weapon switch: makes `slot` current and held. False (with a log line) for a slot with
  // no weapon; the current weapon stays.
  bool SelectWeapon(int slot);
  // The next (+1) or previous (-1) held weapon, wrapping; false when there is none other.
  bool CycleWeapon(int direction);
  int CurrentSlot() const { return current_; }  // -1 with no weapon
  WeaponBehavior* CurrentWeapon() const;
  WeaponBehavior* WeaponInSlot(int slot) const;
  bool IsZoomed() const { return zoomed_; }

  // Throws the current weapon's pickup into the world, takes the next held weapon and reports
  // the pickup to the game (kits::GetFlowReceiver). Null when the weapon cannot be dropped.
  engine::Ref<engine::GameObject> DropWeapon();

  // Library use (weapons): one ray of a shot or blow, and the hit routine.
  bool CastShot(WeaponBehavior& weapon, const engine::Vector3& direction, float distance,
                float damage, bool melee);
  void HandleHit(const ShotHit& shot);
  engine::Vector3 AimPosition() const;
  engine::Quaternion AimRotation() const;
  engine::GameObject& Shooter() const;
  void ShowHitMarker();

  void Start() override;
  void Update() override;

 private:
  void SetZoom(bool zoomed, const WeaponBehavior* weapon);
  int current_ = -1;
  bool zoomed_ = false;
  float default_fov_ = 0;
  engine::RoutineId marker_routine_ = 0;
};

}  // namespace kits
