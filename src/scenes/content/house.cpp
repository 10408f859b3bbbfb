#include "scenes/content/house.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>

#include "platform/engine/app.h"
#include "platform/engine/render/light.h"
#include "platform/engine/render/render_settings.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"

namespace scenes::content {

namespace {

using engine::Color;

constexpr float kWallHeight = 3.0f, kWallThickness = 0.2f, kDoorWidth = 3.2f,
                kDoorHeight = 2.3f;
constexpr float kTouch = 0.005f;  // boxes closer than this touch, they do not overlap

Color Rgb(int hex) {
  return Color(static_cast<float>((hex >> 16) & 0xff) / 255.0f,
               static_cast<float>((hex >> 8) & 0xff) / 255.0f,
               static_cast<float>(hex & 0xff) / 255.0f, 1.0f);
}

// A colour over one of the renderer's procedural textures, repeated once a metre.
engine::Material Textured(const Color& color, const char* texture) {
  engine::Material m = Paint(color);
  m.texture = texture;
  return m;
}

bool Overlap(const SolidBox& a, const SolidBox& b) {
  const Vector3 lo = glm::max(a.Min(), b.Min()), hi = glm::min(a.Max(), b.Max());
  return hi.x - lo.x > kTouch && hi.y - lo.y > kTouch && hi.z - lo.z > kTouch;
}

SolidBox FromMinMax(const Vector3& lo, const Vector3& hi) {
  return SolidBox{(lo + hi) * 0.5f, hi - lo};
}

// A box of local space turned by `yaw` degrees and moved to `at`: the box round its corners.
SolidBox Turned(const Vector3& lo, const Vector3& hi, const Vector3& at, float yaw) {
  const glm::quat q = engine::Euler(0, yaw, 0);
  Vector3 a(1e9f), b(-1e9f);
  for (int i = 0; i < 8; ++i) {
    const Vector3 corner((i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z);
    const Vector3 p = q * corner;
    a = glm::min(a, p);
    b = glm::max(b, p);
  }
  return FromMinMax(a + at, b + at);
}

// Puts a place together: its look, what blocks, what stands where.
class Planner {
 public:
  Layout layout;

  void Keep(const SolidBox& clear) { clear_.push_back(clear); }

  void Solid(const SolidBox& box, const engine::Material& m, bool wall) {
    look_.Add(Box(box.size), m, Place(box.center));
    (wall ? layout.walls : layout.solids).push_back(box);
  }

  // A wall along X at `z` from x0 to x1 with doors centred at `doors`.
  void WallX(float z, float x0, float x1, std::vector<float> doors, const engine::Material& m) {
    Wall(x0, x1, doors, m, [&](float a, float b, float y0, float y1) {
      return FromMinMax(Vector3(a, y0, z - kWallThickness / 2), Vector3(b, y1, z + kWallThickness / 2));
    });
    for (float d : doors) {
      Keep(FromMinMax(Vector3(d - kDoorWidth / 2 - 0.3f, 0, z - 1.6f),
                      Vector3(d + kDoorWidth / 2 + 0.3f, kDoorHeight, z + 1.6f)));
      for (float off : {-1.2f, 0.0f, 1.2f}) layout.walkways.push_back(Vector3(d, 0, z + off));
    }
  }
  void WallZ(float x, float z0, float z1, std::vector<float> doors, const engine::Material& m) {
    Wall(z0, z1, doors, m, [&](float a, float b, float y0, float y1) {
      return FromMinMax(Vector3(x - kWallThickness / 2, y0, a), Vector3(x + kWallThickness / 2, y1, b));
    });
    for (float d : doors) {
      Keep(FromMinMax(Vector3(x - 1.6f, 0, d - kDoorWidth / 2 - 0.3f),
                      Vector3(x + 1.6f, kDoorHeight, d + kDoorWidth / 2 + 0.3f)));
      for (float off : {-1.2f, 0.0f, 1.2f}) layout.walkways.push_back(Vector3(x + off, 0, d));
    }
  }

  void Floor(float x0, float z0, float x1, float z1, const engine::Material& m, float top = 0) {
    look_.Add(Box(Vector3(x1 - x0, 0.02f, z1 - z0)), m,
              Place(Vector3((x0 + x1) / 2, top - 0.01f, (z0 + z1) / 2)));
  }

  // A piece of furniture; false (and nothing placed) where it would not fit.
  bool Furnish(Piece p, const Vector3& at, float yaw) {
    const Model& model = PieceModel(p);
    const SolidBox bounds = Turned(model.boundsMin, model.boundsMax, at, yaw);
    // A rug is flat: walked over, nothing stands on it as on a solid, and it may lie in a
    // door's way.
    if (p == Piece::Rug) {
      look_.Add(model, Place(at, Vector3(0, yaw, 0)));
      return true;
    }
    if (!Free(bounds)) return false;
    look_.Add(model, Place(at, Vector3(0, yaw, 0)));
    if (p == Piece::Shelf) {
      // Open shelves: each board its own solid, so things stand on every board.
      for (float y : kShelfBoards)
        layout.solids.push_back(
            Turned(Vector3(-0.6f, y, -0.2f), Vector3(0.6f, y + 0.04f, 0.2f), at, yaw));
      for (float y : kShelfBoards)
        for (float x : {-0.38f, 0.0f, 0.38f})
          Stand(y == kShelfBoards[3] ? (x == 0 ? "Vase" : "Bottle") : "Bottle",
                at + engine::Euler(0, yaw, 0) * Vector3(x, y + 0.04f, 0.0f), yaw);
      return true;
    }
    layout.solids.push_back(bounds);
    return true;
  }

  // A run of fence sections from `from` to `to` along X or Z: their look, one solid.
  void Fence(const Vector3& from, const Vector3& to, float yaw) {
    const Model& m = PieceModel(Piece::Fence);
    const Vector3 d = to - from;
    const int n = static_cast<int>(std::lround(glm::length(d) / 2.0f));
    for (int i = 0; i < n; ++i)
      look_.Add(m, Place(from + d * ((static_cast<float>(i) + 0.5f) / static_cast<float>(n)),
                         Vector3(0, yaw, 0)));
    const SolidBox a = Turned(m.boundsMin, m.boundsMax, from, yaw),
                   b = Turned(m.boundsMin, m.boundsMax, to, yaw);
    const Vector3 lo = glm::min(a.Min(), b.Min()), hi = glm::max(a.Max(), b.Max());
    // The ends' sections reach a metre past `from` and `to`: the run's box is what is between.
    const Vector3 along = glm::abs(d) / std::max(glm::length(d), 1e-6f);
    layout.walls.push_back(FromMinMax(lo + along, hi - along));
  }

  // Things on a furniture top: a row across it.
  void OnTop(const SolidBox& top, const std::vector<const char*>& kinds, float yaw) {
    const float along = std::max(top.size.x, top.size.z);
    const bool alongX = top.size.x >= top.size.z;
    const float y = top.Max().y;
    const int n = static_cast<int>(kinds.size());
    for (int i = 0; i < n; ++i) {
      const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) - 0.5f;
      const Vector3 at = top.center + (alongX ? Vector3(t * along, 0, 0) : Vector3(0, 0, t * along));
      Stand(kinds[static_cast<size_t>(i)], Vector3(at.x, y, at.z), yaw);
    }
  }

  // A map object, where it fits: inside no solid, no wall, no other map object, no door's way.
  bool Stand(const std::string& kind, const Vector3& at, float yaw) {
    MapSpot spot{kind, at, yaw};
    const SolidBox b = spot.Bounds();
    if (!Free(b)) return false;
    for (const MapSpot& other : layout.mapObjects)
      if (Overlap(b, other.Bounds())) return false;
    layout.mapObjects.push_back(spot);
    return true;
  }

  // Map objects along the inside of a room's walls, every `step` metres, facing in.
  void AlongWalls(float x0, float z0, float x1, float z1, float step,
                  const std::vector<const char*>& kinds, float inset = 0.5f) {
    size_t k = 0;
    const auto put = [&](float x, float z, float yaw) {
      if (Stand(kinds[k % kinds.size()], Vector3(x, 0, z), yaw)) ++k;
    };
    for (float x = x0 + inset; x <= x1 - inset; x += step) {
      put(x, z0 + inset, 0);
      put(x, z1 - inset, 180);
    }
    for (float z = z0 + inset + step; z <= z1 - inset - step; z += step) {
      put(x0 + inset, z, 90);
      put(x1 - inset, z, 270);
    }
  }

  Layout Done() {
    layout.look = look_.Build("Place");
    return std::move(layout);
  }

  static constexpr float kShelfBoards[4] = {0.0f, 0.66f, 1.32f, 1.96f};

 private:
  bool Free(const SolidBox& b) const {
    for (const auto* list : {&layout.walls, &layout.solids, &clear_})
      for (const SolidBox& o : *list)
        if (Overlap(b, o)) return false;
    return true;
  }

  template <class Make>
  void Wall(float a0, float a1, const std::vector<float>& doors, const engine::Material& m,
            Make make) {
    float from = a0;
    std::vector<float> sorted = doors;
    std::sort(sorted.begin(), sorted.end());
    for (float d : sorted) {
      const float l = d - kDoorWidth / 2, r = d + kDoorWidth / 2;
      if (l > from) Solid(make(from, l, 0, kWallHeight), m, true);
      Solid(make(l, r, kDoorHeight, kWallHeight), m, true);  // the lintel
      from = r;
    }
    if (a1 > from) Solid(make(from, a1, 0, kWallHeight), m, true);
  }

  ModelBuilder look_;
  std::vector<SolidBox> clear_;
};

// Where players start: kept clear of everything (the scene's content lists the same points).
const Vector3 kRoomCentres[] = {{-8, 0, -7.5f}, {8, 0, -7.5f}, {-8, 0, 1}, {8, 0, 1},
                                {-8, 0, 9.5f},  {8, 0, 9.5f}};

void FurnishRooms(Planner& p) {
  const std::vector<const char*> floorKinds = {"FlowerPot", "Television", "Lamp",  "Vase",
                                               "Television", "Bottle",    "FlowerPot", "Vase"};
  // Living room (south-west): a sofa by a coffee table, shelves on two walls.
  p.Furnish(Piece::Rug, Vector3(-5.3f, 0, -9.6f), 90);
  p.Furnish(Piece::Sofa, Vector3(-4.5f, 0, -9.5f), 270);
  if (p.Furnish(Piece::Table, Vector3(-6.0f, 0, -10.0f), 90))
    p.OnTop(p.layout.solids.back(), {"Bottle", "Vase", "Bottle"}, 90);
  for (float z : {-10.5f, -9.0f}) p.Furnish(Piece::Shelf, Vector3(-13.6f, 0, z), 90);
  p.Furnish(Piece::Shelf, Vector3(-3.3f, 0, -11.6f), 0);
  // Kitchen (south-east): counters, stove and fridge on the walls, a table with chairs.
  for (const auto& [x, z, yaw] : {std::tuple{4.0f, -11.55f, 0.0f}, std::tuple{13.55f, -10.6f, 270.0f},
                                  std::tuple{13.55f, -8.5f, 270.0f}}) {
    if (p.Furnish(Piece::Counter, Vector3(x, 0, z), yaw))
      p.OnTop(p.layout.solids.back(), {"Bottle", "Bottle", "FlowerPot", "Bottle"}, yaw);
  }
  p.Furnish(Piece::Stove, Vector3(13.6f, 0, -6.7f), 270);
  p.Furnish(Piece::Fridge, Vector3(13.5f, 0, -5.2f), 270);
  if (p.Furnish(Piece::Table, Vector3(11.0f, 0, -5.6f), 0)) {
    p.OnTop(p.layout.solids.back(), {"Vase", "Bottle", "Bottle"}, 0);
    for (float x : {10.5f, 11.5f}) {
      p.Furnish(Piece::Chair, Vector3(x, 0, -4.8f), 180);
      p.Furnish(Piece::Chair, Vector3(x, 0, -6.4f), 0);
    }
  }
  // Dining room (west): a long table, chairs, shelves.
  if (p.Furnish(Piece::Table, Vector3(-10.5f, 0, 1), 90)) {
    p.OnTop(p.layout.solids.back(), {"Bottle", "FlowerPot", "Bottle"}, 90);
    for (float z : {0.5f, 1.5f}) {
      p.Furnish(Piece::Chair, Vector3(-11.3f, 0, z), 90);
      p.Furnish(Piece::Chair, Vector3(-9.7f, 0, z), 270);
    }
  }
  for (float x : {-12.5f, -5.0f}) p.Furnish(Piece::Shelf, Vector3(x, 0, 4.6f), 180);
  p.Furnish(Piece::Shelf, Vector3(-13.6f, 0, -2.1f), 90);
  // Study (east): desk, shelves, a sofa.
  if (p.Furnish(Piece::Desk, Vector3(11.5f, 0, 4.3f), 180))
    p.OnTop(p.layout.solids.back(), {"Lamp", "Bottle"}, 180);
  for (float x : {5.0f, 12.6f}) p.Furnish(Piece::Shelf, Vector3(x, 0, -2.6f), 0);
  p.Furnish(Piece::Shelf, Vector3(13.6f, 0, -1.9f), 270);
  p.Furnish(Piece::Sofa, Vector3(4.2f, 0, 3.9f), 180);
  p.Furnish(Piece::Rug, Vector3(8, 0, 3.2f), 0);
  // Bedrooms (north): beds, wardrobes, night tables, shelves.
  for (float side : {-1.0f, 1.0f}) {
    p.Furnish(Piece::Bed, Vector3(11.0f * side, 0, 12.8f), 180);
    if (p.Furnish(Piece::Desk, Vector3(12.5f * side, 0, 13.5f), 180))
      p.OnTop(p.layout.solids.back(), {"Bottle", "Vase"}, 180);
    p.Furnish(Piece::Wardrobe, Vector3(4.0f * side, 0, 13.5f), 180);
    p.Furnish(Piece::Shelf, Vector3(13.6f * side, 0, 8.0f), side > 0 ? 270 : 90);
    p.Furnish(Piece::Rug, Vector3(8 * side, 0, 9.5f), 90);
  }
  // Floor standing things along every room's walls.
  const float rooms[6][4] = {{-14, -12, -2, -3}, {2, -12, 14, -3}, {-14, -3, -2, 5},
                             {2, -3, 14, 5},     {-14, 5, -2, 14}, {2, 5, 14, 14}};
  for (const auto& r : rooms) p.AlongWalls(r[0], r[1], r[2], r[3], 0.8f, floorKinds);
  // The hallway: pots and lamps by its walls, its middle free.
  p.AlongWalls(-2, -12, 2, 14, 1.6f, {"FlowerPot", "Lamp", "Vase"}, 0.45f);
}

void BuildYard(Planner& p) {
  const engine::Material grass = Textured(Rgb(0x6fae4c), "grass"), path = Paint(Rgb(0xb8ad98));
  p.Floor(-60, -60, 60, 60, grass, -0.01f);
  p.Floor(-1.5f, -26, 1.5f, -12, path, -0.005f);
  // The fence in 2 m sections, each its own solid; a gate in the south.
  constexpr float fx = 24, fz0 = -26, fz1 = 24;
  p.Keep(FromMinMax(Vector3(-2.0f, 0, fz0 - 1.5f), Vector3(2.0f, 2, fz0 + 1.5f)));
  p.Fence(Vector3(-fx, 0, fz0), Vector3(-2, 0, fz0), 0);
  p.Fence(Vector3(2, 0, fz0), Vector3(fx, 0, fz0), 0);
  p.Fence(Vector3(-fx, 0, fz1), Vector3(fx, 0, fz1), 180);
  p.Fence(Vector3(-fx, 0, fz0), Vector3(-fx, 0, fz1), 90);
  p.Fence(Vector3(fx, 0, fz0), Vector3(fx, 0, fz1), 270);
  // Trees and bushes around the house, clear of the paths.
  const Vector3 trees[] = {{-19, 0, -20}, {-20, 0, -8}, {-19, 0, 5},  {-20, 0, 18},
                           {19, 0, -21},  {20, 0, -9},  {19, 0, 6},   {20, 0, 19},
                           {-9, 0, 20},   {8, 0, 20},   {-10, 0, -20}, {11, 0, -19}};
  for (const Vector3& t : trees) p.Furnish(Piece::Tree, t, 0);
  for (float x : {-12.0f, -6.0f, 6.0f, 12.0f}) {
    p.Furnish(Piece::Bush, Vector3(x, 0, -13.4f), 0);
    p.Furnish(Piece::Bush, Vector3(x, 0, 15.4f), 0);
  }
  // Pots along the house's outer walls, lamps by the path, more pots by the fence.
  for (float x = -13; x <= 13; x += 1.6f) {
    p.Stand("FlowerPot", Vector3(x, 0, -12.6f), 180);
    p.Stand(x < 0 ? "Vase" : "FlowerPot", Vector3(x, 0, 14.6f), 0);
  }
  for (float z = -11; z <= 13; z += 2.0f) {
    p.Stand("FlowerPot", Vector3(-14.6f, 0, z), 270);
    p.Stand("Bottle", Vector3(14.6f, 0, z), 90);
  }
  for (float z = -24; z <= -14; z += 2.5f)
    for (float x : {-2.2f, 2.2f}) p.Stand("Lamp", Vector3(x, 0, z), 0);
  for (float x = -22; x <= 22; x += 3.0f) {
    p.Stand("FlowerPot", Vector3(x, 0, 23.3f), 180);
    p.Stand(x < 0 ? "Vase" : "FlowerPot", Vector3(x, 0, -25.3f), 0);
  }
  for (float z = -23; z <= 22; z += 3.0f) {
    p.Stand(z < 0 ? "FlowerPot" : "Vase", Vector3(-23.3f, 0, z), 90);
    p.Stand(z < 0 ? "Lamp" : "FlowerPot", Vector3(23.3f, 0, z), 270);
  }
}

Layout MakeHouse() {
  Planner p;
  for (const Vector3& c : kRoomCentres) {
    p.layout.walkways.push_back(c);
    p.Keep(FromMinMax(c - Vector3(1.4f, 0, 1.4f), c + Vector3(1.4f, 2.2f, 1.4f)));
  }
  // The hunters' start: the hallway's middle.
  p.Keep(FromMinMax(Vector3(-0.9f, 0, -6), Vector3(0.9f, 2.2f, 8)));
  const engine::Material outer = Textured(Rgb(0xf0e2cc), "bricks"), inner = Paint(Rgb(0xf2eee4));
  // Outer walls: a door into every room from the yard, and the front and back doors.
  p.WallX(-12, -14.1f, 14.1f, {-8, 0, 8}, outer);
  p.WallX(14, -14.1f, 14.1f, {-8, 0, 8}, outer);
  p.WallZ(-14, -12, 14, {1}, outer);
  p.WallZ(14, -12, 14, {1}, outer);
  // The hallway's walls, a door into each room; walls between the rooms, a door in each.
  for (float x : {-2.0f, 2.0f}) p.WallZ(x, -11.9f, 13.9f, {-7.5f, 1, 9.5f}, inner);
  for (float z : {-3.0f, 5.0f}) {
    p.WallX(z, -13.9f, -2.1f, {-8}, inner);
    p.WallX(z, 2.1f, 13.9f, {8}, inner);
  }
  // Floors: wood, tiles, carpet, stone.
  const engine::Material wood = Textured(Rgb(0xc89a6a), "wood"),
                         tiles = Textured(Rgb(0xc8ccd0), "tiles"), carpet = Paint(Rgb(0x7a8fa8)),
                         stone = Textured(Rgb(0xb0a898), "tiles"),
                         dining = Textured(Rgb(0xb08060), "wood"), rose = Paint(Rgb(0xb08a8a));
  p.Floor(-14, -12, -2, -3, wood);
  p.Floor(2, -12, 14, -3, tiles);
  p.Floor(-14, -3, -2, 5, dining);
  p.Floor(2, -3, 14, 5, carpet);
  p.Floor(-14, 5, -2, 14, rose);
  p.Floor(2, 5, 14, 14, carpet);
  p.Floor(-2, -12, 2, 14, stone);
  FurnishRooms(p);
  BuildYard(p);
  return p.Done();
}

}  // namespace

SolidBox MapSpot::Bounds() const {
  const Model* m = DisguiseModel(kind);
  if (!m) return SolidBox{position, Vector3(0)};
  return Turned(m->boundsMin, m->boundsMax, position, yaw);
}

const Layout& HouseLayout() {
  static const Layout layout = MakeHouse();
  return layout;
}

const Layout& FieldLayout(const std::vector<ZoneMark>& zones) {
  // One field per process: the Capture Area content is built into the program.
  static const Layout layout = [&] {
    Planner p;
    p.Floor(-60, -60, 60, 60, Textured(Rgb(0x7ab455), "grass"), -0.01f);
    for (const ZoneMark& z : zones) {
      // The zones themselves stay free.
      p.Keep(FromMinMax(z.center - z.size * 0.5f, z.center + z.size * 0.5f));
      if (z.dump) continue;
      // A group of hiding places off each corner of the safe zone; its sides stay open.
      const Vector3 c(z.center.x, 0, z.center.z);
      const char* kinds[] = {"FlowerPot", "Vase", "Lamp", "Bottle", "Television"};
      int k = 0;
      for (float sx : {-1.0f, 1.0f})
        for (float sz : {-1.0f, 1.0f}) {
          const Vector3 corner = c + Vector3(sx * (z.size.x / 2 + 1.0f), 0, sz * (z.size.z / 2 + 1.0f));
          for (const Vector3& off : {Vector3(0), Vector3(sx * 1.1f, 0, 0), Vector3(0, 0, sz * 1.1f)})
            p.Stand(kinds[k++ % 5], corner + off, sx * sz > 0 ? 45.0f : 135.0f);
        }
    }
    // Hedges of trees and bushes round the edge.
    for (float t = -26; t <= 26; t += 6.5f)
      for (const Vector3& at : {Vector3(t, 0, -30), Vector3(t, 0, 30), Vector3(-30, 0, t),
                                Vector3(30, 0, t)})
        p.Furnish(Piece::Tree, at, 0);
    for (float t = -23; t <= 23; t += 6.5f)
      for (const Vector3& at : {Vector3(t, 0, -28), Vector3(t, 0, 28)})
        p.Furnish(Piece::Bush, at, 0);
    return p.Done();
  }();
  return layout;
}

void BuildPlace(engine::App& app, engine::Transform* parent, const Layout& layout) {
  engine::World& world = app.Objects();
  engine::Ref<engine::GameObject> look = world.Create("PlaceLook", parent);
  Show(*look, layout.look);
  engine::Ref<engine::GameObject> solids = world.Create("PlaceColliders", parent);
  for (const auto* list : {&layout.walls, &layout.solids})
    for (const SolidBox& b : *list) {
      auto& box = solids->AddComponent<engine::BoxCollider>();
      box.center = b.center;
      box.size = b.size;
    }
  for (const Vector3& at : layout.walkways) {
    engine::Ref<engine::GameObject> w = world.Create("Walkway", parent);
    w->SetTag(kWalkwayTag);
    w->transform().localPosition = at;
  }
}

int BuildMapObjects(engine::App& app, engine::Transform& group, const Layout& layout,
                    const std::string& suffix) {
  engine::World& world = app.Objects();
  int made = 0;
  for (const MapSpot& spot : layout.mapObjects) {
    const Model* model = DisguiseModel(spot.kind);
    if (!model) continue;
    engine::Ref<engine::GameObject> o = world.Create(spot.kind + suffix, &group);
    o->transform().localPosition = spot.position;
    o->transform().localRotation = engine::Euler(0, spot.yaw, 0);
    Show(*o, *model);
    // Only the television sets on the floor block as furniture does: the small things are
    // walked through and shot through, as the physics world's cost is per collider per step.
    if (spot.position.y > 0.01f || DisguiseKind(spot.kind) != "Television") {
      ++made;
      continue;
    }
    auto& box = o->AddComponent<engine::BoxCollider>();
    box.center = (model->boundsMin + model->boundsMax) * 0.5f;
    box.size = model->boundsMax - model->boundsMin;
    ++made;
  }
  return made;
}

void BuildZoneMark(engine::App& app, engine::Transform* parent, const ZoneMark& zone,
                   const std::string& name) {
  const Color tint = zone.dump ? Color(0.9f, 0.15f, 0.1f, 1) : Color(0.15f, 0.85f, 0.3f, 1);
  engine::Material volume = Glow(Color(tint.r, tint.g, tint.b, zone.dump ? 0.5f : 0.2f), 0.35f);
  volume.transparent = true;
  volume.castShadows = false;
  volume.receiveShadows = false;
  engine::Material marking = Glow(tint, 0.6f);
  marking.castShadows = false;
  ModelBuilder b;
  b.Add(Box(zone.size), volume);
  // A border painted on the ground, 15 cm wide, round the zone's foot.
  const Vector3 h = zone.size * 0.5f;
  const float y = -h.y + 0.01f, w = 0.15f;
  b.Add(Box(Vector3(zone.size.x, 0.01f, w)), marking, Place(Vector3(0, y, -h.z + w / 2)));
  b.Add(Box(Vector3(zone.size.x, 0.01f, w)), marking, Place(Vector3(0, y, h.z - w / 2)));
  b.Add(Box(Vector3(w, 0.01f, zone.size.z)), marking, Place(Vector3(-h.x + w / 2, y, 0)));
  b.Add(Box(Vector3(w, 0.01f, zone.size.z)), marking, Place(Vector3(h.x - w / 2, y, 0)));
  // Zones of one size share their model; few sizes exist.
  static std::vector<std::pair<std::pair<Vector3, bool>, Model>> cache;
  static std::mutex lock;
  Model model;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = std::find_if(cache.begin(), cache.end(), [&](const auto& e) {
      return e.first.first == zone.size && e.first.second == zone.dump;
    });
    if (it == cache.end()) {
      cache.push_back({{zone.size, zone.dump}, b.Build(zone.dump ? "DumpZone" : "SafeZone")});
      it = cache.end() - 1;
    }
    model = it->second;
  }
  engine::Ref<engine::GameObject> o = app.Objects().Create(name, parent);
  o->transform().localPosition = zone.center;
  Show(*o, model);
}

void BuildDaylight(engine::App& app, engine::Transform* parent) {
  engine::Ref<engine::GameObject> sun = app.Objects().Create("Sun", parent);
  sun->transform().localRotation = engine::Euler(55, -35, 0);  // from high in the south-east
  auto& light = sun->AddComponent<engine::Light>();
  light.type = engine::Light::Type::Directional;
  light.color = Color(1.0f, 0.96f, 0.88f, 1);
  light.intensity = 1.1f;
  light.shadows = true;
  engine::RenderSettings& look = app.State<engine::RenderSettings>();
  look.skyColor = Color(0.56f, 0.74f, 0.93f, 1);
  look.ambientLight = Color(0.42f, 0.44f, 0.50f, 1);
  look.fog = true;
  look.fogColor = Color(0.70f, 0.78f, 0.88f, 1);
  look.fogStart = 35;
  look.fogEnd = 140;
}

}  // namespace scenes::content
