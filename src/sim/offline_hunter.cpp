/*
 * Reads the offline player's hunter into a per-frame view, counts shots and reloads, runs a
 * walk-then-shoot routine on one item, and keeps a list of the items still standing. SeeHunter's
 * view feeds ItemShooter::Step, which passes the input on for walking but hands look and trigger
 * back through Aim for the caller to apply. StandingItems is filled by Take and then shrinks as
 * Sweep finds items gone, so items that appear later need another Take.
 */
#include "sim/offline_hunter.h"

#include "offline/explod_object.h"
#include "offline/game_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/input.h"
#include "platform/engine/world.h"
#include "platform/kits/fps_input.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "players/player_hunter.h"
#include "sim/steering.h"

namespace sim {

std::optional<HunterView> SeeHunter() {
  auto* hunter = dynamic_cast<players::PlayerHunter*>(offline::GameManager::myNetworkPlayer().Get());
  if (!hunter || !hunter->fpsPlayer || !hunter->fpsCamera || !hunter->mainCamera) return std::nullopt;
  auto* look = hunter->fpsCamera->GetComponent<kits::MouseLook>();
  if (!look) return std::nullopt;
  HunterView view;
  view.hunter = hunter;
  view.look = look;
  view.feet = hunter->fpsPlayer->transform().Position();
  view.eye = hunter->mainCamera->transform().Position();
  view.forward = hunter->mainCamera->transform().Forward();
  view.yaw = look->Yaw();
  view.pitch = look->Pitch();
  if (hunter->fpsWeapons)
    if (auto* weapons = hunter->fpsWeapons->GetComponent<kits::PlayerWeapons>())
      view.weapon = weapons->CurrentWeapon();
  return view;
}

int TendWeapon(kits::WeaponBehavior* weapon, int& lastBullets, engine::Input& in) {
  if (!weapon) return 0;
  // A drop in the magazine counts as shots: 30 then 28 gives 2. The -1 start and a refill from 0
  // to 30 both give 0.
  const int shots = lastBullets >= 0 && weapon->bulletsLeft < lastBullets ? lastBullets - weapon->bulletsLeft : 0;
  lastBullets = weapon->bulletsLeft;
  if (weapon->bulletsLeft == 0 && !weapon->IsReloading() && weapon->ammo > 0)
    in.PressButton(kits::input::kReload);
  return shots;
}

std::string ItemShooter::Step(engine::GameObject& item, const HunterView& me, double now,
                              float shootFrom, NavWalk& walk,
                              const std::shared_ptr<nav::NavMesh>& mesh, float reach,
                              engine::Input& in, Aim& aim) {
  std::string doing;
  const engine::Vector3 c = CenterOf(item);
  const float flat = glm::length(Flat(c - me.feet));
  if (flat > shootFrom) {
    walk.Toward(mesh, me.feet, item.transform().Position(), now, in, reach);
    aim.yaw = YawOf(Flat(walk.Corner(me.feet) - me.feet));
    doing = "walking to the " + item.name();
    // The clock and its anchor restart once the bot is more than half a metre from the anchor, so
    // shuffling about on one spot still counts as stuck after two seconds.
    if (stuckSince_ < 0 || glm::length(Flat(me.feet - stuckAt_)) > 0.5f) {
      stuckSince_ = now;
      stuckAt_ = me.feet;
    }
  }
  const bool stuck = stuckSince_ >= 0 && now - stuckSince_ > 2.0;
  if (flat <= shootFrom || stuck) {
    const bool onIt = AimAt(me.eye, c, me.forward, aim.yaw, aim.pitch);
    aim.fire = me.weapon && onIt;
    doing = "shooting the " + item.name();
    // Forward motion is cancelled only within range; a bot that is stuck further out keeps its
    // walking input while it shoots.
    if (flat <= shootFrom) in.SetAxis(kits::input::kVertical, 0);
  }
  return doing;
}

void StandingItems::Take(engine::App& app) {
  Clear();
  for (auto* item : app.Objects().FindObjectsOfType<offline::ExplodObject>()) {
    objects_.push_back(&item->gameObject());
    const std::string& name = item->gameObject().name();
    // barrel_12 becomes barrel; a name without '_' is kept whole, as rfind then returns npos.
    kinds_.push_back(name.substr(0, name.rfind('_')));
  }
}

void StandingItems::Clear() {
  objects_.clear();
  kinds_.clear();
}

void StandingItems::Sweep(
    const std::function<void(const std::string& kind, engine::GameObject* object)>& gone) {
  for (size_t i = 0; i < objects_.size();) {
    auto* item = objects_[i] ? objects_[i]->GetComponent<offline::ExplodObject>() : nullptr;
    // A burnt car's item component is disabled once it is dead.
    if (!item || item->IsDead() || !item->Enabled()) {
      // Called before the erases, while index i still names this item in both lists; the callback
      // must not call Take or Clear.
      gone(kinds_[i], objects_[i].Get());
      objects_.erase(objects_.begin() + static_cast<long>(i));
      kinds_.erase(kinds_.begin() + static_cast<long>(i));
      continue;
    }
    ++i;
  }
}

}  // namespace sim
