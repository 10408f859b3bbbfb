#pragma once
// A bot's play of the level mode through the same input a player gives: taps on the menu
// (Play, Level Mode, the level's button, the gun shop's start) and on the level's panels
// (Start, Next Level), and in the level the move axes, look deltas, fire and reload. It reads
// what a player could see: the panels and texts, its own character and camera, the items
// standing in the level and the neighbour when it is out.
//  - Careful (the default): walks the navigation mesh to the nearest standing item, shoots it
//    from a few metres, and keeps away from the neighbour: when it comes near, the bot runs to
//    the place farthest from it and waits there until it has gone.
//  - Careless: walks to `standAt` and stands there in the open.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/base/random.h"
#include "platform/engine/object.h"
#include "sim/hands.h"
#include "sim/offline_hunter.h"
#include "sim/steering.h"

namespace engine {
class App;
class GameObject;
}  // namespace engine

namespace sim {

struct LevelBotPlan {
  int level = 0;           // 0-based level to select in the level list
  bool allLevels = false;  // go on with Next Level after each completion, to the last
  bool careless = false;
  engine::Vector3 standAt{0.0f};  // where a careless bot stands
  uint64_t seed = 1;
};

// What happened, in order, as the bot saw it.
struct LevelEvent {
  double t = 0;
  std::string kind;  // level_start, item_destroyed, neighbour_sighting, level_complete, level_failed
  int level = 0;     // 1-based
  std::string item;  // item_destroyed: the item kind
  int stars = 0;     // level_complete
  int cash = 0;      // level_complete: cash the level paid
  std::string text;  // level_failed: the failure message; level_start: the objective
};

class LevelBot {
 public:
  // Acts from the App's Input phase from now on; the App outlives the bot.
  LevelBot(engine::App& app, LevelBotPlan plan);
  ~LevelBot();
  LevelBot(const LevelBot&) = delete;
  LevelBot& operator=(const LevelBot&) = delete;

  // Called with each event as it happens.
  std::function<void(const LevelEvent&)> onEvent;

  // True once the run is over: the last level completed, or a level failed.
  bool Done() const { return done_; }
  bool Failed() const { return failed_; }
  int Shots() const { return shots_; }
  const std::string& Doing() const { return doing_; }

 private:
  void Act(double dt);
  void Menu();
  void InLevel(double dt);
  void Play(double dt);
  void Emit(LevelEvent e);
  engine::GameObject* Canvas() const;

  engine::App& app_;
  LevelBotPlan plan_;
  Hands hands_;
  engine::Rng rng_;
  int hook_ = 0;
  double next_ = 0;
  engine::Ref<engine::GameObject> canvas_;  // the level scene's canvas last seen
  std::string doing_ = "starting";
  bool done_ = false, failed_ = false;
  int level_ = 0;       // 0-based level being played
  bool started_ = false;  // the level's start button was tapped
  bool ended_ = false;    // this level's end was told
  int cashBefore_ = 0;
  int shots_ = 0, lastBullets_ = -1;
  bool firing_ = false;
  StandingItems standing_;  // items not yet seen destroyed
  engine::Ref<engine::GameObject> target_;
  NavWalk walk_;
  bool fleeing_ = false;
  double hideAt_ = -1;               // when the hiding place was last chosen
  engine::Vector3 hide_{0.0f};
  std::vector<engine::Vector3> places_;  // open places of the level, every 2.5 m
  double calmSince_ = -1;
  int sightings_ = 0;
  ItemShooter shooter_;
};

}  // namespace sim
