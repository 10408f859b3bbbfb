/*
 * Parses the open world's JSON into an OpenWorldMap and works out the boxes that items, houses and
 * landmarks fill. ParseOpenWorldMap gives up early on text that is not a JSON object or has no
 * items array; otherwise the Read functions fill one map in turn through a shared Reader, which
 * collects the error lines. Fields that are absent keep the defaults of their structs. The goal of
 * props to destroy is checked last, because it depends on how many items survived.
 */
#include "scenes/openworld/openworld_map.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "offline/level/level_data.h"
#include "scenes/content/item_models.h"

namespace scenes::openworld {

namespace {

using nlohmann::json;
using data::ItemId;

// Number, Int, Text and Vec2At return true only when they stored a usable value. A missing key
// returns false without an error line, so the caller decides whether its absence matters; a wrong
// type is reported here.
class Reader {
 public:
  explicit Reader(std::vector<std::string>& errors) : errors_(errors) {}

  void Error(std::string line) { errors_.push_back(std::move(line)); }

  bool Number(const json& o, const char* key, float& out, const std::string& where) {
    if (!o.is_object() || !o.contains(key)) return false;
    if (!o[key].is_number()) {
      Error(fmt::format("{}: field '{}' is not a number", where, key));
      return false;
    }
    out = o[key].get<float>();
    if (!std::isfinite(out)) {
      Error(fmt::format("{}: field '{}' is not finite", where, key));
      return false;
    }
    return true;
  }
  bool Int(const json& o, const char* key, int& out, const std::string& where) {
    float f = 0;
    if (!Number(o, key, f, where)) return false;
    // Clamped before the cast, since converting a float outside int's range is undefined.
    // Fractions are cut toward zero, so 12.7 becomes 12, and whole numbers above 16777216 may lose
    // their last digits on the way through float.
    out = static_cast<int>(std::clamp(f, -1e9f, 1e9f));
    return true;
  }
  bool Text(const json& o, const char* key, std::string& out, const std::string& where) {
    if (!o.is_object() || !o.contains(key)) return false;
    if (!o[key].is_string()) {
      Error(fmt::format("{}: field '{}' is not a string", where, key));
      return false;
    }
    out = o[key].get<std::string>();
    return true;
  }
  // [x, z] or [x, y, z]; `n` numbers.
  bool Vec(const json& v, int n, float* out, const std::string& where) {
    // Longer arrays pass and their extra numbers are ignored, so [1, 2, 3] read with n = 2 gives 1
    // and 2.
    if (!v.is_array() || static_cast<int>(v.size()) < n) {
      Error(fmt::format("{}: expected {} numbers", where, n));
      return false;
    }
    for (int i = 0; i < n; ++i) {
      // 1e39 is a valid JSON number but too large for a float, so the converted value is tested as
      // well as the type.
      if (!v[i].is_number() || !std::isfinite(v[i].get<float>())) {
        Error(fmt::format("{}: expected {} numbers", where, n));
        return false;
      }
      out[i] = v[i].get<float>();
    }
    return true;
  }
  bool Vec2At(const json& o, const char* key, Vector2& out, const std::string& where) {
    if (!o.is_object() || !o.contains(key)) return false;
    // The numbers land in a local array first, so an array with a broken second entry leaves `out`
    // as it was.
    float v[2];
    if (!Vec(o[key], 2, v, where + "." + key)) return false;
    out = Vector2(v[0], v[1]);
    return true;
  }
  bool Vec3(const json& v, Vector3& out, const std::string& where) {
    float f[3];
    if (!Vec(v, 3, f, where)) return false;
    out = Vector3(f[0], f[1], f[2]);
    return true;
  }
  // Channels outside 0..1 are clamped, not rejected, and alpha is 1 whatever the map gives; a
  // missing or broken colour returns the fallback.
  engine::Color Colour(const json& o, const char* key, engine::Color fallback,
                       const std::string& where) {
    if (!o.is_object() || !o.contains(key)) return fallback;
    float f[3];
    if (!Vec(o[key], 3, f, where + "." + key)) return fallback;
    return engine::Color(std::clamp(f[0], 0.0f, 1.0f), std::clamp(f[1], 0.0f, 1.0f),
                         std::clamp(f[2], 0.0f, 1.0f), 1);
  }

