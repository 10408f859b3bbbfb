#include "platform/physics/shape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::physics_internal {

namespace {

constexpr float kParallel = 1e-8f;

// First entry of a ray that starts outside the sphere.
std::optional<float> EnterSphere(const Vector3& origin, const Vector3& dir, const Vector3& c,
                                 float r) {
  const Vector3 oc = origin - c;
  const float b = glm::dot(oc, dir);
  const float cc = glm::dot(oc, oc) - r * r;
  const float disc = b * b - cc;
  if (disc < 0) return std::nullopt;
  const float t = -b - std::sqrt(disc);
  if (t < 0) return std::nullopt;
  return t;
}

Vector3 ClosestOnSegment(const Vector3& p, float half) {
  return Vector3(0, std::clamp(p.y, -half, half), 0);
}

std::optional<ShapeRayHit> RayBox(const Vector3& o, const Vector3& d, const Vector3& h) {
  if (std::abs(o.x) <= h.x && std::abs(o.y) <= h.y && std::abs(o.z) <= h.z) return std::nullopt;
  float tmin = -std::numeric_limits<float>::infinity();
  float tmax = std::numeric_limits<float>::infinity();
  int axis = -1;
  float sign = 0;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) < kParallel) {
      if (std::abs(o[i]) > h[i]) return std::nullopt;
      continue;
    }
    float t1 = (-h[i] - o[i]) / d[i];
    float t2 = (h[i] - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    if (t1 > tmin) {
      tmin = t1;
      axis = i;
      sign = d[i] > 0 ? -1.0f : 1.0f;
    }
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return std::nullopt;
  }
  if (axis < 0 || tmin < 0) return std::nullopt;
  Vector3 n(0);
  n[axis] = sign;
  return ShapeRayHit{tmin, n};
}

std::optional<ShapeRayHit> RayCapsule(const Vector3& o, const Vector3& d, float r, float half) {
  if (glm::length(o - ClosestOnSegment(o, half)) <= r) return std::nullopt;
  std::optional<ShapeRayHit> best;
  auto offer = [&](float t, const Vector3& n) {
    if (!best || t < best->distance) best = ShapeRayHit{t, n};
  };
  const float a = d.x * d.x + d.z * d.z;
  if (a > kParallel) {
    const float b = o.x * d.x + o.z * d.z;
    const float c = o.x * o.x + o.z * o.z - r * r;
    const float disc = b * b - a * c;
    if (disc >= 0) {
      const float t = (-b - std::sqrt(disc)) / a;
      const Vector3 p = o + d * t;
      if (t >= 0 && std::abs(p.y) <= half) offer(t, glm::normalize(Vector3(p.x, 0, p.z)));
    }
  }
  for (float end : {-half, half}) {
    const Vector3 c(0, end, 0);
    if (auto t = EnterSphere(o, d, c, r)) offer(*t, glm::normalize(o + d * *t - c));
  }
  return best;
}

// Closest points of segments [p0, p1] and [q0, q1] (Ericson, Real-Time Collision Detection 5.1.9).
void ClosestOnSegments(const Vector3& p0, const Vector3& p1, const Vector3& q0, const Vector3& q1,
                       Vector3& on_p, Vector3& on_q) {
  const Vector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
  float s = 0, t = 0;
  if (a <= kParallel && e <= kParallel) {
  } else if (a <= kParallel) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = glm::dot(d1, r);
    if (e <= kParallel) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = glm::dot(d1, d2), denom = a * e - b * b;
      s = denom > kParallel ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  on_p = p0 + d1 * s;
  on_q = q0 + d2 * t;
}

