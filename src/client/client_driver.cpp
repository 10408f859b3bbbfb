/*
 * Starts a GameClient and advances it, with any bot devices beside it, in fixed kDt steps without
 * drawing. Until is the loop the longer walks build on: FirstInRoom waits on a bot's room client,
 * and ToModeChoice goes from screen to screen by typing and tapping. Apart from ok(), the calls
 * need a client that has started, since they dereference client_.
 */
#include "client/client_driver.h"

#include "client/bot_fill.h"
#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"
#include "sim/hands.h"

namespace client {

ClientDriver::ClientDriver(const ClientOptions& options, std::string* error)
    : client_(GameClient::Start(options, error)) {}

ClientDriver::~ClientDriver() {
  // The bot devices connect through the client's own connector, so they go before the client.
  others_.clear();
  client_.reset();
}

sim::Hands ClientDriver::hands() { return sim::Hands(app()); }

void ClientDriver::Frame() {
  client_->Frame(kDt, false);
  for (auto& o : others_) o->app->Frame(kDt);
}

bool ClientDriver::Until(const std::function<bool()>& done, double seconds) {
  // Ten seconds are about 300 steps. `done` is tested before each frame and once more after the
  // last, so a condition met by the final frame still counts.
  for (double t = 0; t < seconds; t += kDt) {
    if (done()) return true;
    Frame();
  }
  return done();
}

engine::GameObject* ClientDriver::Find(const std::string& path) { return hands().Find(kMenu, path); }
bool ClientDriver::Shown(const std::string& path) { return sim::Hands::Shown(Find(path)); }
bool ClientDriver::InWorld(const char* name) { return app().Objects().Find(name) != nullptr; }

bool ClientDriver::Tap(const std::string& path) {
  const bool tapped = hands().Tap(kMenu, path);
  // The frames run even when the tap missed; the result is the tap's own.
  for (int i = 0; i < 3; ++i) Frame();
  return tapped;
}

bool ClientDriver::FirstInRoom(const std::string& mode) {
  // Takes index 0, which BotFill leaves free by numbering its bots from 1.
  others_.push_back(std::make_unique<BotDevice>(client_->ServerConnector(), "Ava", "Europe", mode, 5, 0));
  return Until([&] { return room::AppClient(*others_.back()->app).InRoom(); }, 60);
}

bool ClientDriver::ToModeChoice(const std::function<bool(const std::string& screen)>& screen) {
  const auto heard = [&](const char* name) { return !screen || screen(name); };
  const char* choice = "OnlineMenu/ModeSelectionMultiplayer";
  const char* shop = "OnlineMenu/GunSelectionMultiplayer/StartGame";
  // Each pass deals with whichever screen shows, so the walk can start at any of them. The limit
  // of 40 ends it when a tap leads nowhere.
  for (int step = 0; step < 40 && !Shown(choice); ++step) {
    Until([&] {
      return Shown("GetPlayerName") || Shown("ModeSelection") || Shown("Home") || Shown(choice) ||
             Shown(shop);
    }, 10);
    if (Shown(choice)) break;
    if (Shown("GetPlayerName")) {
      if (!heard("name")) return false;
      hands().Type(Find("GetPlayerName/PlayerName"), "Robin");
      Tap("GetPlayerName/Save");
    } else if (Shown("ModeSelection")) {
      if (!heard("modes")) return false;
      Tap("ModeSelection/Online");
    } else if (Shown(shop)) {
      if (!heard("gun shop")) return false;
      Tap(shop);
    } else if (Shown("Home") && !Shown("OnlineMenu")) {
      if (!heard("home")) return false;
      Tap("Home/Play");
    } else {
      Frame();
    }
  }
  return Until([&] { return Shown(choice); }, 10);
}

match::NetworkManager* ClientDriver::Match() { return match::NetworkManager::InstanceOf(app()); }

}  // namespace client
