#pragma once
// A bot's play of the open world through the same input a player gives: taps on the menu (Play,
// Open World) and on the run's panels (Start, Hint, Revive), and in the town the move axes, look
// deltas, fire and reload. It reads what a player could see: the panels and texts, its own
// character and camera, the items standing about and the neighbour when it is out. It walks the
// navigation mesh to the nearest standing item away from the neighbour, shoots it from a few
// metres, asks for a hint when it has seen nothing to shoot for a while, and keeps its distance
// from the neighbour.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "sim/hands.h"
#include "sim/offline_hunter.h"
#include "sim/steering.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace sim {

// What happened, in order, as the bot saw it.
struct OpenWorldEvent {
  double t = 0;
  std::string kind;  // run_start, item_destroyed, gun_earned, hint_used, revive_asked,
                     // run_complete, run_failed
  std::string text;  // item kind, the unlock message, the objective or the failure message
  int stars = 0;     // run_complete
  int cash = 0;      // run_complete: cash the run paid
  std::string time;  // run_complete: the timer as shown; run_failed too
};

class OpenWorldBot {
 public:
  // Acts from the App's Input phase from now on; the App outlives the bot.
  explicit OpenWorldBot(engine::App& app);
  ~OpenWorldBot();
  OpenWorldBot(const OpenWorldBot&) = delete;
  OpenWorldBot& operator=(const OpenWorldBot&) = delete;

  std::function<void(const OpenWorldEvent&)> onEvent;

  bool Done() const { return done_; }
  bool Failed() const { return failed_; }
  int Shots() const { return shots_; }
  int Destroyed() const { return destroyed_; }
  int Guns() const { return guns_; }
  int Hints() const { return hints_; }
  const std::string& Doing() const { return doing_; }

 private:
  void Act(double dt);
  void Menu();
  void InRun(double dt);
  void Play(double dt);
  void Emit(OpenWorldEvent e);
  std::string TextAt(const std::string& path) const;

  engine::App& app_;
  Hands hands_;
  int hook_ = 0;
  double next_ = 0;
  std::string doing_ = "starting";
  bool done_ = false, failed_ = false, started_ = false, ended_ = false;
  int cashBefore_ = 0;
  int shots_ = 0, lastBullets_ = -1, destroyed_ = 0, guns_ = 0, hints_ = 0;
  bool firing_ = false;
  std::string lastUnlock_;
  double lastShotAt_ = 0;
  StandingItems standing_;
  engine::Ref<engine::GameObject> target_;
  double targetSince_ = 0;
  std::vector<engine::Ref<engine::GameObject>> skipped_;  // gave up on reaching these
  NavWalk walk_;
  ItemShooter shooter_;
};

}  // namespace sim
