#pragma once
// The embedded default: a room::Server over a LoopbackNetwork inside this process, so one
// process can hold a server and many client Apps. Whoever owns the clock services it: call
// Service(now) from a driver (the simulator, tests), or AttachTo(app) to have an App's Input
// phase do it. Everything runs on the caller's thread and in the caller's time.
#include <memory>

#include "platform/room/client.h"
#include "platform/room/loopback.h"
#include "platform/room/server.h"

namespace engine {
class App;
}

namespace room {

class EmbeddedServer {
 public:
  // Default network: no latency, no loss. Default server: any region code is accepted.
  explicit EmbeddedServer(LoopbackOptions network = {}, ServerOptions server = {});
  ~EmbeddedServer();
  EmbeddedServer(const EmbeddedServer&) = delete;
  EmbeddedServer& operator=(const EmbeddedServer&) = delete;

  // Moves the network clock to `now` (never back) and services the server.
  void Service(double now);
  // Connects a client to this server; valid while the server lives (a dead server looks like
  // a silent one: clients time out).
  Connector MakeConnector();
  // Services this server from the App's Input phase with the App's unscaled time, before the
  // App's room client polls. Safe if the server dies first.
  void AttachTo(engine::App& app);

  Server& GetServer();
  LoopbackNetwork& Network();

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace room
