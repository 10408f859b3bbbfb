#include "platform/physics/narrow_phase.h"

#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/physics/bullet_convert.h"

namespace engine::physics_internal {

namespace {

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

// The core and margin of the Bullet shape made for `d` by MakeShape.
Core CoreOf(const btConvexShape& shape, const ShapeDesc& d) {
  Core c{d.kind, d.center, d.rotation};
  switch (d.kind) {
    case ShapeKind::Box: {
      const auto& box = static_cast<const btBoxShape&>(shape);
      c.box = FromBt(box.getHalfExtentsWithoutMargin());
      c.margin = box.getMargin();
      break;
    }
    case ShapeKind::Sphere:
      c.margin = static_cast<const btSphereShape&>(shape).getRadius();
      break;
    case ShapeKind::Capsule: {
      const auto& capsule = static_cast<const btCapsuleShape&>(shape);
      c.half = capsule.getHalfHeight();
      c.margin = capsule.getRadius();
      break;
    }
  }
  return c;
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

std::unique_ptr<btConvexShape> MakeShape(const ShapeDesc& d) {
  switch (d.kind) {
    case ShapeKind::Box: {
      auto box = std::make_unique<btBoxShape>(ToBt(d.halfExtents));
      // Bullet keeps the margin inside the extents; thin boxes need a thinner one.
      const float thinnest = std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z});
      if (thinnest < 2 * box->getMargin()) box->setMargin(thinnest * 0.5f);
      return box;
    }
    case ShapeKind::Sphere:
      return std::make_unique<btSphereShape>(d.radius);
    case ShapeKind::Capsule:
      return std::make_unique<btCapsuleShape>(d.radius, 2 * d.halfSegment);
  }
  return nullptr;
}

float GjkDistance(const btConvexShape& a, const ShapeDesc& da, const btConvexShape& b,
                  const ShapeDesc& db, Vector3* normal_on_b) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(&a, &b, &simplex, &epa);
  btGjkPairDetector::ClosestPointInput in;
  in.m_transformA = PoseOf(da);
  in.m_transformB = PoseOf(db);
  btPointCollector out;
  gjk.getClosestPoints(in, out, nullptr);
  if (!out.m_hasResult) return BT_LARGE_FLOAT;
  if (normal_on_b) *normal_on_b = FromBt(out.m_normalOnBInWorld);
  return out.m_distance;
}

std::optional<Separation> ClosedFormDistance(const btConvexShape& a, const ShapeDesc& da,
                                             const btConvexShape& b, const ShapeDesc& db) {
  return SeparationOf(CoreOf(a, da), CoreOf(b, db));
}

float ShapeDistance(const btConvexShape& a, const ShapeDesc& da, const btConvexShape& b,
                    const ShapeDesc& db, Vector3* normal_on_b) {
  if (da.kind == ShapeKind::Sphere && db.kind == ShapeKind::Sphere) {
    const Vector3 v = da.center - db.center;
    const float len = glm::length(v);
    if (normal_on_b) *normal_on_b = len > 1e-6f ? v / len : Vector3(0, 1, 0);
    return len - da.radius - db.radius;
  }
  // Closed forms for all but box pairs and touching cores: GJK and EPA cost far more.
  if (auto s = ClosedFormDistance(a, da, b, db)) {
    if (normal_on_b) *normal_on_b = s->normal;
    return s->distance;
  }
  return GjkDistance(a, da, b, db, normal_on_b);
}

// The trigger rule needs no depth: overlapping cores answer at once, and a box pair takes GJK
// alone on the cores, never EPA's search for the way out (a prop parked in a zone would pay it
// every step).
bool ShapesTouch(const btConvexShape& a, const ShapeDesc& da, const btConvexShape& b,
                 const ShapeDesc& db) {
  const bool boxes = da.kind == ShapeKind::Box && db.kind == ShapeKind::Box;
  if (!boxes) {
    if (da.kind == ShapeKind::Sphere && db.kind == ShapeKind::Sphere)
      return ShapeDistance(a, da, b, db) <= kTouch;
    const auto s = ClosedFormDistance(a, da, b, db);
    return !s || s->distance <= kTouch;  // none: the cores themselves touch
  }
  btGjkEpaSolver2::sResults r;
  if (btGjkEpaSolver2::Distance(&a, PoseOf(da), &b, PoseOf(db), btVector3(1, 0, 0), r))
    return r.distance - a.getMargin() - b.getMargin() <= kTouch;
  if (r.status == btGjkEpaSolver2::sResults::Penetrating) return true;
  return ShapeDistance(a, da, b, db) <= kTouch;
}

// The translating shape's distance to a convex obstacle is a convex function of how far it has
// gone: moving on by distance / closing speed never passes the contact, and once the distance
// stops shrinking it never will. Stops within Bullet's hit tolerance, as its sweeps do.
std::optional<SweepContact> ClosedFormSweep(const btConvexShape& a, const ShapeDesc& da,
                                            const Vector3& dir, float dist, const btConvexShape& b,
                                            const ShapeDesc& db) {
  constexpr float kHitTolerance = 1e-3f;
  ShapeDesc at = da;
  float t = 0;
  for (int i = 0; i < 32; ++i) {
    at.center = da.center + dir * t;
    const auto s = ClosedFormDistance(a, at, b, db);
    if (!s) return std::nullopt;
    if (s->distance < kHitTolerance) return SweepContact{true, t, s->normal};
    const float closing = -glm::dot(s->normal, dir);
    if (closing <= 1e-6f) return SweepContact{};
    t += s->distance / closing;
    if (t > dist) return SweepContact{};
  }
  return std::nullopt;  // a long graze
}

SweepContact BulletSweep(const btConvexShape& a, const ShapeDesc& da, const Vector3& dir,
                         float dist, const btConvexShape& b, const ShapeDesc& db) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btContinuousConvexCollision cast(&a, &b, &simplex, &epa);
  btConvexCast::CastResult r;
  r.m_fraction = 1;  // as the world's sweep starts it
  const btTransform from = PoseOf(da);
  btTransform to = from;
  to.setOrigin(ToBt(da.center + dir * dist));
  const btTransform pose_b = PoseOf(db);
  if (!cast.calcTimeOfImpact(from, to, pose_b, pose_b, r) || r.m_fraction >= 1)
    return SweepContact{};
  return SweepContact{true, r.m_fraction * dist, FromBt(r.m_normal.normalized())};
}

std::optional<SweepContact> VolumeSweep(const ShapeDesc& a, const Vector3& dir, float dist,
                                        const ShapeDesc& b) {
  return ClosedFormSweep(*MakeShape(a), a, dir, dist, *MakeShape(b), b);
}

SweepContact VolumeSweepBullet(const ShapeDesc& a, const Vector3& dir, float dist,
                               const ShapeDesc& b) {
  return BulletSweep(*MakeShape(a), a, dir, dist, *MakeShape(b), b);
}

float VolumeDistance(const ShapeDesc& a, const ShapeDesc& b, Vector3* normal_on_b) {
  return ShapeDistance(*MakeShape(a), a, *MakeShape(b), b, normal_on_b);
}

float VolumeDistanceGjk(const ShapeDesc& a, const ShapeDesc& b, Vector3* normal_on_b) {
  return GjkDistance(*MakeShape(a), a, *MakeShape(b), b, normal_on_b);
}

}  // namespace engine::physics_internal
