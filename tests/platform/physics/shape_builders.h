/*
 * Each builder starts from a default ShapeDesc and sets the kind, the pose and that kind's sizes,
 * leaving other fields at their defaults.
 */
#pragma once
// Volumes as the physics world describes them, for the shape-level tests.
#include "platform/physics/shape.h"

namespace physics_test {

using engine::IdentityRotation;
using engine::Quaternion;
using engine::Vector3;
using engine::physics_internal::ShapeDesc;
using engine::physics_internal::ShapeKind;

// `half` reaches from the centre to each face: centre y -0.5 with half 0.5 puts the top at y 0.
inline ShapeDesc Box(const Vector3& center, const Vector3& half,
                     const Quaternion& r = IdentityRotation()) {
  ShapeDesc d;
  d.kind = ShapeKind::Box;
  d.center = center;
  d.rotation = r;
  d.halfExtents = half;
  return d;
}
// `half_segment` leaves out the round caps: 0.5 plus radius 0.4 reaches 0.9 down, so an upright
// capsule centred at y 0.92 clears y 0 by 0.02.
inline ShapeDesc Capsule(const Vector3& center, float radius, float half_segment,
                         const Quaternion& r = IdentityRotation()) {
  ShapeDesc d;
  d.kind = ShapeKind::Capsule;
  d.center = center;
  d.rotation = r;
  d.radius = radius;
  d.halfSegment = half_segment;
  return d;
}
inline ShapeDesc Sphere(const Vector3& center, float radius) {
  ShapeDesc d;
  d.kind = ShapeKind::Sphere;
  d.center = center;
  d.radius = radius;
  return d;
}

}  // namespace physics_test
