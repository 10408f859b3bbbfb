#pragma once
// A bot player of one App. It looks at what the App's screens show and acts only as a player
// does: taps on buttons, rows and drop-down entries, typing in fields, and in the match the
// same input a player gives. It never calls game code: the real menu scene takes it online
// (name, region, gun, mode, random join or custom room) and the real match scene plays it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/random.h"
#include "sim/hands.h"
#include "sim/match_bot.h"

namespace engine {
class App;
class Dropdown;
}  // namespace engine

namespace sim {

struct BotPlan {
  int room = 1;   // 1-based
  int index = 0;  // order of arrival in its room; 0 makes the custom room
  std::string name;
  // A returning player's device has the name stored from before; a new player types it on
  // the first-run name panel.
  bool returning = false;
  std::string regionName;  // the region drop-down entry to pick
  std::string mode = "PropHunt";
  bool custom = false;   // go through the custom room screen / the room list
  std::string roomName;  // the custom room to create (index 0) or to tap in the list
  int players = 6, rounds = 4, minutes = 3;
  uint64_t seed = 1;
  // Waits at its last tap before joining (the mode button or the room row) until released.
  bool holdJoin = false;
};

class Bot {
 public:
  // Acts from the App's Input phase from now on; the App outlives the bot.
  Bot(engine::App& app, BotPlan plan);
  ~Bot();
  Bot(const Bot&) = delete;
  Bot& operator=(const Bot&) = delete;

  // The player picks up the phone `delay` seconds from now: until then the bot only watches.
  void Begin(double delay = 0);
  bool Begun() const { return begun_; }
  const BotPlan& Plan() const { return plan_; }
  // The last thing the bot did or waited for, for reports of a stuck run.
  const std::string& Doing() const { return doing_; }
  // Shots fired in matches so far.
  int Shots() const { return match_ ? match_->Shots() : 0; }
  // Held at its last tap before joining (see BotPlan::holdJoin).
  bool AtJoin() const { return atJoin_; }
  // Lets a held bot take that tap `delay` seconds from now.
  void ReleaseJoin(double delay);

  // The player leaves the match through its pause panel's Home button; when `comeBack`, it
  // goes back into the same room from the menu `backAfter` seconds after reaching it.
  void Leave(bool comeBack, double backAfter);
  // Asked to leave, and not yet back in a match scene.
  bool Leaving() const { return leave_ != LeaveState::None; }
  // Left for good: it waits in the menu.
  bool Gone() const { return leave_ == LeaveState::Away && !comeBack_; }

  // One look at the screen and at most one action.
  void Act();

 private:
  void MenuStep();
  void MatchStep();
  bool LeaveStep();
  // This bot makes the custom room (a room maker coming back joins it from the list).
  bool MakesRoom() const { return plan_.index == 0 && !rejoins_; }
  bool Region();
  bool Gun();
  bool Advert();
  bool ModeChoice();
  bool CustomForm();
  bool RoomRow();
  // True (waiting) while the join tap is held back.
  bool HeldAtJoin();
  // Opens `dropdown` or, when it is open, taps its entry `option`. False when already chosen.
  bool Choose(engine::Dropdown* dropdown, const std::string& option);
  void Did(std::string what, double minThink = 0.3, double maxThink = 1.0);
  void Wait(std::string what, double seconds = 0.2);

  engine::App& app_;
  BotPlan plan_;
  Hands hands_;
  engine::Rng rng_;
  int hook_ = 0;
  bool begun_ = false;
  double next_ = 0;  // unscaled App time of the next look
  std::string doing_ = "waiting to start";
  int gunPages_ = 0;  // guns to page past before picking an owned one
  int paged_ = 0;
  int createAttempts_ = 0;
  bool askedForCash_ = false;
  bool atJoin_ = false;
  bool released_ = false;
  std::unique_ptr<MatchBot> match_;
  enum class LeaveState { None, Tapping, Away };
  LeaveState leave_ = LeaveState::None;
  bool comeBack_ = false;
  bool rejoins_ = false;
  double backAfter_ = 0;
};

}  // namespace sim
