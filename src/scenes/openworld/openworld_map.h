#pragma once
// The open world's map as data: streets, houses, the park, landmarks, the destructible items,
// the gun steps and the run settings. Parsing checks every field; a broken entry is reported
// (one line naming the entry and the field) and skipped or held to a sound value, never fatal
// unless the file is not a map at all.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/item_id.h"
#include "offline/openworld_level.h"
#include "platform/base/math.h"

namespace scenes::openworld {

using engine::Vector2;
using engine::Vector3;

struct RunSettings {
  std::string StartObjective;
  int totalProps = 0;  // held to 1..the number of items
  int cashForStar = 0;
  int cashForProps = 0;
  int timeFor3Start = 900;  // seconds spent; never below timeFor2Star
  int timeFor2Star = 480;
};

struct Spawn {
  Vector3 position{0.0f};
  float yaw = 0;  // degrees about +Y
};

struct Street {
  std::string name;
  Vector2 from{0.0f}, to{0.0f};  // x, z of the centre line's ends
  float width = 8;
};

struct House {
  std::string name;
  Vector2 center{0.0f}, size{10.0f};  // x, z
  float height = 5;
  bool facesSouth = true;  // its front door looks toward -Z
  engine::Color wall{1, 1, 1, 1}, roof{0.3f, 0.3f, 0.3f, 1};
};

struct Park {
  std::string name;
  Vector2 min{0.0f}, max{0.0f};
  std::vector<Vector2> trees;
  Vector2 pondCenter{0.0f};
  float pondRadius = 0;
};

struct Landmark {
  enum class Kind { Fountain, WaterTower, Shop, Garage, ClockTower };
  Kind kind = Kind::Fountain;
  std::string name;
  Vector2 at{0.0f};
  Vector2 size{0.0f};  // shop and garage footprints
  float height = 0;
};

struct MapItem {
  std::string id;
  data::ItemId kind = data::ItemId::bottle;
  Vector3 at{0.0f};  // its base
  float yaw = 0;
  float health = 50;
};

struct OpenWorldMap {
  std::string name;
  RunSettings run;
  std::vector<offline::GunsGame> guns;
  std::vector<Spawn> playerSpawns;
  std::vector<Vector3> neighbourSpawns;
  Vector3 neighbourRevivePoint{0.0f};
  std::vector<Vector3> neighbourRoute;
  std::vector<Street> streets;
  std::vector<House> houses;
  Park park;
  std::vector<Landmark> landmarks;
  std::vector<MapItem> items;
};

struct MapLoad {
  std::optional<OpenWorldMap> map;  // empty only when the text is not a map at all
  std::vector<std::string> errors;  // one line per problem
};

MapLoad ParseOpenWorldMap(std::string_view text);
MapLoad LoadOpenWorldMap(const std::filesystem::path& file);

// An axis-aligned box, min and max corners.
struct Box3 {
  Vector3 min{0.0f}, max{0.0f};
  bool Overlaps(const Box3& other) const;
};
// An item's model box at its place (yaw rounded to the nearest quarter turn).
Box3 ItemBounds(const MapItem& item);
Box3 HouseBounds(const House& house);
Box3 LandmarkBounds(const Landmark& landmark);

}  // namespace scenes::openworld
