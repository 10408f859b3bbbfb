#pragma once
// A body simulated by the App's physics world. Its shape is every non-trigger collider on its
// object and on descendants that have no Rigidbody of their own; with none it is a point mass
// that collides with nothing. A dynamic body writes its pose back to the transform after each
// step; moving the transform teleports it. A kinematic body follows its transform and pushes
// dynamic bodies without being pushed.
//
// Units: kilograms, metres, seconds, radians. The body rotates about its object's origin.
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/base/math.h"

namespace engine {

namespace physics_internal {
struct BodyProxy;
class SceneImpl;
}  // namespace physics_internal

enum class ForceMode {
  Force,           // newtons, over the next fixed step
  Acceleration,    // m/s², over the next fixed step, mass ignored
  Impulse,         // N·s, at once
  VelocityChange,  // m/s, at once, mass ignored
};

// Bit flags; the values are the classic engine's.
enum RigidbodyConstraints : uint32_t {
  kConstraintsNone = 0,
  kFreezePositionX = 2,
  kFreezePositionY = 4,
  kFreezePositionZ = 8,
  kFreezeRotationX = 16,
  kFreezeRotationY = 32,
  kFreezeRotationZ = 64,
  kFreezePosition = 14,
  kFreezeRotation = 112,
  kFreezeAll = 126,
};

class Rigidbody : public Component {
 public:
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void SetMass(float kilograms);  // clamped to at least 1e-7
  float drag() const { return drag_; }
  void SetDrag(float drag);  // linear: per second, velocity *= 1 / (1 + drag * dt) each step
  float angularDrag() const { return angular_drag_; }
  void SetAngularDrag(float drag);
  bool useGravity() const { return use_gravity_; }
  void SetUseGravity(bool use);
  bool isKinematic() const { return is_kinematic_; }
  void SetIsKinematic(bool kinematic);
  uint32_t constraints() const { return constraints_; }
  void SetConstraints(uint32_t flags);

  // World velocity, m/s; a kinematic body reports the speed its transform moved at.
  Vector3 velocity() const;
  void SetVelocity(const Vector3& velocity);
  Vector3 angularVelocity() const;  // rad/s, world axes
  void SetAngularVelocity(const Vector3& velocity);
  bool IsSleeping() const;
  void WakeUp();

  // Ignored by kinematic bodies and bodies not in the world.
  void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
  void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
  // A push away from `position` (lowered by `upwards_modifier`, which lifts the push), of
  // `force` at the centre falling linearly to 0 at `radius` from the body's nearest collider
  // point; radius 0 means no fall-off. Nothing happens beyond the radius.
  void AddExplosionForce(float force, const Vector3& position, float radius,
                         float upwards_modifier = 0, ForceMode mode = ForceMode::Force);

  // Subclasses that override these must call them.
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class physics_internal::SceneImpl;
  // Settings reach a built body at once; a body not built yet takes them when it is.
  void PushSettings();
  void NonFinite(const char* what);  // logs the dropped call
  physics_internal::SceneImpl* scene_ = nullptr;
  physics_internal::BodyProxy* proxy_ = nullptr;
  float mass_ = 1;
  float drag_ = 0;
  float angular_drag_ = 0.05f;
  bool use_gravity_ = true;
  bool is_kinematic_ = false;
  uint32_t constraints_ = kConstraintsNone;
  // Kept while out of the world, restored on enable.
  Vector3 velocity_ = Vector3(0);
  Vector3 angular_velocity_ = Vector3(0);
};

}  // namespace engine
