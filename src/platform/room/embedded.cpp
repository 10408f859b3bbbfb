/*
 * Runs a room server and its loopback network in one shared Core. Connectors and frame hooks hold
 * only weak pointers and lock them on each call, so once the owner is gone a connector returns
 * null and a hook does nothing.
 */
#include "platform/room/embedded.h"

#include <algorithm>

#include "platform/engine/app.h"

namespace room {

struct EmbeddedServer::Core {
  // Declared before server so that it is destroyed after it: the server runs on what Listen
  // returned.
  LoopbackNetwork network;
  std::unique_ptr<Server> server;
  double now = 0;

  Core(LoopbackOptions n, ServerOptions s) : network(n) {
    server = std::make_unique<Server>(network.Listen("embedded"), std::move(s));
  }
  void Service(double t) {
    // After 5.0, a call with 4.2 services at 5.0 again.
    now = std::max(now, t);
    network.SetTime(now);
    server->Service(now);
  }
};

EmbeddedServer::EmbeddedServer(LoopbackOptions network, ServerOptions server)
    : core_(std::make_shared<Core>(network, std::move(server))) {}

EmbeddedServer::~EmbeddedServer() = default;

void EmbeddedServer::Service(double now) {
  core_->Service(now);
}

Connector EmbeddedServer::MakeConnector() {
  std::weak_ptr<Core> weak = core_;
  return [weak]() -> std::unique_ptr<ClientTransport> {
    auto core = weak.lock();
    if (!core) return nullptr;
    return core->network.Connect("embedded");
  };
}

void EmbeddedServer::AttachTo(engine::App& app) {
  std::weak_ptr<Core> weak = core_;
  app.AddFrameHook(engine::FramePhase::Input, [weak](engine::App& a, double) {
    if (auto core = weak.lock()) core->Service(a.UnscaledTime());
  });
}

Server& EmbeddedServer::GetServer() {
  return *core_->server;
}
LoopbackNetwork& EmbeddedServer::Network() {
  return core_->network;
}

}  // namespace room
