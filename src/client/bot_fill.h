#pragma once
// Bots that fill the player's room: each is an App of its own in this process, driven by the
// simulator's bot through the same menus and input a player uses. They join once the player is
// in a room, in its region and game mode, and random-join as players do, so they land there.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/room/client.h"

namespace engine {
class App;
}
namespace sim {
class Bot;
}

namespace client {

// One bot on a device of its own: its App, ready in the menu, and the simulator's bot that plays
// it (Begun at once) through the menus into a random room of `mode` in `region`.
struct BotDevice {
  BotDevice(const room::Connector& connector, const std::string& name, const std::string& region,
            const std::string& mode, uint64_t seed, int index, double delay = 0);
  ~BotDevice();
  std::unique_ptr<engine::App> app;
  std::unique_ptr<sim::Bot> bot;  // goes before its App
};

class BotFill {
 public:
  // `connector` makes each bot's connection to the player's server.
  BotFill(engine::App& player, room::Connector connector, uint64_t seed = 1);
  ~BotFill();
  BotFill(const BotFill&) = delete;
  BotFill& operator=(const BotFill&) = delete;

  // Asks for `count` bots (below 0: as many as the room has places left); they come once the
  // player is in a room.
  void Want(int count) { wanted_ = count; }
  int Wanted() const { return wanted_; }
  // One frame of every bot App (the player's App has its own).
  void Frame(double dt);

  int Count() const { return static_cast<int>(bots_.size()); }
  engine::App& BotApp(int index);

 private:
  void Spawn(int count, const std::string& region, const std::string& mode);

  engine::App& player_;
  room::Connector connector_;
  uint64_t seed_;
  int wanted_ = 0;
  std::vector<std::unique_ptr<BotDevice>> bots_;
};

}  // namespace client