// Closest points of segment [p0, p1] and the box of half extents h at the origin. The squared
// distance is convex and quadratic between the parameters where the segment crosses a face
// plane, so its least value is found exactly piece by piece.
void ClosestOnSegmentBox(const Vector3& p0, const Vector3& p1, const Vector3& h, Vector3& on_seg,
                         Vector3& on_box) {
  const Vector3 d = p1 - p0;
  float cuts[8] = {0, 1};
  int n = 2;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) <= kParallel) continue;
    for (float plane : {-h[i], h[i]}) {
      const float t = (plane - p0[i]) / d[i];
      if (t > 0 && t < 1) cuts[n++] = t;
    }
  }
  for (int i = 1; i < n; ++i)  // insertion sort: at most eight values
    for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j) std::swap(cuts[j], cuts[j - 1]);
  float best = std::numeric_limits<float>::infinity();
  for (int k = 0; k + 1 < n; ++k) {
    const float t0 = cuts[k], t1 = cuts[k + 1];
    const Vector3 mid = p0 + d * (0.5f * (t0 + t1));
    float a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
      if (std::abs(mid[i]) <= h[i]) continue;
      const float off = p0[i] - (mid[i] > 0 ? h[i] : -h[i]);
      a += d[i] * d[i];
      b += d[i] * off;
    }
    const float t = a > 0 ? std::clamp(-b / a, t0, t1) : t0;
    const Vector3 p = p0 + d * t;
    const Vector3 q = glm::clamp(p, -h, h);
    const float dist2 = glm::dot(p - q, p - q);
    if (dist2 < best) {
      best = dist2;
      on_seg = p;
      on_box = q;
    }
  }
}

}  // namespace

std::optional<Separation> SeparationOf(const Core& a, const Core& b) {
  // Below this the cores touch and the normal is unknown.
  constexpr float kCoreContact = 1e-5f;
  if (a.kind == ShapeKind::Box && b.kind == ShapeKind::Box) return std::nullopt;
  auto ends = [](const Core& c, Vector3& e0, Vector3& e1) {
    const Vector3 axis =
        c.kind == ShapeKind::Capsule ? c.rotation * Vector3(0, c.half, 0) : Vector3(0);
    e0 = c.center - axis;
    e1 = c.center + axis;
  };
  Vector3 on_a, on_b;
  if (a.kind != ShapeKind::Box && b.kind != ShapeKind::Box) {
    Vector3 a0, a1, b0, b1;
    ends(a, a0, a1);
    ends(b, b0, b1);
    ClosestOnSegments(a0, a1, b0, b1, on_a, on_b);
  } else {
    const bool a_box = a.kind == ShapeKind::Box;
    const Core& box = a_box ? a : b;
    const Core& seg = a_box ? b : a;
    Vector3 s0, s1;
    ends(seg, s0, s1);
    const Quaternion inv = glm::inverse(box.rotation);
    Vector3 on_seg, on_box;
    ClosestOnSegmentBox(inv * (s0 - box.center), inv * (s1 - box.center), box.box, on_seg, on_box);
    on_seg = box.center + box.rotation * on_seg;
    on_box = box.center + box.rotation * on_box;
    on_a = a_box ? on_box : on_seg;
    on_b = a_box ? on_seg : on_box;
  }
  const Vector3 v = on_a - on_b;
  const float len = glm::length(v);
  if (!(len > kCoreContact)) return std::nullopt;
  return Separation{len - a.margin - b.margin, v / len};
}

Aabb BoundsOf(const ShapeDesc& s) {
  Vector3 ext(0);
  switch (s.kind) {
    case ShapeKind::Box: {
      const glm::mat3 r = glm::mat3_cast(s.rotation);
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
      return len <= s.radius ? point : s.center + v * (s.radius / len);
    }
    case ShapeKind::Capsule: {
      const Vector3 local = glm::inverse(s.rotation) * (point - s.center);
      const Vector3 q = ClosestOnSegment(local, s.halfSegment);
      const Vector3 v = local - q;
      const float len = glm::length(v);
      if (len <= s.radius) return point;
      return s.center + s.rotation * (q + v * (s.radius / len));
    }
  }
  return point;
}

}  // namespace engine::physics_internal
