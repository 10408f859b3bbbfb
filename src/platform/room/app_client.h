#pragma once
// The room client of an engine App. Created on first use; polled in the App's Input phase
// (callbacks run there, on the App's frame, with the App current) and flushed in AfterUpdate.
// Its log lines go to the App's log. With no connector set for the App, it connects to an
// embedded server of its own, serviced from the same hook: one App plays alone with no setup.
#include "platform/room/client.h"
#include "platform/room/embedded.h"

namespace engine {
class App;
}

namespace room {

Client& AppClient(engine::App& app);
// The current App's client (engine::App::Current()).
Client& CurrentClient();

// How the App's client connects from now on: ENet to a host, or a shared EmbeddedServer's
// MakeConnector() (the simulator: many Apps, one server).
void SetAppConnector(engine::App& app, Connector connector);

// The App's own embedded server, when it made one (no connector set); null otherwise.
EmbeddedServer* AppEmbeddedServer(engine::App& app);

// A component that hears its App's client while it is enabled: Start from OnEnable, Stop from
// OnDisable. Either may come twice; Stop without a Start does not reach for the client (which
// would make one for an App that never had any).
class AppClientListening {
 public:
  void Start(engine::App& app, ClientListener* listener);
  void Stop(engine::App& app, ClientListener* listener);

 private:
  bool listening_ = false;
};

}  // namespace room
