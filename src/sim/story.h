#pragma once
// The simulator's output for people: one line per kill-feed entry, notice, round result,
// leaderboard and game result of each room (as its first bot saw them), every divergence,
// stamped with simulated time; and a progress bar on a terminal during long runs.
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "sim/seen.h"

namespace sim {

// "mm:ss.s" of simulated seconds.
std::string Stamp(double seconds);

class Story : public SeenSink {
 public:
  // `out` is borrowed. With more than one room each line names its room.
  Story(std::ostream& out, int rooms) : out_(out), rooms_(rooms) {}

  // The client whose view tells a room's story (its first bot).
  void SetNarrator(int room, int32_t actor) { narrators_[room] = actor; }
  int32_t Narrator(int room) const {
    auto it = narrators_.find(room);
    return it == narrators_.end() ? -1 : it->second;
  }
  // Names shown in feed lines come from the screens; this one names the narrator's side.
  void Take(const Seen& seen) override;
  // A line of the simulator itself (set-up, summary); room 0 names no room.
  void Say(double t, int room, const std::string& text);
  // Called before any line is written (the progress bar clears itself).
  void SetBeforeLine(std::function<void()> f) { beforeLine_ = std::move(f); }

 private:
  void Line(double t, int room, const std::string& text);

  std::ostream& out_;
  int rooms_;
  std::map<int, int32_t> narrators_;
  std::map<int, int> rounds_;  // round results told per room
  std::function<void()> beforeLine_;
};

// A one-line bar on a terminal (standard error), redrawn at most a few times a second.
class Progress {
 public:
  // Draws only when `enabled` and standard error is a terminal.
  explicit Progress(bool enabled);
  // `fraction` 0..1 of the expected run; `simulated` and `wall` in seconds.
  void Update(double fraction, double simulated, double wall);
  void Clear();

 private:
  bool enabled_;
  bool drawn_ = false;
  double lastWall_ = -1;
};

}  // namespace sim
