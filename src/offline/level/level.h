#pragma once
// One level of the level mode: a scene object shown only while it is played; its items sit
// under it, so only the current level's items start and register.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace offline {

class Level : public engine::Component {
 public:
  std::string ItemsList;  // the objective text of the start screen
  int32_t levelsProp = 0;
  std::vector<engine::Ref<engine::GameObject>> ObjectToDisable;
  int32_t cashForStar = 0;
  int32_t cashForProp = 0;
  int32_t cashForTime = 0;
  engine::Ref<engine::GameObject> playerStartPosition;
  engine::Ref<engine::GameObject> neighbourPosition;
  // The waypoint group the neighbour patrols: its children in sibling order.
  engine::Ref<engine::GameObject> neighbourWP;

  virtual int32_t levelTime() { return levelTime_; }
  virtual void levelTime(int32_t value) { levelTime_ = value; }
  virtual int32_t time3Star() { return time3Star_; }
  virtual void time3Star(int32_t value) { time3Star_ = value; }
  virtual int32_t time2Star() { return time2Star_; }
  virtual void time2Star(int32_t value) { time2Star_ = value; }

 protected:
  Level() = default;

  int32_t levelTime_ = 0;
  int32_t time3Star_ = 0;
  int32_t time2Star_ = 0;
};

enum class LevelMode { TimeTrial = 0, FreeTime = 1 };

// A level whose times are set on it: every accessor reports (and stores) its own field.
class LevelTimeTrial : public Level {
 public:
  int32_t levelsTime = 0;
  int32_t timeFor3Star = 0;
  int32_t timeFor2Star = 0;

  LevelTimeTrial() = default;
  void Awake() override;

  int32_t levelTime() override { return levelTime_ = levelsTime; }
  void levelTime(int32_t) override { levelTime_ = levelsTime; }
  int32_t time3Star() override { return time3Star_ = timeFor3Star; }
  void time3Star(int32_t) override { time3Star_ = timeFor3Star; }
  int32_t time2Star() override { return time2Star_ = timeFor2Star; }
  void time2Star(int32_t) override { time2Star_ = timeFor2Star; }
};

// The patrol route of `level`: its waypoint group's children, in order.
std::vector<engine::Vector3> PatrolRoute(Level& level);

}  // namespace offline
