/*
 * Makes an App ready to play: first its room connections and stored name, then the scenes, and
 * last the load of the opening scene. The scenes are registered before that load, which looks one
 * up by name. Both kinds of connector end in the same ENet transport.
 */
#include "sim/device.h"

#include "ads/ads_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/room/address.h"
#include "platform/room/app_client.h"
#include "platform/room/enet/enet_client_transport.h"
#include "scenes/capture/capture_scene.h"
#include "scenes/first/first_scene.h"
#include "scenes/level/level_scene.h"
#include "scenes/menu/menu_content.h"
#include "scenes/menu/menu_scene.h"
#include "scenes/openworld/openworld_scene.h"
#include "scenes/prophunt/prophunt_scene.h"

namespace sim {

namespace {

std::unique_ptr<room::ClientTransport> EnetTo(const room::HostPort& hp) {
  room::EnetClientOptions e;
  e.host = hp.host;
  e.port = hp.port;
  return std::make_unique<room::EnetClientTransport>(e);
}

}  // namespace

room::Connector EnetConnector(const std::string& hostPort) {
  const room::HostPort hp = *room::ParseHostPort(hostPort);
  // The parsed address is copied into the connector, which can therefore outlive this call; each
  // use makes a new transport.
  return [hp] { return EnetTo(hp); };
}

void SetUpDevice(engine::App& app, room::Connector connector, const std::string& storedName,
                 bool firstScene) {
  engine::App::Scope scope(app);
  room::SetAppConnector(app, std::move(connector));
  // A master server sends rooms to game servers over ENet; the embedded server never does.
  room::AppClient(app).SetAddressConnector(
      [](const std::string& address) -> std::unique_ptr<room::ClientTransport> {
        const auto hp = room::ParseHostPort(address);
        // An address that does not parse gives a null transport.
        return hp ? EnetTo(*hp) : nullptr;
      });
  // With no name given the setting is left untouched, not stored as empty.
  if (!storedName.empty()) app.Settings().SetString("playerName", storedName);
  scenes::prophunt::Register(app);
  scenes::capture::Register(app);
  scenes::level::Register(app, scenes::menu::AssetsDir());
  scenes::openworld::Register(app);
  scenes::menu::RegisterMenuScene(app);
  scenes::first::Register(app, scenes::menu::kSceneName);
  // Returns before the advert manager is made below, since the first scene leaves its own.
  if (firstScene) {
    app.Scenes().LoadSceneNow(scenes::first::kSceneName);
    return;
  }
  // The advert manager the first scene leaves behind, its next scene already loaded.
  engine::Ref<engine::GameObject> ads = app.Objects().Create("AdsManager");
  // Kept inactive while the component is added and its next scene cleared, so it becomes active
  // only with that already done.
  ads->SetActive(false);
  ads->AddComponent<ads::AdsManager>().nextSceneName.clear();
  ads->SetActive(true);
  app.Scenes().LoadSceneNow(scenes::menu::kSceneName);
}

}  // namespace sim
