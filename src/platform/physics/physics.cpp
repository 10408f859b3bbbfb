/*
 * Gives callers the physics scene's settings and queries by forwarding them to the SceneImpl
 * behind impl_. The free functions in the Physics namespace take the same path, starting from the
 * scene of the current App. Both argument orders of Raycast end in one member overload, so a
 * single-hit cast has its result handling in one place.
 */
#include "platform/physics/physics.h"

#include "platform/engine/app.h"
#include "platform/base/check.h"
#include "platform/engine/game_object.h"
#include "platform/physics/scene_impl.h"

namespace engine {

int LayerMask::GetMask(std::initializer_list<int> layers) {
  uint32_t mask = 0;
  for (int layer : layers) {
    // Shifting a 32-bit value by a negative count or by 32 and more is undefined, so the range is
    // checked before the shift.
    PH_CHECK(layer >= 0 && layer < 32, "layer out of range");
    // Layers {0, 3} give 1 | 8 = 9; a repeated layer changes nothing and an empty list gives 0.
    mask |= 1u << layer;
  }
  // Layer 31 sets the top bit and makes the result negative, so test a mask by its bits, not by
  // its sign.
  return static_cast<int>(mask);
}

GameObject* RaycastHit::gameObject() const {
  return collider ? &collider->gameObject() : nullptr;
}
Transform* RaycastHit::transform() const {
  return collider ? &collider->transform() : nullptr;
}

PhysicsScene::~PhysicsScene() = default;

PhysicsScene& PhysicsScene::Of(App& app) {
  return physics_internal::SceneImpl::Of(app).Facade();
}

Vector3 PhysicsScene::gravity() const {
  return impl_.gravity();
}
void PhysicsScene::SetGravity(const Vector3& gravity) {
  impl_.SetGravity(gravity);
}
double PhysicsScene::fixedDeltaTime() const {
  return impl_.fixedDeltaTime();
}
void PhysicsScene::SetFixedDeltaTime(double seconds) {
  impl_.SetFixedDeltaTime(seconds);
}
void PhysicsScene::SetMaxStepsPerFrame(int steps) {
  impl_.SetMaxStepsPerFrame(steps);
}
uint64_t PhysicsScene::StepCount() const {
  return impl_.StepCount();
}
void PhysicsScene::SyncTransforms() {
  impl_.SyncTransforms();
}

bool PhysicsScene::Raycast(const Vector3& origin, const Vector3& direction, float max_distance,
                           int layer_mask, RaycastHit& hit, bool query_triggers) {
  auto hits = impl_.Raycast(origin, direction, max_distance, layer_mask, query_triggers, true);
  if (hits.empty()) return false;
  // Written only on success: after a miss, `hit` still holds whatever the caller had in it.
  hit = std::move(hits.front());
  return true;
}

bool PhysicsScene::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float max_distance, int layer_mask, bool query_triggers) {
  // The float in third place selects the other overload, so this does not call itself.
  return Raycast(origin, direction, max_distance, layer_mask, hit, query_triggers);
}

std::vector<RaycastHit> PhysicsScene::RaycastAll(const Vector3& origin, const Vector3& direction,
                                                 float max_distance, int layer_mask,
                                                 bool query_triggers) {
  // Differs from the single-hit cast in the last argument, false instead of true; the list is
  // returned as the scene built it, empty when nothing is hit.
  return impl_.Raycast(origin, direction, max_distance, layer_mask, query_triggers, false);
}

std::vector<Collider*> PhysicsScene::OverlapSphere(const Vector3& center, float radius,
                                                   int layer_mask, bool query_triggers) {
  return impl_.OverlapSphere(center, radius, layer_mask, query_triggers);
}

namespace Physics {

PhysicsScene& Scene() {
  // The App is looked up on each call, so these functions follow whichever one is current, while a
  // reference kept by a caller stays with the scene it came from.
  return PhysicsScene::Of(App::Current());
}

bool Raycast(const Vector3& origin, const Vector3& direction, float max_distance, int layer_mask,
             RaycastHit& hit, bool query_triggers) {
  return Scene().Raycast(origin, direction, max_distance, layer_mask, hit, query_triggers);
}

bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float max_distance,
             int layer_mask, bool query_triggers) {
  return Scene().Raycast(origin, direction, hit, max_distance, layer_mask, query_triggers);
}

std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                   float max_distance, int layer_mask, bool query_triggers) {
  return Scene().RaycastAll(origin, direction, max_distance, layer_mask, query_triggers);
}

std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layer_mask,
                                     bool query_triggers) {
  return Scene().OverlapSphere(center, radius, layer_mask, query_triggers);
}

}  // namespace Physics

}  // namespace engine
