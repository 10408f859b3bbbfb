#pragma once
// The levels as content: one JSON file per level in assets/levels/, read in file-name order.
// A file that cannot make a playable level is left out with a log line naming the file and
// the field; the rest still load.
//
//   {"ItemsList": "Smash the kitchen", "levelTime": 120, "time3Star": 70, "time2Star": 40,
//    "cashForStar": 100, "cashForProp": 20, "cashForTime": 2,
//    "player": {"position": [0, 0, -20], "yaw": 0},
//    "neighbour": {"position": [8, 0, 1], "yaw": 0},        // optional before level 3
//    "patrol": [[8, 0, 1], [0, 0, 1]],                        // the neighbour's route
//    "items": [{"kind": "bottle", "position": [3, 0, -7], "yaw": 0, "health": 50}]}
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/item_id.h"
#include "platform/base/math.h"

namespace offline {

struct LevelSpot {
  engine::Vector3 position{0.0f};
  float yaw = 0;  // degrees
};

struct LevelItem {
  data::ItemId kind = data::ItemId::bottle;
  LevelSpot at;
  float health = 50;
};

struct LevelDef {
  std::string name;  // the file's stem: "level_01"
  std::string ItemsList;
  int32_t levelTime = 0, time3Star = 0, time2Star = 0;
  int32_t cashForStar = 0, cashForProp = 0, cashForTime = 0;
  LevelSpot player;
  std::optional<LevelSpot> neighbour;
  std::vector<engine::Vector3> patrol;
  std::vector<LevelItem> items;
};

// Whether a point stands on the walkable area (the neighbour's navigation mesh).
using WalkableTest = std::function<bool(const engine::Vector3& point)>;

// The item kind written as its identifier ("sedan", "cup_board"); none for anything else.
std::optional<data::ItemId> ItemKindFromName(std::string_view name);
std::string_view ItemKindName(data::ItemId kind);

// One level from its text; `index` is its place in the list (0-based: the neighbour is needed
// from index 2 on). Each problem is appended to `problems` as "level NAME: FIELD: what".
std::optional<LevelDef> ParseLevel(const std::string& name, std::string_view json, int index,
                                   const WalkableTest& walkable,
                                   std::vector<std::string>& problems);

struct LevelList {
  std::vector<LevelDef> levels;
  std::vector<std::string> problems;  // also written to the App's log as warnings
};
// Every *.json under `dir`, in name order; broken ones are skipped.
LevelList LoadLevels(const std::filesystem::path& dir, const WalkableTest& walkable);

// The stored current level as an index of a list of `count` levels: one beyond it (or below
// 0) is clamped, with a log line; -1 for an empty list.
int ClampLevelIndex(int stored, int count);

}  // namespace offline
