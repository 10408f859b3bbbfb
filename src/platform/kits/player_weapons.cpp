/*
 * Manages the weapon slots and turns player input into weapon actions. Weapons fire through
 * CastShot, which finds what the aim ray meets and passes it to HandleHit for damage, push, marker
 * and impact effect. The current slot index is the shared state: it is -1 when nothing is held,
 * and every change of weapon runs through SelectWeapon, which also ends any zoom.
 */
#include "platform/kits/player_weapons.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/world.h"
#include "platform/kits/damage.h"
#include "platform/kits/fade.h"
#include "platform/kits/flow_reports.h"
#include "platform/kits/fps_input.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/kits/weapon_pickup.h"

namespace kits {

namespace {
// The rotation turning +Z onto `to` (unit).
engine::Quaternion FacingRotation(const engine::Vector3& to) {
  // Uses the half-angle form: a quaternion of 1 + dot and the cross product, once normalized, is
  // the rotation between two unit vectors. For +X that is (1, 0, 1, 0) before normalizing, 90
  // degrees about Y.
  const engine::Vector3 from(0, 0, 1);
  const float d = glm::dot(from, to);
  // For the opposite direction the sum and the cross product are both near zero and cannot be
  // normalized, so a half turn about Y is used.
  if (d < -0.9999f) return glm::angleAxis(glm::pi<float>(), engine::Vector3(0, 1, 0));
  const engine::Vector3 axis = glm::cross(from, to);
  return glm::normalize(engine::Quaternion(1.0f + d, axis.x, axis.y, axis.z));
}
}  // namespace

// --- slots ---------------------------------------------------------------------------------

WeaponBehavior* PlayerWeapons::WeaponInSlot(int slot) const {
  // Slot -1, the empty hands, is out of range here and so gives null like an unfilled slot.
  if (slot < 0 || slot >= static_cast<int>(weaponOrder.size()) || !weaponOrder[slot])
    return nullptr;
  return weaponOrder[slot]->GetComponent<WeaponBehavior>();
}

WeaponBehavior* PlayerWeapons::CurrentWeapon() const {
  return WeaponInSlot(current_);
}

// Selecting also grants the weapon. The slot is checked first, so a failed call changes nothing.
bool PlayerWeapons::SelectWeapon(int slot) {
  WeaponBehavior* weapon = WeaponInSlot(slot);
  if (!weapon) {
    engine::LogError("PlayerWeapons: no weapon in slot {}", slot);
    return false;
  }
  for (int i = 0; i < static_cast<int>(weaponOrder.size()); ++i)
    if (weaponOrder[i] && i != slot) weaponOrder[i]->SetActive(false);
  weapon->haveWeapon = true;
  weaponOrder[slot]->SetActive(true);
  current_ = slot;
  SetZoom(false, nullptr);
  return true;
}

bool PlayerWeapons::CycleWeapon(int direction) {
  const int n = static_cast<int>(weaponOrder.size());
  if (n == 0) return false;
  const int step = direction < 0 ? -1 : 1;
  // With empty hands the search is set up so that its first try is slot 0 going forward or the
  // last slot going back.
  const int from = current_ < 0 ? (step > 0 ? -1 : 0) : current_;
  for (int k = 1; k <= n; ++k) {
    // The second modulo is needed because C++ keeps the sign: from slot 0 of 3 going back, -1 % 3
    // is -1, and adding 3 makes it 2.
    const int slot = ((from + step * k) % n + n) % n;
    // Back at the held weapon after a full circle: there is no other to change to.
    if (slot == current_) break;
    if (WeaponBehavior* w = WeaponInSlot(slot); w && w->haveWeapon) return SelectWeapon(slot);
  }
  return false;
}

void PlayerWeapons::Start() {
  const int stored = app().Settings().GetInt(kCurrentGunNumberKey, kDefaultGunNumber);
  if (WeaponInSlot(stored)) {
    SelectWeapon(stored);
    return;
  }
  // A stored slot this player does not have (an older save, a smaller rig): the first weapon.
  engine::LogWarning("PlayerWeapons: stored weapon slot {} is empty", stored);
  for (int i = 0; i < static_cast<int>(weaponOrder.size()); ++i)
    if (WeaponInSlot(i)) {
      SelectWeapon(i);
      return;
    }
}

// --- input ---------------------------------------------------------------------------------

void PlayerWeapons::Update() {
  if (!inputAllowed) return;
  const engine::Input& in = app().GetInput();
  if (in.GetButtonDown(input::kNextWeapon)) CycleWeapon(+1);
  if (in.GetButtonDown(input::kPreviousWeapon)) CycleWeapon(-1);
  if (in.GetButtonDown(input::kDrop)) DropWeapon();
  // Read after cycling and dropping, so a fire press in the same frame goes to the weapon now in
  // hand.
  WeaponBehavior* weapon = CurrentWeapon();
  if (!weapon) {
    SetZoom(false, nullptr);
    return;
  }
  if (in.GetButtonDown(input::kReload)) weapon->Reload();
  if (in.GetButtonDown(input::kMelee)) weapon->Melee();
  // A semi-automatic needs a new press for each shot; others call Fire on every frame the button
  // is held.
  if (weapon->semiAuto ? in.GetButtonDown(input::kFire) : in.GetButton(input::kFire))
    weapon->Fire();
  // Runs every frame, so releasing the button or starting a reload ends the zoom without further
  // handling.
  SetZoom(in.GetButton(input::kZoom) && weapon->canZoom && !weapon->IsReloading(), weapon);
}

void PlayerWeapons::SetZoom(bool zoomed, const WeaponBehavior* weapon) {
  zoomed = zoomed && weapon;
  // The camera is touched only while zooming, and gets back the view it had before.
  if (aimCamera) {
    // Saved only on the step into zoom. Saving on every zoomed frame would store the zoomed view
    // as the default.
    if (zoomed && !zoomed_) default_fov_ = aimCamera->fieldOfView;
    if (zoomed)
      aimCamera->fieldOfView = weapon->zoomFOV;
    else if (zoomed_)
      aimCamera->fieldOfView = default_fov_;
  }
  if (look && (zoomed || zoomed_)) look->sensitivityScale = zoomed ? weapon->zoomSensitivity : 1.0f;
  zoomed_ = zoomed;
}

// --- shots ---------------------------------------------------------------------------------

engine::Vector3 PlayerWeapons::AimPosition() const {
  return aimCamera ? aimCamera->transform().Position() : transform().Position();
}

engine::Quaternion PlayerWeapons::AimRotation() const {
  return aimCamera ? aimCamera->transform().Rotation() : transform().Rotation();
}

// Without an explicit owner, the topmost ancestor counts as the shooter, so damage is credited to
// the whole character and not to the rig part.
engine::GameObject& PlayerWeapons::Shooter() const {
  if (owner) return *owner;
  engine::Transform* t = &transform();
  while (t->Parent()) t = t->Parent();
  return t->gameObject();
}

// True means the ray met something, whether or not it took damage.
bool PlayerWeapons::CastShot(WeaponBehavior& weapon, const engine::Vector3& direction,
                             float distance, float damage, bool melee) {
  engine::RaycastHit hit;
  if (!engine::PhysicsScene::Of(app()).Raycast(AimPosition(), direction, distance, weapon.rayMask,
                                               hit))
    return false;
  ShotHit shot;
  shot.hit = hit;
  shot.damage = damage;
  shot.melee = melee;
  // HandleHit multiplies this by the force, so its length must be 1 for the impulse to be right.
  shot.direction = glm::normalize(direction);
  shot.weapon = &weapon;
  shot.shooter = &Shooter();
  HandleHit(shot);
  return true;
}

void PlayerWeapons::HandleHit(const ShotHit& shot) {
  engine::GameObject* object = shot.hit.gameObject();
  if (!object) return;
  // The handler decides first. Handled counts as damage done, KitDamage applies the damage below,
  // and any other outcome skips both; the push and the impact effect follow in every case.
  const HitOutcome outcome = hitHandler ? hitHandler(shot) : HitOutcome::KitDamage;
  bool damaged = outcome == HitOutcome::Handled;
  const float force = shot.weapon ? shot.weapon->force : 0.0f;
  if (outcome == HitOutcome::KitDamage) {
    // Searching the parents lets a hit on a limb's collider reach the character that owns it.
    if (auto* receiver = object->GetComponentInParent<Damageable>();
        receiver && receiver->Enabled()) {
      DamageInfo info;
      info.amount = shot.damage;
      info.point = shot.hit.point;
      info.direction = shot.direction;
      info.force = force;
      info.source = shot.shooter;
      info.melee = shot.melee;
      receiver->ApplyDamage(info);
      damaged = true;
    }
  }
  // After the damage, so a ragdoll this hit has just started is pushed too.
  if (engine::Rigidbody* body = shot.hit.rigidbody.Get(); body && force > 0 && !body->isKinematic())
    body->AddForce(shot.direction * force, engine::ForceMode::Impulse);
  if (damaged) ShowHitMarker();
  if (shot.weapon && !shot.weapon->impactTemplate.empty()) {
    const engine::Quaternion facing = FacingRotation(shot.hit.normal);
    app().Objects().Instantiate(shot.weapon->impactTemplate, shot.hit.point, facing);
  }
}

void PlayerWeapons::ShowHitMarker() {
  if (!hitMarker) return;
  // Restarts the marker at full alpha on rapid hits, so two fades do not write to it at once.
  if (marker_routine_) StopCoroutine(marker_routine_);
  marker_routine_ = StartCoroutine(FadeImageAlpha(hitMarker, 1.0f, 0.0f, hitMarkerTime));
}

// --- drop ----------------------------------------------------------------------------------

engine::Ref<engine::GameObject> PlayerWeapons::DropWeapon() {
  // Spawns the pickup first and gives up the weapon only once that has worked, so a failed spawn
  // leaves the gun in hand.
  WeaponBehavior* weapon = CurrentWeapon();
  if (!weapon || !weapon->droppable || weapon->pickupTemplate.empty()) return nullptr;
  const engine::Quaternion aim = AimRotation();
  const engine::Vector3 forward = aim * engine::Vector3(0, 0, 1);
  engine::Ref<engine::GameObject> pickup = app().Objects().Instantiate(
      weapon->pickupTemplate, AimPosition() + forward * dropDistance, aim);
  if (!pickup) return nullptr;
  if (auto* p = pickup->GetComponent<WeaponPickup>()) {
    // The slot and ammunition travel with the pickup, and have to be copied before cycling changes
    // `current_`.
    p->weaponSlot = current_;
    p->bulletsLeft = weapon->bulletsLeft;
    p->ammo = weapon->ammo;
  }
  if (auto* body = pickup->GetComponent<engine::Rigidbody>())
    body->AddForce(forward * throwForce, engine::ForceMode::VelocityChange);

  // Cleared before cycling, so neither this search nor a later one can choose the dropped gun.
  weapon->haveWeapon = false;
  const int dropped = current_;
  // A successful cycle has already deactivated the dropped weapon through SelectWeapon. With
  // nothing else to hold, that is done here by hand and the slot becomes -1.
  if (!CycleWeapon(+1)) {
    weaponOrder[dropped]->SetActive(false);
    current_ = -1;
    SetZoom(false, nullptr);
  }
  if (FlowReceiver* receiver = GetFlowReceiver(app())) receiver->WeaponDropped(*pickup);
  return pickup;
}

}  // namespace kits
