#pragma once
// Private to the physics library. A collider's volume in world space and the exact queries on
// it (rays, closest points) that the scene runs without Bullet's tolerances.
#include <cmath>
#include <optional>

#include "platform/base/math.h"

namespace engine::physics_internal {

enum class ShapeKind : unsigned char { Box, Sphere, Capsule };

struct ShapeDesc {
  ShapeKind kind = ShapeKind::Box;
  Vector3 center = Vector3(0);               // world
  Quaternion rotation = IdentityRotation();  // world; a capsule's axis is rotation * +Y
  Vector3 halfExtents = Vector3(0.5f);       // box
  float radius = 0.5f;                       // sphere, capsule
  float halfSegment = 0;                     // capsule: half the distance between its end centres

  // Same dimensions (the Bullet shape can be kept); poses may differ.
  bool SameSize(const ShapeDesc& o) const {
    return kind == o.kind && halfExtents == o.halfExtents && radius == o.radius &&
           halfSegment == o.halfSegment;
  }
  bool SamePose(const ShapeDesc& o) const { return center == o.center && rotation == o.rotation; }
};

struct Aabb {
  Vector3 min = Vector3(0), max = Vector3(0);
};

struct ShapeRayHit {
  float distance;
  Vector3 normal;
};

inline bool Finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
inline bool Finite(const Quaternion& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// Volumes never shrink below this, so degenerate sizes still make valid Bullet shapes.
inline constexpr float kMinDimension = 1e-4f;

Aabb BoundsOf(const ShapeDesc& shape);
// A ray that starts inside the volume does not hit it (shots from inside a body pass out).
// `direction` is unit length; hits beyond `max_distance` are dropped.
std::optional<ShapeRayHit> RaycastShape(const ShapeDesc& shape, const Vector3& origin,
                                        const Vector3& direction, float max_distance);
// The point of the volume nearest to `point`: `point` itself when inside.
Vector3 ClosestPointOn(const ShapeDesc& shape, const Vector3& point);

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

// Shortest distance between two volumes as the world's Bullet shapes hold them (a box keeps its
// margin inside its extents, with rounded edges): the closed form where it applies, else GJK
// and EPA. Builds its shapes on each call; the world's own queries reuse theirs.
float VolumeDistance(const ShapeDesc& a, const ShapeDesc& b, Vector3* normal_on_b = nullptr);
// The same by GJK and EPA alone: the reference the closed forms are checked against.
float VolumeDistanceGjk(const ShapeDesc& a, const ShapeDesc& b, Vector3* normal_on_b = nullptr);

// The first contact of `a` translating along unit `dir` for up to `dist` with `b`.
struct SweepContact {
  bool hit = false;
  float travel = 0;             // how far it gets, within Bullet's hit tolerance of touching
  Vector3 normal = Vector3(0);  // at the contact, from b towards a
};
// In closed form; none when only Bullet can tell (touching cores, a box against a box).
std::optional<SweepContact> VolumeSweep(const ShapeDesc& a, const Vector3& dir, float dist,
                                        const ShapeDesc& b);
// By Bullet's own sweep: the reference the closed form is checked against.
SweepContact VolumeSweepBullet(const ShapeDesc& a, const Vector3& dir, float dist,
                               const ShapeDesc& b);

}  // namespace engine::physics_internal
