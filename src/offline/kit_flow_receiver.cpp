/*
 * Passes the kit's reports to whichever manager is current when the report arrives. The receiver
 * lives in per-App state and keeps no manager of its own, so it stays usable across scene changes;
 * a report with no manager present is dropped.
 */
#include "offline/kit_flow_receiver.h"

#include "offline/game_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/kits/flow_reports.h"

namespace offline {

namespace {
class KitFlowReceiver : public kits::FlowReceiver {
 public:
  void LocalPlayerDied() override {
    if (GameManager* m = GameManager::instance())
      m->GameFailed("oops..Stay Away from neighbour", false, 0);
  }
  void AiCharacterKilled(engine::GameObject& /*character*/) override {
    if (UIManager* ui = UIManager::instance()) ui->GameFailed("You killed the Neighbour");
  }
  void WeaponDropped(engine::GameObject& pickup) override {
    if (GameManager* m = GameManager::instance()) m->weaponDroped = &pickup;
  }
};
}  // namespace

void InstallKitFlowReceiver(engine::App& app) {
  auto& receiver = app.State<KitFlowReceiver>();
  // Each registering manager gets here; later calls find the same receiver and leave it alone.
  if (kits::GetFlowReceiver(app) != &receiver) kits::SetFlowReceiver(app, &receiver);
}

}  // namespace offline
