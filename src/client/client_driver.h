#pragma once
// The whole game client stepped in virtual time by a program (the screenshot run, the window
// tests): bot devices beside it on its server, and taps through the App's UI as a player's.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/game_client.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine
namespace match {
class NetworkManager;
}
namespace sim {
class Hands;
}

namespace client {

struct BotDevice;

class ClientDriver {
 public:
  static constexpr double kDt = 1.0 / 30.0;
  static constexpr const char* kMenu = "MenuCanvas";

  // ok() is false, with *error, when the client cannot start.
  ClientDriver(const ClientOptions& options, std::string* error);
  virtual ~ClientDriver();
  ClientDriver(const ClientDriver&) = delete;
  ClientDriver& operator=(const ClientDriver&) = delete;

  bool ok() const { return client_ != nullptr; }
  GameClient& client() { return *client_; }
  engine::App& app() { return client_->App(); }
  sim::Hands hands();

  // One frame of the client and of every bot device.
  void Frame();
  // Frames until `done`, at most `seconds` of virtual time; whether it came.
  bool Until(const std::function<bool()>& done, double seconds);

  // The menu canvas's object at `path`, whether it shows, a tap on it (and three frames).
  engine::GameObject* Find(const std::string& path);
  bool Shown(const std::string& path);
  bool Tap(const std::string& path);
  bool InWorld(const char* name);

  // A bot device that reaches a room of `mode` first, so the player joins second.
  bool FirstInRoom(const std::string& mode);
  // Names the player when asked and walks the menus to the online mode choice. `screen` hears
  // each menu screen ("name", "modes", "gun shop", "home") before it is left; false stops.
  bool ToModeChoice(const std::function<bool(const std::string& screen)>& screen = {});

  match::NetworkManager* Match();

 private:
  std::unique_ptr<GameClient> client_;
  std::vector<std::unique_ptr<BotDevice>> others_;
};

}  // namespace client
