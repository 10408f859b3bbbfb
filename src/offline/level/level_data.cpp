/*
 * Turns level files into checked LevelDef values. LoadLevels collects and sorts the files and
 * passes each text to ParseLevel, which parses it and lets Read check the fields. The small
 * readers throw Bad at the first problem, and ParseLevel turns that, or a JSON error, into one
 * problem line and no level. One broken file therefore costs only itself.
 */
#include "offline/level/level_data.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/log.h"

namespace offline {

namespace {

using nlohmann::json;

// The place in this table is the ItemId value, and both name lookups rely on it, so the order must
// match the enum and a new kind needs its name at the same place.
constexpr std::array<std::string_view, data::kItemKindCount> kKindNames = {
    "bottle",   "food_basket", "beans_jar", "books",      "flower_plant", "painting",
    "cup_board", "dust_bean",  "hydrants",  "trashbins",  "aircondition", "redbarrel",
    "bluebarrel", "whitebarrel", "mailbox", "wind_shade", "water_pipe",   "van",
    "suv",      "sedan",       "pickup",    "hybrid",     "compact",      "powerbox",
    "tyre",     "wood_chair",  "wood_teble", "umbrella",  "boundry",      "cars",
    "barrel"};

// Reads one level; throws Bad with the field's name on the first problem.
struct Bad {
  std::string field, what;
};

// Returns a reference into `j`, so `j` must outlive the result. A `j` that is no object is
// reported as a missing field too. `path` only lengthens the name in the message, as in
// "items[3]." before "kind".
const json& Need(const json& j, const std::string& field, const std::string& path) {
  if (!j.is_object() || !j.contains(field)) throw Bad{path + field, "missing"};
  return j.at(field);
}

// Accepts whole numbers from 0 to INT32_MAX; 70.0 is refused because JSON reads it as a
// floating-point value. With `required` false an absent field counts as 0.
int32_t Count(const json& j, const std::string& field, bool required = true) {
  if (!required && !j.contains(field)) return 0;
  const json& v = Need(j, field, "");
  if (!v.is_number_integer()) throw Bad{field, "not a whole number"};
  // Read as 64 bits first, so that 3000000000 is reported as too large instead of being cut down
  // to a wrong 32-bit value.
  const int64_t n = v.get<int64_t>();
  if (n < 0) throw Bad{field, fmt::format("negative ({})", n)};
  if (n > INT32_MAX) throw Bad{field, "too large"};
  return static_cast<int32_t>(n);
}

engine::Vector3 Point(const json& v, const std::string& field) {
  if (!v.is_array() || v.size() != 3) throw Bad{field, "not a point [x, y, z]"};
  for (const json& c : v)
    if (!c.is_number()) throw Bad{field, "not a point [x, y, z]"};
  return engine::Vector3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

// The position is required; an absent yaw stays 0, while one that is not a number rejects the
// level.
LevelSpot Spot(const json& j, const std::string& field) {
  const json& s = Need(j, field, "");
  LevelSpot spot;
  spot.position = Point(Need(s, "position", field + "."), field + ".position");
  if (s.contains("yaw")) {
    if (!s.at("yaw").is_number()) throw Bad{field + ".yaw", "not a number"};
    spot.yaw = s.at("yaw").get<float>();
  }
  return spot;
}

// The first failed check leaves by exception, so a LevelDef comes back only when none failed, and
// a file with several mistakes reports them one at a time.
LevelDef Read(const std::string& name, const json& j, int index, const WalkableTest& walkable) {
  if (!j.is_object()) throw Bad{"(file)", "not an object"};
  LevelDef d;
  d.name = name;
  if (j.contains("ItemsList")) {
    if (!j.at("ItemsList").is_string()) throw Bad{"ItemsList", "not a text"};
    d.ItemsList = j.at("ItemsList").get<std::string>();
  }
  d.levelTime = Count(j, "levelTime");
  if (d.levelTime == 0) throw Bad{"levelTime", "zero"};
  d.time3Star = Count(j, "time3Star");
  d.time2Star = Count(j, "time2Star");
  // Stars are judged by the time left, so three stars must ask for at least as much as two, and
  // for no more than the level grants. With levelTime 120, thresholds 70 and 40 pass; 30 and 40
  // fail here, and 130 and 40 fail on the next line.
  if (d.time3Star < d.time2Star) throw Bad{"time3Star", "below time2Star"};
  if (d.time3Star > d.levelTime) throw Bad{"time3Star", "beyond levelTime"};
  d.cashForStar = Count(j, "cashForStar");
  d.cashForProp = Count(j, "cashForProp");
  d.cashForTime = Count(j, "cashForTime");
  d.player = Spot(j, "player");
  if (j.contains("neighbour")) d.neighbour = Spot(j, "neighbour");
  // `index` counts from 0, so 2 is the third level, the first in which LevelManager::StartGame
  // shows the neighbour.
  if (index >= 2 && !d.neighbour) throw Bad{"neighbour", "missing (needed from level 3 on)"};
  if (j.contains("patrol")) {
    const json& route = j.at("patrol");
    if (!route.is_array()) throw Bad{"patrol", "not a list of points"};
    for (size_t i = 0; i < route.size(); ++i) {
      const std::string field = fmt::format("patrol[{}]", i);
      const engine::Vector3 p = Point(route[i], field);
      // An empty `walkable` skips the mesh test, so levels can also be read with no navigation
      // mesh at hand.
      if (walkable && !walkable(p))
        throw Bad{field, fmt::format("({}, {}, {}) is off the navigation mesh", p.x, p.y, p.z)};
      d.patrol.push_back(p);
    }
  }
  // Catches an empty "patrol" list as well as an absent one, since the loop above accepts a list
  // with no points.
  if (d.neighbour && d.patrol.empty()) throw Bad{"patrol", "missing (the neighbour needs a route)"};
  if (d.neighbour && walkable && !walkable(d.neighbour->position))
    throw Bad{"neighbour.position", "off the navigation mesh"};
  const json& items = Need(j, "items", "");
  if (!items.is_array() || items.empty()) throw Bad{"items", "not a list of items"};
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string field = fmt::format("items[{}]", i);
    const json& it = items[i];
    const json& kind = Need(it, "kind", field + ".");
    if (!kind.is_string()) throw Bad{field + ".kind", "not a text"};
    const auto id = ItemKindFromName(kind.get<std::string>());
    if (!id) throw Bad{field + ".kind", fmt::format("unknown item kind '{}'", kind.get<std::string>())};
    LevelItem item;
    item.kind = *id;
    item.at.position = Point(Need(it, "position", field + "."), field + ".position");
    if (it.contains("yaw") && it.at("yaw").is_number()) item.at.yaw = it.at("yaw").get<float>();
    if (it.contains("health")) {
      // The type is tested first because get<float> on a text would throw a JSON exception, which
      // ParseLevel reports without the field's name.
      if (!it.at("health").is_number() || it.at("health").get<float>() <= 0)
        throw Bad{field + ".health", "not a positive number"};
      item.health = it.at("health").get<float>();
    }
    d.items.push_back(item);
  }
  return d;
}

}  // namespace

std::optional<data::ItemId> ItemKindFromName(std::string_view name) {
  for (size_t i = 0; i < kKindNames.size(); ++i)
    if (kKindNames[i] == name) return static_cast<data::ItemId>(i);
  return std::nullopt;
}

// A kind beyond the table gives an empty view rather than reading past its end.
std::string_view ItemKindName(data::ItemId kind) {
  const auto i = static_cast<size_t>(kind);
  return i < kKindNames.size() ? kKindNames[i] : std::string_view();
}

std::optional<LevelDef> ParseLevel(const std::string& name, std::string_view text, int index,
                                   const WalkableTest& walkable,
                                   std::vector<std::string>& problems) {
  try {
    const json j = json::parse(text);
    return Read(name, j, index, walkable);
  } catch (const Bad& bad) {
    problems.push_back(fmt::format("level {}: {}: {}; level skipped", name, bad.field, bad.what));
  } catch (const json::exception& e) {
    problems.push_back(fmt::format("level {}: (file): unreadable: {}; level skipped", name, e.what()));
  }
  return std::nullopt;
}

LevelList LoadLevels(const std::filesystem::path& dir, const WalkableTest& walkable) {
  LevelList out;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With `ec` passed, a folder that cannot be opened gives an empty loop and a problem line below
  // instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  if (ec) out.problems.push_back(fmt::format("levels: {} unreadable: {}", dir.string(), ec.message()));
  // Directory order is unspecified, so sorting is what fixes the level numbers. Names compare as
  // text: level_10 comes before level_2, hence the leading zeros as in level_01.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Counts the levels accepted so far, not the files. If the second of four files is broken, the
    // third is read as index 1, and the neighbour rule applies to that new place.
    const int index = static_cast<int>(out.levels.size());
    if (auto level = ParseLevel(file.stem().string(), text.str(), index, walkable, out.problems))
      out.levels.push_back(std::move(*level));
  }
  for (const std::string& p : out.problems) engine::LogWarning("{}", p);
  return out;
}

int ClampLevelIndex(int stored, int count) {
  if (count <= 0) {
    engine::LogError("levels: no level to play (stored current level {})", stored);
    return -1;
  }
  // With 5 levels a stored 7 gives 4 and a stored -1 gives 0. Only the returned index is
  // corrected; the stored value stays as it was.
  const int clamped = std::clamp(stored, 0, count - 1);
  if (clamped != stored)
    engine::LogWarning("levels: stored CurrentLevel {} names no level of {}; playing level {}",
                       stored, count, clamped);
  return clamped;
}

}  // namespace offline
