#pragma once
// Colliders: box, sphere and capsule volumes in their App's physics world. A collider follows its
// GameObject's world transform (position, rotation, scale, parents) and is in the world exactly
// while it is enabled and its object is active. `engine::Collider` is the class that the engine's
// Component forward-declares for OnTriggerEnter/OnTriggerExit.
//
// Fields are read by the physics world at each step and before each query; a write tells the
// world that the collider needs another look (assign a vector field whole, not by part).
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/watched.h"
#include "platform/base/math.h"

namespace engine {

class Rigidbody;
namespace physics_internal {
struct ColliderProxy;
struct ShapeDesc;
class SceneImpl;

// The fields a collider's ShapeIn reads besides the frame (unused ones stay zero), so the
// world can tell an unchanged collider without rebuilding its volume.
struct ShapeFields {
  Vector3 center = Vector3(0);
  Vector3 size = Vector3(0);
  float radius = 0;
  float height = 0;
  int direction = 0;
  bool operator==(const ShapeFields&) const = default;
};
}  // namespace physics_internal

class Collider : public Component {
 public:
  ~Collider() override;

  // Takes no part in collisions and is skipped by queries unless asked for; reports overlaps
  // through OnTriggerEnter/OnTriggerExit instead.
  Watched<bool, Collider> isTrigger{*this, false};

  // The enabled Rigidbody on this object or on the nearest ancestor that has one; null when the
  // collider is static.
  Rigidbody* attachedRigidbody() const;
  // World point of this volume nearest to `position`; `position` itself when inside.
  Vector3 ClosestPoint(const Vector3& position) const;
  // Whether the collider is in the physics world now.
  bool InWorld() const { return proxy_ != nullptr; }

  // Subclasses that override these must call them.
  void OnEnable() override;
  void OnDisable() override;

  // Library use: the volume for a frame of this object (`frame` maps its local space, with
  // `rotation` the frame's rotation), and for the object's world transform.
  virtual physics_internal::ShapeDesc ShapeIn(const glm::mat4& frame,
                                              const Quaternion& rotation) const = 0;
  physics_internal::ShapeDesc WorldShape() const;
  virtual physics_internal::ShapeFields Fields() const = 0;

 protected:
  Collider() = default;

 private:
  friend class physics_internal::SceneImpl;
  template <class, class, bool>
  friend class Watched;
  void Written();  // a field changed
  physics_internal::SceneImpl* scene_ = nullptr;
  physics_internal::ColliderProxy* proxy_ = nullptr;
};

// A box of `size` (local units, scaled by the transform) centred at `center`.
class BoxCollider : public Collider {
 public:
  Watched<Vector3, Collider> center{*this, Vector3(0)};
  Watched<Vector3, Collider> size{*this, Vector3(1)};
  physics_internal::ShapeDesc ShapeIn(const glm::mat4& frame,
                                      const Quaternion& rotation) const override;
  physics_internal::ShapeFields Fields() const override { return {center, size, 0, 0, 0}; }
};

// A sphere; its radius scales with the largest axis of the transform's scale.
class SphereCollider : public Collider {
 public:
  Watched<Vector3, Collider> center{*this, Vector3(0)};
  Watched<float, Collider> radius{*this, 0.5f};
  physics_internal::ShapeDesc ShapeIn(const glm::mat4& frame,
                                      const Quaternion& rotation) const override;
  physics_internal::ShapeFields Fields() const override {
    return {center, Vector3(0), radius, 0, 0};
  }
};

// A capsule of total `height` (end caps included) along local axis `direction` (0 = X, 1 = Y,
// 2 = Z); the radius scales with the larger of the two other axes' scale.
class CapsuleCollider : public Collider {
 public:
  Watched<Vector3, Collider> center{*this, Vector3(0)};
  Watched<float, Collider> radius{*this, 0.5f};
  Watched<float, Collider> height{*this, 2.0f};
  Watched<int, Collider> direction{*this, 1};
  physics_internal::ShapeDesc ShapeIn(const glm::mat4& frame,
                                      const Quaternion& rotation) const override;
  physics_internal::ShapeFields Fields() const override {
    return {center, Vector3(0), radius, height, direction};
  }
};

}  // namespace engine
