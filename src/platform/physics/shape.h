#pragma once
// Private to the physics library. A collider's volume in world space and the exact queries on
// it (rays, closest points) that the scene runs without Bullet's tolerances. What two volumes
// are to each other (distances, touching, sweeps) is in narrow_phase.h.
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

inline bool Overlaps(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
         a.min.z <= b.max.z && a.max.z >= b.min.z;
}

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
// Direction components and squared lengths below this count as zero: a ray parallel to a
// face's plane, a segment that is a point.
inline constexpr float kParallel = 1e-8f;

Aabb BoundsOf(const ShapeDesc& shape);
// A ray that starts inside the volume does not hit it (shots from inside a body pass out).
// `direction` is unit length; hits beyond `max_distance` are dropped.
std::optional<ShapeRayHit> RaycastShape(const ShapeDesc& shape, const Vector3& origin,
                                        const Vector3& direction, float max_distance);
// The point of the volume nearest to `point`: `point` itself when inside.
Vector3 ClosestPointOn(const ShapeDesc& shape, const Vector3& point);

}  // namespace engine::physics_internal
