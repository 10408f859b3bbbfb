/*
 * Decides from the layer of the struck object who deals with a shot's damage. A prop hit becomes a
 * remote call to all clients and is reported as handled. Other hits return KitDamage, even when
 * the installed hook has already taken the damage, so the kit's own handling still follows.
 */
#include "players/hunter_shot_hits.h"

#include <fmt/format.h>

#include "common/seams.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/kits/floating_text.h"
#include "players/player_network.h"
#include "players/player_sync.h"

namespace players {

WorldHitHooks& HitHooks(engine::App& app) {
  return app.State<WorldHitHooks>();
}

kits::HitOutcome HunterShotHit(engine::App& app, const kits::ShotHit& shot, int32_t shooterActor) {
  engine::GameObject* object = shot.hit.gameObject();
  if (!object) return kits::HitOutcome::KitDamage;
  if (object->layer() == kPropLayer) {
    if (PlayerNetwork* network = NetworkAtRoot(*object))
      network->RPC(kTakeDamageFromHunter, room::RpcTarget::All,
                   room::ValueArray{room::Value(shot.damage), room::Value(shooterActor)});
    // A prop-layer object without a network component at its root is reported as handled too, so
    // the kit deals it no damage.
    return kits::HitOutcome::Handled;
  }
  if (object->layer() == 0) {
    WorldHitHooks& hooks = HitHooks(app);
    // Only a destructible item's damage counts toward the guns and shows a number; a wall or
    // the floor does neither.
    if (hooks.ApplyWeaponDamage && hooks.ApplyWeaponDamage(*object, shot.damage)) {
      if (auto* guns = common::Provided<common::GunChangeReceiver>(app))
        guns->GunChange(shot.damage);
      // The number is shown only when a UI manager exists and its text manager has the expected
      // type; 12.5 damage reads "12.5" and 20 reads "20".
      offline::UIManager* ui = offline::UIManager::instance();
      if (auto* text =
              ui ? dynamic_cast<kits::FloatingTextManager*>(ui->textManager.Get()) : nullptr)
        text->Add(fmt::format("{:.7g}", shot.damage), shot.hit.point, "default");
    }
  }
  return kits::HitOutcome::KitDamage;
}

}  // namespace players
