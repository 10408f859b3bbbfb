#pragma once
// The places of the match scenes: the Prop Hunt house with its furnished rooms and yard, the
// Capture Area field with its zones marked, the lights and the sky of both. The layouts are
// plain data (built once per process), so tests check them without an App; Build* turn them
// into scene objects.
#include <string>
#include <vector>

#include "platform/engine/object.h"
#include "scenes/content/models.h"

namespace engine {
class App;
class Transform;
}  // namespace engine

namespace scenes::content {

// An axis-aligned solid box in world space.
struct SolidBox {
  Vector3 center{0.0f}, size{0.0f};
  Vector3 Min() const { return center - size * 0.5f; }
  Vector3 Max() const { return center + size * 0.5f; }
};

// A map object of a disguise kind standing at `position` (its base), turned by `yaw` degrees.
struct MapSpot {
  std::string kind;
  Vector3 position{0.0f};
  float yaw = 0;
  SolidBox Bounds() const;  // its model's box at its place
};

struct Layout {
  Model look;                     // every static piece, merged by material
  std::vector<SolidBox> walls;    // walls, door lintels, fences
  std::vector<SolidBox> solids;   // furniture, trees; map objects stand on these or the ground
  std::vector<MapSpot> mapObjects;
  // Points a walker can go between through the doors: each door's middle and a step either
  // side of it. The scene shows them as objects tagged kWalkwayTag.
  std::vector<Vector3> walkways;
};

inline constexpr const char* kWalkwayTag = "Walkway";

// The house and its yard. The ground (top at y = 0) is the scene's own collider.
const Layout& HouseLayout();
// The Capture Area field: trees and hedges round the edge, map objects near the areas.
struct ZoneMark {
  Vector3 center{0.0f}, size{0.0f};
  bool dump = false;  // a dump zone (red); otherwise a safe zone (green)
};
const Layout& FieldLayout(const std::vector<ZoneMark>& zones);

// Static look and colliders of `layout` under `parent`: one object for the look, one with the
// box colliders, and an empty object per walkway point.
void BuildPlace(engine::App& app, engine::Transform* parent, const Layout& layout);
// The map objects of `layout` under `group`, named by kind plus `suffix` ("Fixed" for the
// rounds' copies), each with its model; television sets on the ground with a box collider.
int BuildMapObjects(engine::App& app, engine::Transform& group, const Layout& layout,
                    const std::string& suffix);
// A translucent volume that shows a zone; no collider (the zone's trigger is its own).
void BuildZoneMark(engine::App& app, engine::Transform* parent, const ZoneMark& zone,
                   const std::string& name);
// The sun with shadows, ambient light, sky and fog for a daylight outdoor scene.
void BuildDaylight(engine::App& app, engine::Transform* parent);

}  // namespace scenes::content
