/*
 * Answers geometric questions about one collider volume at a time: its world bounds, where a ray
 * enters it and which of its points is nearest. Box and capsule queries first turn their input
 * into the shape's own space, where the box is aligned with the axes and the capsule stands along
 * Y, and then turn the result back. Spheres need no rotation and are solved in world space.
 * Nothing is kept between calls.
 */
#include "platform/physics/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::physics_internal {

namespace {

// First entry of a ray that starts outside the sphere.
std::optional<float> EnterSphere(const Vector3& origin, const Vector3& dir, const Vector3& c,
                                 float r) {
  const Vector3 oc = origin - c;
  const float b = glm::dot(oc, dir);
  const float cc = glm::dot(oc, oc) - r * r;
  // Since `dir` has unit length, the quadratic is t² + 2bt + cc = 0. From (0, 0, -5) along +Z
  // towards a unit sphere at the origin, b is -5, cc is 24 and disc is 1, so the entry is at 5 - 1
  // = 4.
  const float disc = b * b - cc;
  if (disc < 0) return std::nullopt;
  const float t = -b - std::sqrt(disc);
  // For an origin outside the sphere, a negative near root means the whole sphere lies behind the
  // ray.
  if (t < 0) return std::nullopt;
  return t;
}

Vector3 ClosestOnSegment(const Vector3& p, float half) {
  return Vector3(0, std::clamp(p.y, -half, half), 0);
}

// Cuts the ray against the three pairs of parallel faces. It is inside the box between the latest
// entry, tmin, and the earliest exit, tmax.
std::optional<ShapeRayHit> RayBox(const Vector3& o, const Vector3& d, const Vector3& h) {
  if (std::abs(o.x) <= h.x && std::abs(o.y) <= h.y && std::abs(o.z) <= h.z) return std::nullopt;
  float tmin = -std::numeric_limits<float>::infinity();
  float tmax = std::numeric_limits<float>::infinity();
  int axis = -1;
  float sign = 0;
  for (int i = 0; i < 3; ++i) {
    // Dividing by such a component would blow up. A ray parallel to these faces either misses
    // outright or is not limited by them.
    if (std::abs(d[i]) < kParallel) {
      if (std::abs(o[i]) > h[i]) return std::nullopt;
      continue;
    }
    float t1 = (-h[i] - o[i]) / d[i];
    float t2 = (h[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    // The axis entered last decides which face is hit, and its normal points against the ray. With
    // h = (1, 1, 1), a ray from (-3, 0, 0) along +X gets t1 = 2 and t2 = 4, giving distance 2 and
    // normal -X.
    if (t1 > tmin) {
      tmin = t1;
      axis = i;
      sign = d[i] > 0 ? -1.0f : 1.0f;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return std::nullopt;
  }
  // The axis is still -1 when all three components counted as zero. A negative tmin puts the box
  // behind the ray.
  if (axis < 0 || tmin < 0) return std::nullopt;
  Vector3 n(0);
  n[axis] = sign;
  return ShapeRayHit{tmin, n};
}

// Treats the capsule as a cylinder side plus two end spheres and keeps the nearest entry.
std::optional<ShapeRayHit> RayCapsule(const Vector3& o, const Vector3& d, float r, float half) {
  if (glm::length(o - ClosestOnSegment(o, half)) <= r) return std::nullopt;
  std::optional<ShapeRayHit> best;
  auto offer = [&](float t, const Vector3& n) {
    if (!best || t < best->distance) best = ShapeRayHit{t, n};
  };
  const float a = d.x * d.x + d.z * d.z;
  // A ray along the capsule's axis cannot enter through the side, and `a` would be a zero divisor.
  if (a > kParallel) {
    const float b = o.x * d.x + o.z * d.z;
    const float c = o.x * o.x + o.z * o.z - r * r;
    const float disc = b * b - a * c;
    if (disc >= 0) {
      const float t = (-b - std::sqrt(disc)) / a;
      const Vector3 p = o + d * t;
      // The quadratic describes an endless cylinder, so only hits between the end centres count.
      // Beyond them the spheres decide.
      if (t >= 0 && std::abs(p.y) <= half) offer(t, glm::normalize(Vector3(p.x, 0, p.z)));
    }
  }
  for (float end : {-half, half}) {
    const Vector3 c(0, end, 0);
    if (auto t = EnterSphere(o, d, c, r)) offer(*t, glm::normalize(o + d * *t - c));
  }
  return best;
}

}  // namespace

Aabb BoundsOf(const ShapeDesc& s) {
  Vector3 ext(0);
  switch (s.kind) {
    case ShapeKind::Box: {
      const glm::mat3 r = glm::mat3_cast(s.rotation);
      // glm matrices are column-major, so r[j][i] is how far local axis j reaches along world axis
      // i. Half extents of 1 turned 45 degrees about Y give 0.707 + 0.707, about 1.41, along X.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ext[i] += std::abs(r[j][i]) * s.halfExtents[j];
      break;
    }
    case ShapeKind::Sphere:
      ext = Vector3(s.radius);
      break;
    case ShapeKind::Capsule:
      ext = glm::abs(s.rotation * Vector3(0, s.halfSegment, 0)) + Vector3(s.radius);
      break;
  }
  return Aabb{s.center - ext, s.center + ext};
}

std::optional<ShapeRayHit> RaycastShape(const ShapeDesc& s, const Vector3& origin,
                                        const Vector3& direction, float max_distance) {
  std::optional<ShapeRayHit> hit;
  if (s.kind == ShapeKind::Sphere) {
    if (glm::length(origin - s.center) <= s.radius) return std::nullopt;
    if (auto t = EnterSphere(origin, direction, s.center, s.radius))
      hit = ShapeRayHit{*t, glm::normalize(origin + direction * *t - s.center)};
  } else {
    // Rotation keeps lengths, so a distance found in local space is also the world distance and
    // can be compared with max_distance. Only the normal has to be turned back.
    const Quaternion inv = glm::inverse(s.rotation);
    const Vector3 o = inv * (origin - s.center);
    const Vector3 d = inv * direction;
    hit = s.kind == ShapeKind::Box ? RayBox(o, d, s.halfExtents)
                                   : RayCapsule(o, d, s.radius, s.halfSegment);
    if (hit) hit->normal = s.rotation * hit->normal;
  }
  if (hit && hit->distance > max_distance) return std::nullopt;
  return hit;
}

Vector3 ClosestPointOn(const ShapeDesc& s, const Vector3& point) {
  switch (s.kind) {
    case ShapeKind::Box: {
      const Vector3 local = glm::inverse(s.rotation) * (point - s.center);
      return s.center + s.rotation * glm::clamp(local, -s.halfExtents, s.halfExtents);
    }
    case ShapeKind::Sphere: {
      const Vector3 v = point - s.center;
      const float len = glm::length(v);
      // The division happens only when len exceeds the radius, so for a radius of zero or more it
      // never divides by zero.
      return len <= s.radius ? point : s.center + v * (s.radius / len);
    }
    case ShapeKind::Capsule: {
      const Vector3 local = glm::inverse(s.rotation) * (point - s.center);
      const Vector3 q = ClosestOnSegment(local, s.halfSegment);
      const Vector3 v = local - q;
      const float len = glm::length(v);
      if (len <= s.radius) return point;
      // Moves from the nearest point of the core segment towards `point` by exactly one radius,
      // then returns to world space.
      return s.center + s.rotation * (q + v * (s.radius / len));
    }
  }
  return point;
}

}  // namespace engine::physics_internal
