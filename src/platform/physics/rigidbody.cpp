/*
 * Holds a body's settings and velocities and hands them to the proxy that the App's SceneImpl
 * makes for it on enable. The Bullet body behind that proxy is built at a later sync, so setters
 * store the value here first and push it on only once that body exists. Steady forces gather on
 * the proxy until the next step, while impulses change the velocity at once. NaN arguments are
 * dropped before they can reach the simulation.
 */
#include "platform/physics/rigidbody.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/physics/scene_impl.h"

namespace engine {

using physics_internal::SceneImpl;

namespace {

// Velocity changes made at once bypass the axis factors Bullet applies to forces, so frozen axes
// are zeroed here. With only kFreezePositionY set (c = 4) the factor is (1, 0, 1).
Vector3 LinearFactor(uint32_t c) {
  return Vector3((c & kFreezePositionX) ? 0 : 1, (c & kFreezePositionY) ? 0 : 1,
                 (c & kFreezePositionZ) ? 0 : 1);
}

Vector3 AngularFactor(uint32_t c) {
  return Vector3((c & kFreezeRotationX) ? 0 : 1, (c & kFreezeRotationY) ? 0 : 1,
                 (c & kFreezeRotationZ) ? 0 : 1);
}

}  // namespace

Rigidbody::~Rigidbody() {
  // Unregister clears proxy_, so after a normal OnDisable this does nothing; a world that died
  // first has cleared both pointers.
  if (scene_ && proxy_) scene_->Unregister(*this);
}

void Rigidbody::OnEnable() {
  SceneImpl::Of(app()).Register(*this);
}

void Rigidbody::OnDisable() {
  if (scene_ && proxy_) scene_->Unregister(*this);
}

void Rigidbody::NonFinite(const char* what) {
  app().GetLog().Write(LogLevel::Error, fmt::format("physics: non-finite {} ignored", what),
                       app().Time());
}

void Rigidbody::PushSettings() {
  if (proxy_ && proxy_->body) scene_->ApplySettings(*proxy_);
}

void Rigidbody::SetMass(float kilograms) {
  if (!std::isfinite(kilograms)) return NonFinite("mass");
  // The floor keeps the division by mass_ in AddForce defined; Bullet would also read a mass of 0
  // as a static body.
  mass_ = std::max(kilograms, 1e-7f);
  PushSettings();
}

void Rigidbody::SetDrag(float drag) {
  if (!std::isfinite(drag)) return NonFinite("drag");
  drag_ = std::max(drag, 0.0f);
  PushSettings();
}

void Rigidbody::SetAngularDrag(float drag) {
  if (!std::isfinite(drag)) return NonFinite("angular drag");
  angular_drag_ = std::max(drag, 0.0f);
  PushSettings();
}

void Rigidbody::SetUseGravity(bool use) {
  use_gravity_ = use;
  PushSettings();
}

void Rigidbody::SetConstraints(uint32_t flags) {
  constraints_ = flags;
  PushSettings();
}

void Rigidbody::SetIsKinematic(bool kinematic) {
  if (kinematic == is_kinematic_) return;
  is_kinematic_ = kinematic;
  if (kinematic) velocity_ = angular_velocity_ = Vector3(0);
  if (proxy_) proxy_->needs_rebuild = true;  // its filter groups change: re-added at the next sync
}

Vector3 Rigidbody::velocity() const {
  // Once built, the Bullet body holds the current value; velocity_ is what was last set, or saved
  // when the body left the world.
  if (proxy_ && proxy_->body) return physics_internal::FromBt(proxy_->body->getLinearVelocity());
  return velocity_;
}

void Rigidbody::SetVelocity(const Vector3& velocity) {
  if (is_kinematic_) return;
  if (!physics_internal::Finite(velocity)) return NonFinite("velocity");
  velocity_ = velocity;
  if (proxy_ && proxy_->body) {
    proxy_->body->setLinearVelocity(physics_internal::ToBt(velocity));
    // Bullet does not move a sleeping body, so it must be woken to act on the new velocity.
    proxy_->body->activate(true);
  }
}

Vector3 Rigidbody::angularVelocity() const {
  if (proxy_ && proxy_->body) return physics_internal::FromBt(proxy_->body->getAngularVelocity());
  return angular_velocity_;
}

void Rigidbody::SetAngularVelocity(const Vector3& velocity) {
  if (is_kinematic_) return;
  if (!physics_internal::Finite(velocity)) return NonFinite("velocity");
  angular_velocity_ = velocity;
  if (proxy_ && proxy_->body) {
    proxy_->body->setAngularVelocity(physics_internal::ToBt(velocity));
    proxy_->body->activate(true);
  }
}

bool Rigidbody::IsSleeping() const {
  return proxy_ && proxy_->body && !is_kinematic_ && !proxy_->body->isActive();
}

void Rigidbody::WakeUp() {
  if (proxy_ && proxy_->body) proxy_->body->activate(true);
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
  if (!proxy_ || is_kinematic_) return;
  if (!physics_internal::Finite(force)) return NonFinite("force");
  switch (mode) {
    case ForceMode::Force:
      proxy_->pending_force += force;
      break;
    case ForceMode::Acceleration:
      // Scaled by mass so that Bullet's division by mass gives back the asked acceleration: 3 m/s²
      // on 2 kg is queued as 6 N.
      proxy_->pending_force += force * mass_;
      break;
    case ForceMode::Impulse:
      // 6 N·s on 2 kg adds 3 m/s. Going through SetVelocity also works before the body is built,
      // as velocity_ seeds it.
      SetVelocity(velocity() + force / mass_ * LinearFactor(constraints_));
      break;
    case ForceMode::VelocityChange:
      SetVelocity(velocity() + force * LinearFactor(constraints_));
      break;
  }
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
  if (!proxy_ || is_kinematic_) return;
  if (!physics_internal::Finite(torque)) return NonFinite("torque");
  btRigidBody* body = proxy_->body.get();
  switch (mode) {
    case ForceMode::Force:
      proxy_->pending_torque += torque;
      break;
    case ForceMode::Acceleration:
      if (body) {
        const btMatrix3x3 inertia = body->getInvInertiaTensorWorld().inverse();
        proxy_->pending_torque +=
            physics_internal::FromBt(inertia * physics_internal::ToBt(torque));
      }
      break;
    case ForceMode::Impulse:
      if (body) {
        body->applyTorqueImpulse(physics_internal::ToBt(torque));
        body->activate(true);
      }
      break;
    case ForceMode::VelocityChange:
      SetAngularVelocity(angularVelocity() + torque * AngularFactor(constraints_));
      break;
  }
}

void Rigidbody::AddExplosionForce(float force, const Vector3& position, float radius,
                                  float upwards_modifier, ForceMode mode) {
  if (!proxy_ || is_kinematic_) return;
  if (!physics_internal::Finite(position) || !std::isfinite(force) || std::isnan(radius) ||
      !std::isfinite(upwards_modifier))
    return NonFinite("explosion");
  // SyncPending fills members; without it a collider enabled this frame would not count for the
  // distance below.
  scene_->SyncPending();
  const Vector3 center = transform().Position();
  float distance = glm::length(center - position);
  if (!proxy_->members.empty()) {
    distance = std::numeric_limits<float>::infinity();
    for (const auto* m : proxy_->members)
      distance = std::min(distance, glm::length(ClosestPointOn(m->desc, position) - position));
  }
  if (radius > 0 && distance > radius) return;
  // At radius 4 and distance 1 the factor is 0.75; at the edge it is 0.
  const float falloff = radius > 0 ? 1 - distance / radius : 1;
  // Lowering the source by upwards_modifier tilts the push up; when the lowered source meets the
  // centre, the push goes straight up.
  Vector3 dir = center - (position - Vector3(0, upwards_modifier, 0));
  const float len = glm::length(dir);
  dir = len > 1e-6f ? dir / len : Vector3(0, 1, 0);
  AddForce(dir * (force * falloff), mode);
}

}  // namespace engine
