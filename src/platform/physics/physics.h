#pragma once
// The physics facade (on Bullet; no Bullet header reaches game code). Each App has its own
// physics world, created on first use. During App::Frame, in FramePhase::Physics, it runs fixed
// steps of game time (time scale 0 runs none): colliders follow their transforms, bodies are
// simulated and write their poses back, then trigger enter/exit calls are made.
//
// Triggers. A pair reports when one of the two colliders is a trigger and at least one of them
// moves through this facade: it has an attached Rigidbody (dynamic or kinematic) or is a
// CharacterController. Two static colliders never report (level geometry inside a zone stays
// quiet), nor do two colliders of one object or of one body. Enter and exit are called, after a
// step, on every live component of each side's object and, when different, of its Rigidbody's
// object (disabled components included, inactive or dying objects excluded); each side is passed
// the other's collider; exits come before enters, each in the order the colliders entered the
// world. When a collider leaves the world (disabled, deactivated, destroyed) its exits are
// called at once. Pairs that stop qualifying (a body removed) exit at the next step. Volumes
// within 0.1 mm count as touching. A side hears an exit only if it heard the enter (a handler
// may end a pair before its second side is told).
//
// Sync points. Each step, and the physics phase of a frame without a step, push every
// transform into the world. Between them queries see the world as of the last sync, plus
// colliders and bodies that entered the world since; CharacterController::Move places itself.
// Code that moves objects by hand and queries in the same frame calls SyncTransforms() first.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/joint.h"
#include "platform/physics/rigidbody.h"

namespace engine {

class App;
class GameObject;
class Transform;

namespace physics_internal {
class SceneImpl;
}

// Layer masks are 32-bit ints, one bit per layer 0..31.
struct LayerMask {
  static constexpr int kAllLayers = -1;
  // Every layer but 2, the classic "Ignore Raycast" layer; the default of ray casts.
  static constexpr int kDefaultRaycastLayers = ~(1 << 2);
  // Layers outside 0..31 are a programmer error (PH_CHECK).
  static int GetMask(std::initializer_list<int> layers);
  static bool Contains(int mask, int layer) {
    return layer >= 0 && layer < 32 && ((static_cast<unsigned>(mask) >> layer) & 1u) != 0;
  }
};

struct RaycastHit {
  Vector3 point = Vector3(0);
  Vector3 normal = Vector3(0);  // unit, facing the ray
  float distance = 0;           // from the ray origin, metres
  Ref<Collider> collider;
  Ref<Rigidbody> rigidbody;        // the collider's attached body, if any
  GameObject* gameObject() const;  // the collider's object; null once it is gone
  Transform* transform() const;
};

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

class PhysicsScene {
 public:
  ~PhysicsScene();
  PhysicsScene(const PhysicsScene&) = delete;
  PhysicsScene& operator=(const PhysicsScene&) = delete;

  // The App's physics world, created (and hooked into its frames) on first use.
  static PhysicsScene& Of(App& app);

  Vector3 gravity() const;
  void SetGravity(const Vector3& gravity);  // default (0, -9.81, 0)
  double fixedDeltaTime() const;
  void SetFixedDeltaTime(double seconds);  // game seconds per step, default 1/60; must be > 0
  // At most this many steps per frame; the rest of a long frame is dropped (default 8).
  void SetMaxStepsPerFrame(int steps);
  uint64_t StepCount() const;  // steps run so far

  // The nearest hit along the ray, from colliders whose object's layer is in `layer_mask`.
  // A ray starting inside a collider does not hit that collider. `direction` need not be unit;
  // a zero direction hits nothing.
  bool Raycast(const Vector3& origin, const Vector3& direction, float max_distance, int layer_mask,
               RaycastHit& hit, bool query_triggers = false);
  bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
               float max_distance = kInfinity, int layer_mask = LayerMask::kDefaultRaycastLayers,
               bool query_triggers = false);
  // Every hit, nearest first (ties in the order colliders entered the world).
  std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                     float max_distance = kInfinity,
                                     int layer_mask = LayerMask::kDefaultRaycastLayers,
                                     bool query_triggers = false);
  // Colliders touching or inside the sphere, in the order they entered the world.
  std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                       int layer_mask = LayerMask::kAllLayers,
                                       bool query_triggers = false);
  // Pushes every moved transform and changed collider field into the world now. Costs a pass
  // over all colliders; queries do not do it themselves.
  void SyncTransforms();

 private:
  friend class physics_internal::SceneImpl;
  explicit PhysicsScene(physics_internal::SceneImpl& impl) : impl_(impl) {}
  physics_internal::SceneImpl& impl_;
};

// Shorthands on the App whose frame is running (App::Current()), named as game code expects.
namespace Physics {
PhysicsScene& Scene();
bool Raycast(const Vector3& origin, const Vector3& direction, float max_distance, int layer_mask,
             RaycastHit& hit, bool query_triggers = false);
bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
             float max_distance = kInfinity, int layer_mask = LayerMask::kDefaultRaycastLayers,
             bool query_triggers = false);
std::vector<RaycastHit> RaycastAll(const Vector3& origin, const Vector3& direction,
                                   float max_distance = kInfinity,
                                   int layer_mask = LayerMask::kDefaultRaycastLayers,
                                   bool query_triggers = false);
std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                     int layer_mask = LayerMask::kAllLayers,
                                     bool query_triggers = false);
}  // namespace Physics

}  // namespace engine
