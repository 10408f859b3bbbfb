/*
 * Gives an App its room client, made on first use and driven by the App's frame hooks. Holder does
 * the setup once; the other functions go through it, and a connect without a connector starts an
 * embedded server.
 */
#include "platform/room/app_client.h"

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/room/network_view.h"

#include <fmt/format.h>

namespace room {
namespace {

// Per-App holder; lives in the App's state and dies with the App.
struct AppRoom {
  std::unique_ptr<Client> client;
  std::unique_ptr<EmbeddedServer> embedded;  // made on the first connect without a connector
  Connector connector;
};

engine::LogLevel ToEngine(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return engine::LogLevel::Debug;
    case LogLevel::Info:
      return engine::LogLevel::Info;
    case LogLevel::Warning:
      return engine::LogLevel::Warning;
    case LogLevel::Error:
      return engine::LogLevel::Error;
  }
  return engine::LogLevel::Info;
}

AppRoom& Holder(engine::App& app) {
  AppRoom& h = app.State<AppRoom>();
  // A second pass would add the frame hooks twice.
  if (h.client) return h;
  // The lambdas below keep these two pointers, so the holder must stay at one address while the
  // hooks can run.
  AppRoom* holder = &h;
  engine::App* owner = &app;
  h.client = std::make_unique<Client>([holder, owner]() -> std::unique_ptr<ClientTransport> {
    // Read at each connect, so a connector set after the client was made serves the next one.
    if (holder->connector) return holder->connector();
    if (!holder->embedded) {
      ServerOptions options;
      options.log = [owner](LogLevel level, std::string_view line) {
        owner->GetLog().Write(ToEngine(level), fmt::format("room server: {}", line), owner->Time());
      };
      holder->embedded = std::make_unique<EmbeddedServer>(LoopbackOptions{}, std::move(options));
    }
    return holder->embedded->MakeConnector()();
  });
  h.client->SetLogSink([owner](LogLevel level, std::string_view line) {
    owner->GetLog().Write(ToEngine(level), line, owner->Time());
  });
  UseEngineObjects(app);
  app.AddFrameHook(engine::FramePhase::Input, [holder](engine::App& a, double) {
    const double now = a.UnscaledTime();
    // The server goes first, so what it sends can reach the client in the same frame.
    if (holder->embedded) holder->embedded->Service(now);
    holder->client->Service(now);
  });
  app.AddFrameHook(engine::FramePhase::AfterUpdate, [holder](engine::App& a, double) {
    holder->client->SendOutgoingCommands();
    // What the client sent this frame reaches its own embedded server in the same frame.
    if (holder->embedded) holder->embedded->Service(a.UnscaledTime());
  });
  return h;
}

}  // namespace

Client& AppClient(engine::App& app) {
  return *Holder(app).client;
}

Client& CurrentClient() {
  return AppClient(engine::App::Current());
}

void SetAppConnector(engine::App& app, Connector connector) {
  Holder(app).connector = std::move(connector);
}

EmbeddedServer* AppEmbeddedServer(engine::App& app) {
  // Creates the client if there was none, but not a server.
  return Holder(app).embedded.get();
}

void AppClientListening::Start(engine::App& app, ClientListener* listener) {
  if (listening_) return;
  AppClient(app).AddListener(listener);
  listening_ = true;
}

void AppClientListening::Stop(engine::App& app, ClientListener* listener) {
  // Returns before AppClient, which would create a client.
  if (!listening_) return;
  AppClient(app).RemoveListener(listener);
  listening_ = false;
}

}  // namespace room