 private:
  std::vector<std::string>& errors_;
};

void ReadRun(const json& doc, Reader& r, RunSettings& run) {
  // Without a run section the fields are read from an empty object, so the defaults pass through
  // the same checks. The reference keeps the temporary alive.
  const json& o = doc.contains("run") ? doc["run"] : json::object();
  if (!doc.contains("run")) r.Error("run: missing; defaults used");
  if (!r.Text(o, "StartObjective", run.StartObjective, "run"))
    r.Error("run: field 'StartObjective' missing");
  r.Int(o, "totalProps", run.totalProps, "run");
  r.Int(o, "cashForStar", run.cashForStar, "run");
  r.Int(o, "cashForProps", run.cashForProps, "run");
  if (!r.Int(o, "timeFor3Start", run.timeFor3Start, "run"))
    r.Error(fmt::format("run: field 'timeFor3Start' missing; {} used", run.timeFor3Start));
  if (!r.Int(o, "timeFor2Star", run.timeFor2Star, "run"))
    r.Error(fmt::format("run: field 'timeFor2Star' missing; {} used", run.timeFor2Star));
  // totalProps is left out of this loop because its range depends on the number of items, which
  // ParseOpenWorldMap checks later.
  for (auto [value, key] : {std::pair{&run.cashForStar, "cashForStar"},
                            std::pair{&run.cashForProps, "cashForProps"},
                            std::pair{&run.timeFor3Start, "timeFor3Start"},
                            std::pair{&run.timeFor2Star, "timeFor2Star"}}) {
    if (*value < 0) {
      r.Error(fmt::format("run: field '{}' is negative ({}); 0 used", key, *value));
      *value = 0;
    }
  }
  // Runs after negatives are raised to 0, so it compares final values: -5 and 480 become 0 and 480
  // above, then 480 and 480 here.
  if (run.timeFor3Start < run.timeFor2Star) {
    r.Error(fmt::format("run: timeFor3Start {} is below timeFor2Star {}; raised to it",
                        run.timeFor3Start, run.timeFor2Star));
    run.timeFor3Start = run.timeFor2Star;
  }
}

void ReadGuns(const json& doc, Reader& r, std::vector<offline::GunsGame>& guns) {
  if (!doc.contains("guns") || !doc["guns"].is_array()) {
    r.Error("guns: missing; no guns to earn");
    return;
  }
  // The index counts skipped entries too, so an error names the entry's place in the file.
  int index = 0;
  for (const json& g : doc["guns"]) {
    const std::string where = fmt::format("guns[{}]", index++);
    offline::GunsGame step;
    if (!r.Int(g, "gunindex", step.gunindex, where)) {
      r.Error(where + ": field 'gunindex' missing; step skipped");
      continue;
    }
    if (step.gunindex < 0) {
      r.Error(fmt::format("{}: gunindex {} is out of range; step skipped", where, step.gunindex));
      continue;
    }
    if (!r.Number(g, "gunsPoint", step.gunsPoint, where)) {
      r.Error(where + ": field 'gunsPoint' (damage needed) missing; step skipped");
      continue;
    }
    if (step.gunsPoint < 0) {
      r.Error(fmt::format("{}: gunsPoint {} is negative; 0 used", where, step.gunsPoint));
      step.gunsPoint = 0;
    }
    r.Int(g, "gunSwitchCash", step.gunSwitchCash, where);
    step.gunSwitchCash = std::max(step.gunSwitchCash, 0);
    // Tests the kept steps, not the file position: if guns[0] is skipped, the next usable step
    // becomes the unlocked one.
    step.isLocked = !guns.empty();  // the first step is the gun the run starts with
    guns.push_back(step);
  }
  if (guns.size() < 2) r.Error(fmt::format("guns: {} usable step(s); at least 2 needed", guns.size()));
}

// The caller must have checked that "items" is an array, because reading a missing key from a
// const json object is undefined.
void ReadItems(const json& doc, Reader& r, std::vector<MapItem>& items) {
  std::set<std::string> ids;
  int index = 0;
  for (const json& o : doc["items"]) {
    const std::string where = fmt::format("items[{}]", index++);
    MapItem item;
    if (!r.Text(o, "id", item.id, where) || item.id.empty()) {
      r.Error(where + ": field 'id' missing; item skipped");
      continue;
    }
    // From here on messages carry the id as well as the position, which makes an entry easier to
    // find in a long list.
    const std::string named = where + " '" + item.id + "'";
    std::string kind;
    if (!r.Text(o, "kind", kind, named)) {
      r.Error(named + ": field 'kind' missing; item skipped");
      continue;
    }
    const auto id = offline::ItemKindFromName(kind);
    if (!id) {
      r.Error(fmt::format("{}: unknown item kind '{}'; item skipped", named, kind));
      continue;
    }
    item.kind = *id;
    // The key is tested first because operator[] on a const json object must not be given a
    // missing one.
    if (!o.contains("at") || !r.Vec3(o["at"], item.at, named + ".at")) {
      r.Error(named + ": field 'at' missing or broken; item skipped");
      continue;
    }
    r.Number(o, "yaw", item.yaw, named);
    // A missing health keeps the default of 50 without a message; only a value that was given and
    // isn't positive is reported.
    if (r.Number(o, "health", item.health, named) && item.health <= 0) {
      r.Error(fmt::format("{}: health {} is not positive; 50 used", named, item.health));
      item.health = 50;
    }
    // The id is recorded last, so an entry skipped for another reason doesn't block a later sound
    // entry with the same id.
    if (!ids.insert(item.id).second) {
      r.Error(fmt::format("{}: duplicate id; item skipped", named));
      continue;
    }
    items.push_back(std::move(item));
  }
}

// Missing lists count as empty and give no error, so a map may leave out streets, houses, the park
// or landmarks.
void ReadPlaces(const json& doc, Reader& r, OpenWorldMap& map) {
  int index = 0;
  for (const json& o : doc.value("streets", json::array())) {
    const std::string where = fmt::format("streets[{}]", index++);
    Street s;
    r.Text(o, "name", s.name, where);
    if (!r.Vec2At(o, "from", s.from, where) || !r.Vec2At(o, "to", s.to, where)) {
      r.Error(where + ": needs 'from' and 'to'; street skipped");
      continue;
    }
    r.Number(o, "width", s.width, where);
    s.width = std::clamp(s.width, 1.0f, 40.0f);
    map.streets.push_back(s);
  }
  index = 0;
  for (const json& o : doc.value("houses", json::array())) {
    const std::string where = fmt::format("houses[{}]", index++);
    House h;
    r.Text(o, "name", h.name, where);
    // A house under 2 m on either side is dropped, while an odd height below is clamped to 2.5..30
    // m and kept.
    if (!r.Vec2At(o, "center", h.center, where) || !r.Vec2At(o, "size", h.size, where) ||
        h.size.x < 2 || h.size.y < 2) {
      r.Error(where + ": needs 'center' and a 'size' of at least 2 m; house skipped");
      continue;
    }
    r.Number(o, "height", h.height, where);
    h.height = std::clamp(h.height, 2.5f, 30.0f);
    std::string facing = "south";
    r.Text(o, "facing", facing, where);
    // Any facing but "north" means south, and so does a missing one.
    h.facesSouth = facing != "north";
    h.wall = r.Colour(o, "wall", h.wall, where);
    h.roof = r.Colour(o, "roof", h.roof, where);
    map.houses.push_back(h);
  }
  if (doc.contains("park")) {
    const json& o = doc["park"];
    r.Text(o, "name", map.park.name, "park");
    r.Vec2At(o, "min", map.park.min, "park");
    r.Vec2At(o, "max", map.park.max, "park");
    int t = 0;
    for (const json& tree : o.value("trees", json::array())) {
      float v[2];
      if (r.Vec(tree, 2, v, fmt::format("park.trees[{}]", t++))) map.park.trees.push_back({v[0], v[1]});
    }
    if (o.contains("pond")) {
      r.Vec2At(o["pond"], "center", map.park.pondCenter, "park.pond");
      r.Number(o["pond"], "radius", map.park.pondRadius, "park.pond");
      // A negative radius becomes 0, which TownLayout takes as no pond.
      map.park.pondRadius = std::clamp(map.park.pondRadius, 0.0f, 30.0f);
    }
  }
  index = 0;
  static const std::pair<const char*, Landmark::Kind> kLandmarks[] = {
      {"fountain", Landmark::Kind::Fountain}, {"water_tower", Landmark::Kind::WaterTower},
      {"shop", Landmark::Kind::Shop},         {"garage", Landmark::Kind::Garage},
      {"clock_tower", Landmark::Kind::ClockTower}};
  for (const json& o : doc.value("landmarks", json::array())) {
    const std::string where = fmt::format("landmarks[{}]", index++);
    Landmark l;
    std::string kind;
    r.Text(o, "kind", kind, where);
    // A missing kind matches no table entry either, so it is reported and skipped in the same way
    // as an unknown one.
    const auto* found = std::find_if(std::begin(kLandmarks), std::end(kLandmarks),
                                     [&](const auto& k) { return kind == k.first; });
    if (found == std::end(kLandmarks)) {
      r.Error(fmt::format("{}: unknown landmark kind '{}'; skipped", where, kind));
      continue;
    }
    l.kind = found->second;
    r.Text(o, "name", l.name, where);
    if (!r.Vec2At(o, "at", l.at, where)) {
      r.Error(where + ": field 'at' missing; skipped");
      continue;
    }
    r.Vec2At(o, "size", l.size, where);
    r.Number(o, "height", l.height, where);
    map.landmarks.push_back(l);
  }
}

void ReadActors(const json& doc, Reader& r, OpenWorldMap& map) {
  int index = 0;
  for (const json& s : doc.value("playerSpawns", json::array())) {
    // Four numbers: x, y, z and yaw, so [3, 0, -4, 90] is the point (3, 0, -4) turned by 90
    // degrees.
    float v[4];
    if (r.Vec(s, 4, v, fmt::format("playerSpawns[{}]", index++)))
      map.playerSpawns.push_back({Vector3(v[0], v[1], v[2]), v[3]});
  }
  if (map.playerSpawns.empty()) {
    r.Error("playerSpawns: none; the player starts at the origin");
    map.playerSpawns.push_back({});
  }
  index = 0;
  for (const json& s : doc.value("neighbourSpawns", json::array())) {
    Vector3 p;
    if (r.Vec3(s, p, fmt::format("neighbourSpawns[{}]", index++))) map.neighbourSpawns.push_back(p);
  }
  // The fallback entry also guarantees that front() below has something to return.
  if (map.neighbourSpawns.empty()) {
    r.Error("neighbourSpawns: none; the neighbour starts at the origin");
    map.neighbourSpawns.push_back(Vector3(0));
  }
  // The first spawn is the default; a broken neighbourRevivePoint is reported and leaves it in
  // place, since Vec3 writes only on success.
  map.neighbourRevivePoint = map.neighbourSpawns.front();
  if (doc.contains("neighbourRevivePoint"))
    r.Vec3(doc["neighbourRevivePoint"], map.neighbourRevivePoint, "neighbourRevivePoint");
  index = 0;
  for (const json& s : doc.value("neighbourRoute", json::array())) {
    Vector3 p;
    if (r.Vec3(s, p, fmt::format("neighbourRoute[{}]", index++))) map.neighbourRoute.push_back(p);
  }
}

}  // namespace

// The boxes must overlap on all three axes. The comparisons are strict, so boxes that just touch,
// such as 0..2 and 2..4, don't overlap.
bool Box3::Overlaps(const Box3& o) const {
  return min.x < o.max.x && o.min.x < max.x && min.y < o.max.y && o.min.y < max.y &&
         min.z < o.max.z && o.min.z < max.z;
}

// Takes the model's own box, turns it by quarter turns and moves it to the item's place, so the
// result stays axis-aligned.
Box3 ItemBounds(const MapItem& item) {
  const content::Model& model = content::ItemModel(item.kind);
  Vector3 lo = model.boundsMin, hi = model.boundsMax;
  // Quarter turns about +Y: (x, z) -> (z, -x) per turn.
  const int turns = static_cast<int>(std::lround(item.yaw / 90.0f)) & 3;
  for (int t = 0; t < turns; ++t) {
    // Negation swaps the ends of the old x range, so the new minimum comes from hi.x: x 0..1 and z
    // -2..3 turn into x -2..3 and z -1..0.
    const Vector3 a(lo.z, lo.y, -hi.x), b(hi.z, hi.y, -lo.x);
    lo = a;
    hi = b;
  }
  return {item.at + lo, item.at + hi};
}

Box3 HouseBounds(const House& h) {
  // The roof overhangs by 0.4 m; the porch steps stand 1.2 m out of the front.
  const float front = h.facesSouth ? -1.0f : 1.0f;
  // The box reaches the ridge over its whole footprint: a house 10 m wide with 5 m walls is 8 m
  // high.
  Box3 box{Vector3(h.center.x - h.size.x / 2, 0, h.center.y - h.size.y / 2),
           Vector3(h.center.x + h.size.x / 2, h.height + h.size.x * 0.3f, h.center.y + h.size.y / 2)};
  // Only the side with the door grows, toward -Z for a house that faces south.
  if (front < 0)
    box.min.z -= 1.2f;
  else
    box.max.z += 1.2f;
  return box;
}

// The fixed kinds repeat the widest radius or half side drawn by AddLandmark, so round ones get a
// square box around them.
Box3 LandmarkBounds(const Landmark& l) {
  Vector2 half;
  float height = l.height;
  switch (l.kind) {
    case Landmark::Kind::Fountain: half = Vector2(3.2f); height = 3; break;
    case Landmark::Kind::WaterTower: half = Vector2(4.0f); height = 18; break;
    case Landmark::Kind::ClockTower: half = Vector2(2.0f); height = 14; break;
    case Landmark::Kind::Shop:
    case Landmark::Kind::Garage: half = l.size * 0.5f; break;
  }
  // A shop or garage without a height would be flat, so the box is at least 1 m high.
  return {Vector3(l.at.x - half.x, 0, l.at.y - half.y),
          Vector3(l.at.x + half.x, std::max(height, 1.0f), l.at.y + half.y)};
}

// An empty `map` means the text was unusable. With a map present, `errors` can still hold lines
// about entries that were skipped or corrected.
MapLoad ParseOpenWorldMap(std::string_view text) {
  MapLoad load;
  // With exceptions off, bad syntax gives a discarded value, which the next test catches.
  const json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    load.errors.push_back("not a JSON object");
    return load;
  }
  if (!doc.contains("items") || !doc["items"].is_array()) {
    load.errors.push_back("items: missing");
    return load;
  }
  // The reader holds a reference to load.errors, so its lines go straight into the result.
  Reader r(load.errors);
  OpenWorldMap map;
  r.Text(doc, "name", map.name, "map");
  ReadRun(doc, r, map.run);
  ReadGuns(doc, r, map.guns);
  ReadItems(doc, r, map.items);
  ReadPlaces(doc, r, map);
  ReadActors(doc, r, map);
  const int count = static_cast<int>(map.items.size());
  if (count == 0) r.Error("items: none usable; nothing to destroy");
  // The lower bound is 1, or 0 when there are no items, because std::clamp needs its low bound not
  // above the high one. With 20 items, 0 becomes 1 and 50 becomes 20.
  const int held = std::clamp(map.run.totalProps, std::min(1, count), count);
  if (held != map.run.totalProps) {
    r.Error(fmt::format("run: totalProps {} held to {} ({} items on the map)", map.run.totalProps,
                        held, count));
    map.run.totalProps = held;
  }
  load.map = std::move(map);
  return load;
}

MapLoad LoadOpenWorldMap(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    MapLoad load;
    load.errors.push_back("cannot read " + file.filename().string());
    return load;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseOpenWorldMap(text.str());
}

}  // namespace scenes::openworld
