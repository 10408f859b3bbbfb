#pragma once
// Private to the physics library. What two convex volumes are to each other: their distance,
// whether they touch, and how far one travels before it meets the other. Closed forms where
// they apply (every pair but box and box), Bullet's GJK, EPA and continuous collision
// otherwise. The functions on Bullet shapes take the shapes the world holds; the Volume* ones
// build their shapes on each call and serve the tests and tools.
#include <memory>
#include <optional>

#include "platform/base/math.h"
#include "platform/physics/shape.h"

class btConvexShape;

namespace engine::physics_internal {

// Volumes closer than this count as touching (triggers).
inline constexpr float kTouch = 1e-4f;

// A convex volume as Bullet holds it: a core (a point, a segment of half length `half` along
// rotation * +Y, or a box of half extents `box`) grown by `margin` in every direction.
struct Core {
  ShapeKind kind;  // Sphere: a point
  Vector3 center;
  Quaternion rotation;
  Vector3 box = Vector3(0);
  float half = 0;
  float margin = 0;
};
struct Separation {
  float distance;  // negative when they overlap
  Vector3 normal;  // unit, from b towards a
};
// Exact distance in closed form for every pair but box and box; none when the cores touch
// (only a penetration solver knows the depth then).
std::optional<Separation> SeparationOf(const Core& a, const Core& b);

// The first contact of `a` translating along unit `dir` for up to `dist` with `b`.
struct SweepContact {
  bool hit = false;
  float travel = 0;             // how far it gets, within Bullet's hit tolerance of touching
  Vector3 normal = Vector3(0);  // at the contact, from b towards a
};

// The Bullet shape of a volume in its own frame (place it with PoseOf). A box keeps Bullet's
// margin inside its extents, with rounded edges; a thin box gets a thinner margin.
std::unique_ptr<btConvexShape> MakeShape(const ShapeDesc& d);

// Shortest distance between two convex volumes; negative when they overlap, with the normal
// pointing from b towards a. The closed form where it applies, else GJK and EPA.
float ShapeDistance(const btConvexShape& a, const ShapeDesc& da, const btConvexShape& b,
                    const ShapeDesc& db, Vector3* normal_on_b = nullptr);
// The two halves of ShapeDistance: the closed form (none for box pairs and touching cores) and
// Bullet's GJK and EPA.
std::optional<Separation> ClosedFormDistance(const btConvexShape& a, const ShapeDesc& da,
                                             const btConvexShape& b, const ShapeDesc& db);
float GjkDistance(const btConvexShape& a, const ShapeDesc& da, const btConvexShape& b,
                  const ShapeDesc& db, Vector3* normal_on_b = nullptr);
// Within kTouch of each other: the trigger rule's test.
bool ShapesTouch(const btConvexShape& a, const ShapeDesc& da, const btConvexShape& b,
                 const ShapeDesc& db);
// How far `a` translates along unit `dir` (at most `dist`) before touching `b`, in closed form;
// none when the closed form cannot tell and Bullet's sweep must decide.
std::optional<SweepContact> ClosedFormSweep(const btConvexShape& a, const ShapeDesc& da,
                                            const Vector3& dir, float dist, const btConvexShape& b,
                                            const ShapeDesc& db);
// The same by Bullet's continuous collision (GJK conservative advancement), as its sweeps do.
SweepContact BulletSweep(const btConvexShape& a, const ShapeDesc& da, const Vector3& dir,
                         float dist, const btConvexShape& b, const ShapeDesc& db);

// Shortest distance between two volumes as the world's Bullet shapes hold them: ShapeDistance.
float VolumeDistance(const ShapeDesc& a, const ShapeDesc& b, Vector3* normal_on_b = nullptr);
// The same by GJK and EPA alone: the reference the closed forms are checked against.
float VolumeDistanceGjk(const ShapeDesc& a, const ShapeDesc& b, Vector3* normal_on_b = nullptr);
// In closed form; none when only Bullet can tell (touching cores, a box against a box).
std::optional<SweepContact> VolumeSweep(const ShapeDesc& a, const Vector3& dir, float dist,
                                        const ShapeDesc& b);
// By Bullet's own sweep: the reference the closed form is checked against.
SweepContact VolumeSweepBullet(const ShapeDesc& a, const Vector3& dir, float dist,
                               const ShapeDesc& b);

}  // namespace engine::physics_internal
