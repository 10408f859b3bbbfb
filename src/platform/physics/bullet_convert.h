/*
 * Converts vectors, quaternions and shape poses between the engine's types and Bullet's, component
 * by component, with no change of axes or scale.
 */
#pragma once
// Private to the physics library: conversions at the Bullet boundary.
#include <btBulletDynamicsCommon.h>

#include "platform/base/math.h"
#include "platform/physics/shape.h"

namespace engine::physics_internal {

inline btVector3 ToBt(const Vector3& v) {
  return btVector3(v.x, v.y, v.z);
}
inline Vector3 FromBt(const btVector3& v) {
  return Vector3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const Quaternion& q) {
  return btQuaternion(q.x, q.y, q.z, q.w);
}
// The engine's constructor takes w first and Bullet's takes it last, hence the different order
// from ToBt.
inline Quaternion FromBt(const btQuaternion& q) {
  return Quaternion(q.w(), q.x(), q.y(), q.z());
}
inline btTransform PoseOf(const ShapeDesc& d) {
  return btTransform(ToBt(d.rotation), ToBt(d.center));
}

}  // namespace engine::physics_internal
