/*
 * Turns a parsed map into one merged look plus a list of solid boxes, and then into scene objects.
 * The drawing helpers append painted shapes to a ModelBuilder, while TownLayout adds a collider
 * box beside each house, landmark and tree. Town caches that result by map name, and BuildTown
 * places it with the ground collider, daylight and fog. Drawn shapes and collider boxes are
 * computed separately, so a change to a house or landmark here needs a matching change in
 * HouseBounds or LandmarkBounds.
 */
#include "scenes/openworld/openworld_look.h"

#include <cmath>
#include <map>
#include <mutex>
#include <string>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/render_settings.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"

namespace scenes::openworld {

namespace {

using content::Block;
using content::Box;
using content::Cone;
using content::Cylinder;
using content::Extrude;
using content::Glow;
using content::ModelBuilder;
using content::Paint;
using content::Place;
using content::SolidBox;
using engine::Color;

constexpr float kRoadTop = 0.02f;  // streets lie just above the grass

// Corners become a centre and a full size: (0, 0, 0) to (4, 6, 2) gives centre (2, 3, 1) and size
// (4, 6, 2).
SolidBox Solid(const Box3& b) {
  return {(b.min + b.max) * 0.5f, b.max - b.min};
}

void AddStreet(ModelBuilder& b, const Street& s) {
  const Vector2 d = s.to - s.from;
  const float length = std::sqrt(d.x * d.x + d.y * d.y);
  // A street whose ends coincide has no direction to turn to, so very short ones draw nothing.
  if (length < 0.1f) return;
  // With x passed first the angle is measured from +Z: d = (0, 10) gives 0 degrees and d = (10, 0)
  // gives 90.
  const float yaw = std::atan2(d.x, d.y) * 57.29578f;  // the street runs along its local Z
  const Vector2 mid = (s.from + s.to) * 0.5f;
  const Vector3 at(mid.x, 0, mid.y);
  b.Add(Block(Vector3(s.width, kRoadTop, length)), Paint(Color(0.22f, 0.22f, 0.24f, 1)),
        Place(at, Vector3(0, yaw, 0)));
  // Kerbs either side and a dashed centre line.
  for (float side : {-1.0f, 1.0f})
    b.Add(Block(Vector3(0.3f, 0.12f, length)), Paint(Color(0.7f, 0.7f, 0.68f, 1)),
          Place(at + engine::Euler(0, yaw, 0) * Vector3(side * (s.width / 2 + 0.15f), 0, 0),
                Vector3(0, yaw, 0)));
  const engine::Quaternion turn = engine::Euler(0, yaw, 0);
  // Dashes are 2.2 m long and start every 5 m, so a 20 m street has them at z = -8, -3, 2 and 7;
  // one of 3 m or less has none.
  for (float z = -length / 2 + 2; z < length / 2 - 1; z += 5)
    b.Add(Block(Vector3(0.15f, 0.005f, 2.2f)), Paint(Color(0.95f, 0.92f, 0.75f, 1)),
          Place(at + turn * Vector3(0, kRoadTop, z + 1.1f), Vector3(0, yaw, 0)));
}

// Block positions give the foot of the shape and Box positions its middle, which is why the walls
// sit at y = 0 but the 2.1 m door at 1.05.
void AddHouse(ModelBuilder& b, const House& h) {
  const Vector3 base(h.center.x, 0, h.center.y);
  const float w = h.size.x, d = h.size.y, front = h.facesSouth ? -1.0f : 1.0f;
  b.Add(Block(Vector3(w, h.height, d)), Paint(h.wall), Place(base));
  // A pitched roof along X, overhanging by 0.4 m.
  const float rise = w * 0.3f, half = w / 2 + 0.4f;
  // For a 10 m wide house the gable is 10.8 m across and rises 3 m; HouseBounds uses the same 0.3
  // factor for its top.
  b.Add(Extrude({{-half, 0}, {half, 0}, {0, rise}}, d + 0.8f), Paint(h.roof),
        Place(base + Vector3(0, h.height, 0)));
  // The chimney starts inside the roof so no gap shows: at 10 m width its foot is 1.2 m above the
  // walls, where the slope over it is still about 1.4 to 1.8 m high.
  b.Add(Block(Vector3(0.8f, 1.6f, 0.8f)), Paint(Color(0.45f, 0.2f, 0.15f, 1)),
        Place(base + Vector3(w * 0.25f, h.height + rise * 0.4f, 0)));
  // Door, porch and steps on the front; two windows a floor either side of the door.
  const float face = front * (d / 2);
  b.Add(Box(Vector3(1.1f, 2.1f, 0.1f)), Paint(Color(0.35f, 0.22f, 0.12f, 1)),
        Place(base + Vector3(0, 1.05f, face + front * 0.05f)));
  // Centred 0.6 m out and 1.2 m deep, the porch ends 1.2 m from the wall, the same depth
  // HouseBounds adds.
  b.Add(Block(Vector3(3.0f, 0.25f, 1.2f)), Paint(Color(0.6f, 0.58f, 0.55f, 1)),
        Place(base + Vector3(0, 0, face + front * 0.6f)));
  // Windows go on the front and the back. A row is left out when its top would come within 0.1 m
  // of the eaves: a 5 m house gets both rows, a 4 m one just the lower.
  const engine::Material glass = Glow(Color(0.55f, 0.75f, 0.9f, 1), 0.25f);
  for (float x : {-w * 0.3f, w * 0.3f})
    for (float y : {1.6f, 3.8f})
      if (y + 0.6f < h.height)
        for (float side : {front, -front})
          b.Add(Box(Vector3(1.2f, 1.0f, 0.08f)), glass,
                Place(base + Vector3(x, y, side * (d / 2 + 0.04f))));
}

// Only the shop and the garage use the landmark's size and height; the other kinds have fixed
// shapes. There is no default case, so a new kind draws nothing until it gets one.
void AddLandmark(ModelBuilder& b, const Landmark& l) {
  const Vector3 at(l.at.x, 0, l.at.y);
  const engine::Material stone = Paint(Color(0.7f, 0.68f, 0.62f, 1));
  switch (l.kind) {
    case Landmark::Kind::Fountain:
      b.Add(Cylinder(3.2f, 0.6f, 24), stone, Place(at));
      b.Add(Cylinder(2.9f, 0.05f, 24), Glow(Color(0.3f, 0.55f, 0.85f, 1), 0.3f),
            Place(at + Vector3(0, 0.55f, 0)));
      // The parts stack up: the column ends at 2.2 m, the bowl at 2.5 and the jet at 3, the height
      // LandmarkBounds uses.
      b.Add(Cylinder(0.45f, 2.2f, 12), stone, Place(at));
      b.Add(Cylinder(1.2f, 0.3f, 16), stone, Place(at + Vector3(0, 2.2f, 0)));
      b.Add(Cone(0.5f, 0.05f, 0.5f, 12), Glow(Color(0.5f, 0.75f, 1.0f, 1), 0.4f),
            Place(at + Vector3(0, 2.5f, 0)));
      break;
    case Landmark::Kind::WaterTower: {
      const engine::Material steel = Paint(Color(0.55f, 0.6f, 0.65f, 1));
      for (float x : {-2.5f, 2.5f})
        for (float z : {-2.5f, 2.5f}) b.Add(Block(Vector3(0.35f, 12, 0.35f)), steel, Place(at + Vector3(x, 0, z)));
      b.Add(Cylinder(4.0f, 5.0f, 24), Paint(Color(0.82f, 0.84f, 0.86f, 1)), Place(at + Vector3(0, 12, 0)));
      b.Add(Cone(4.2f, 0.3f, 1.2f, 24), steel, Place(at + Vector3(0, 17, 0)));
      b.Add(Block(Vector3(8.1f, 0.9f, 0.05f)), Paint(Color(0.2f, 0.35f, 0.6f, 1)),
            Place(at + Vector3(0, 14, -4.0f)));
      break;
    }
    case Landmark::Kind::ClockTower:
      b.Add(Block(Vector3(4, 12, 4)), Paint(Color(0.62f, 0.42f, 0.32f, 1)), Place(at));
      // Four segments make the cone a pyramid, and the 45 degree turn lines its edges up with the
      // square tower.
      b.Add(Cone(3.0f, 0.0f, 2.5f, 4), Paint(Color(0.25f, 0.3f, 0.28f, 1)),
            Place(at + Vector3(0, 12, 0), Vector3(0, 45, 0)));
      // Turning the offset (0, 10, 2) by quarter turns puts one dial on each wall; the 90 degrees
      // about X stand the flat disc upright.
      for (int side = 0; side < 4; ++side)
        b.Add(Cylinder(1.1f, 0.06f, 20), Glow(Color(0.95f, 0.93f, 0.8f, 1), 0.3f),
              Place(at + engine::Euler(0, side * 90.0f, 0) * Vector3(0, 10, 2.0f),
                    Vector3(90, side * 90.0f, 0)));
      break;
    case Landmark::Kind::Shop:
    case Landmark::Kind::Garage: {
      const bool shop = l.kind == Landmark::Kind::Shop;
      const float h = std::max(l.height, 3.0f);
      b.Add(Block(Vector3(l.size.x, h, l.size.y)),
            Paint(shop ? Color(0.85f, 0.8f, 0.7f, 1) : Color(0.6f, 0.62f, 0.6f, 1)), Place(at));
      b.Add(Block(Vector3(l.size.x + 0.6f, 0.3f, l.size.y + 0.6f)), Paint(Color(0.3f, 0.3f, 0.32f, 1)),
            Place(at + Vector3(0, h, 0)));
      // The sign over the front (toward -Z) and the shop window or the garage door.
      const float face = -l.size.y / 2 - 0.06f;
      b.Add(Box(Vector3(l.size.x * 0.6f, 1.0f, 0.12f)),
            Glow(shop ? Color(0.9f, 0.2f, 0.15f, 1) : Color(0.95f, 0.7f, 0.1f, 1), 0.6f),
            Place(at + Vector3(0, h - 0.8f, face)));
      // Both centres are at 1.6 m: the 3.2 m garage door reaches the ground, while the 2 m shop
      // window spans 0.6 to 2.6 m.
      b.Add(Box(Vector3(l.size.x * 0.7f, shop ? 2.0f : 3.2f, 0.1f)),
            shop ? Glow(Color(0.6f, 0.8f, 0.95f, 1), 0.3f) : Paint(Color(0.35f, 0.37f, 0.4f, 1)),
            Place(at + Vector3(0, shop ? 1.6f : 1.6f, face)));
      break;
    }
  }
}

}  // namespace

// Flat layers have rising tops so they don't flicker in one plane: ground 0, lawn 0.015, gravel
// and streets 0.02, pond 0.03.
content::Layout TownLayout(const OpenWorldMap& map) {
  content::Layout layout;
  ModelBuilder b;
  b.Add(Block(Vector3(kGroundHalf * 2, 0.01f, kGroundHalf * 2)), Paint(Color(0.36f, 0.56f, 0.3f, 1)),
        Place(Vector3(0, -0.01f, 0)));
  for (const Street& s : map.streets) AddStreet(b, s);
  const Park& park = map.park;
  // A map without a park leaves min equal to max, which draws no lawn or paths. Trees and pond are
  // handled apart from this test.
  if (park.max.x > park.min.x && park.max.y > park.min.y) {
    const Vector2 mid = (park.min + park.max) * 0.5f, size = park.max - park.min;
    b.Add(Block(Vector3(size.x, 0.015f, size.y)), Paint(Color(0.42f, 0.68f, 0.32f, 1)),
          Place(Vector3(mid.x, 0, mid.y)));
    // A gravel path across the park to the fountain.
    b.Add(Block(Vector3(2.5f, 0.02f, size.y)), Paint(Color(0.78f, 0.72f, 0.58f, 1)),
          Place(Vector3(mid.x, 0, mid.y)));
    b.Add(Block(Vector3(size.x, 0.02f, 2.5f)), Paint(Color(0.78f, 0.72f, 0.58f, 1)),
          Place(Vector3(mid.x, 0, mid.y)));
  }
  if (park.pondRadius > 0)
    b.Add(Cylinder(park.pondRadius, 0.03f, 32), Paint(Color(0.25f, 0.45f, 0.7f, 1)),
          Place(Vector3(park.pondCenter.x, 0, park.pondCenter.y)));
  for (const Vector2& t : park.trees) {
    b.Add(content::PieceModel(content::Piece::Tree), Place(Vector3(t.x, 0, t.y)));
    layout.solids.push_back({Vector3(t.x, 2.5f, t.y), Vector3(0.5f, 5, 0.5f)});
  }
  for (const House& h : map.houses) {
    AddHouse(b, h);
    layout.solids.push_back(Solid(HouseBounds(h)));
  }
  for (const Landmark& l : map.landmarks) {
    AddLandmark(b, l);
    layout.solids.push_back(Solid(LandmarkBounds(l)));
  }
  layout.look = b.Build("OpenWorldTown");
  return layout;
}

// The key is the name alone, so two maps with the same name share the layout of whichever came
// first.
const content::Layout& Town(const OpenWorldMap& map) {
  // Meshes are immutable: one layout per process per map name.
  static std::mutex lock;
  static std::map<std::string, content::Layout> built;
  const content::Layout* found = nullptr;
  {
    // The lock is held while building, so two threads can't build the same town twice. The
    // reference stays good after unlocking because std::map doesn't move its entries.
    std::lock_guard<std::mutex> guard(lock);
    auto it = built.find(map.name);
    if (it == built.end()) it = built.emplace(map.name, TownLayout(map)).first;
    found = &it->second;
  }
  return *found;
}

int BuildTown(engine::App& app, engine::Transform* parent, const OpenWorldMap& map) {
  const content::Layout& layout = Town(map);
  content::BuildPlace(app, parent, layout);
  engine::Ref<engine::GameObject> ground = app.Objects().Create("Ground", parent);
  // A box 1 m thick centred at -0.5 has its top at y = 0.
  ground->transform().localPosition = Vector3(0, -0.5f, 0);
  ground->AddComponent<engine::BoxCollider>().size = Vector3(kGroundHalf * 2, 1, kGroundHalf * 2);
  // The map is wider than the match scenes: see the far side of the park.
  content::BuildDaylight(app, parent);
  // Set after BuildDaylight, so these distances win over any it sets.
  engine::RenderSettings& look = app.State<engine::RenderSettings>();
  look.fogStart = 60;
  look.fogEnd = 220;
  return static_cast<int>(layout.walls.size() + layout.solids.size()) + 1;
}

}  // namespace scenes::openworld
