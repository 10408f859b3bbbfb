#pragma once
// Private to the physics library: the Bullet world behind an App's PhysicsScene.
//
// Sections of scene_impl.cpp: [registration] components entering and leaving the world;
// [topology] which colliders make up which body; [sync] transforms into the world and poses
// back; [step] the frame hook; [triggers] overlap pairs and their calls; [queries] rays and
// spheres. character_move.cpp holds the character capsule's sweep-and-slide; narrow_phase.h the
// distances, touch test and sweeps between two volumes that both use.
//
// Sync points: every step and, in frames without one, the physics phase sync everything. A
// query syncs only what entered the world since (pending_), so its cost does not grow with
// the number of colliders.
//
// Poses: a standalone collider (static, trigger, character, or following a body it is not part
// of) is its own Bullet object placed from its transform. A body's non-trigger colliders are
// children of its compound shape, placed in the body's frame (its object's world position and
// rotation; all scale goes into the child shapes).
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/physics/bullet_convert.h"
#include "platform/physics/narrow_phase.h"
#include "platform/physics/physics.h"
#include "platform/physics/shape.h"

namespace engine {
class App;
class Transform;
}  // namespace engine

namespace engine::physics_internal {

struct BodyProxy;

// What a Bullet object's user pointer points at.
struct Entry {
  enum class Kind : unsigned char { Collider, Body };
  explicit Entry(Kind k) : kind(k) {}
  Kind kind;
};

// The local poses of a transform and its ancestors (up to `stop`, whose scale alone counts),
// so that a move anywhere in the chain is noticed without recomputing matrices.
struct PoseStamp {
  struct Node {
    const Transform* t;
    Vector3 p;
    Quaternion r;
    Vector3 s;
  };
  std::vector<Node> nodes;
  bool valid = false;
  bool Matches(const Transform& t, const Transform* stop) const;
  void Take(const Transform& t, const Transform* stop);
};

struct ColliderProxy : Entry {
  ColliderProxy() : Entry(Kind::Collider) {}
  // What a sync of an unchanged collider reads comes first, so that it takes few cache lines.
  Collider* collider = nullptr;
  bool trigger = false;
  bool character = false;
  bool member = false;        // a child of body's compound
  bool pending = false;       // waits in pending_ to be (re)evaluated
  // The last sync placed it from `stamp` and `fields`; while both still hold, a sync would
  // change nothing (role changes clear the stamp).
  bool settled = false;
  bool in_world = false;           // standalone object added to Bullet
  bool reported_bad_pose = false;  // its non-finite transform was logged
  bool edited = false;             // in edited_: a field was written
  bool queued = false;             // in this sync's list of colliders to look at
  ShapeFields fields;
  PoseStamp stamp;
  BodyProxy* body = nullptr;  // attached body (for triggers and characters too)
  Ref<Collider> ref;
  uint64_t id = 0;
  ShapeDesc desc;             // world volume
  ShapeDesc local;            // members: the volume in the body's frame
  glm::mat4 frame = glm::mat4(1);  // world matrix (members: in the body's frame)
  Quaternion frame_rotation = IdentityRotation();
  std::unique_ptr<btConvexShape> shape;
  ShapeDesc built;                            // the size `shape` was made for
  std::unique_ptr<btCollisionObject> object;  // standalone only
  int group = 0;                              // its collision filter group
};

struct BodyProxy : Entry {
  BodyProxy() : Entry(Kind::Body) {}
  Rigidbody* rb = nullptr;
  uint64_t id = 0;
  std::unique_ptr<btRigidBody> body;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btSphereShape> point;          // the shape of a body without colliders
  std::unique_ptr<btDefaultMotionState> motion;  // kinematic bodies
  std::vector<ColliderProxy*> members;           // in id order
  bool in_world = false;
  bool kinematic = false;
  bool needs_rebuild = true;
  PoseStamp stamp;             // the body object's chain as last synced or written
  Vector3 scale = Vector3(1);  // the body object's world scale
  Vector3 pending_force = Vector3(0);
  Vector3 pending_torque = Vector3(0);
};

// A joint's Bullet constraint, made when both bodies are in the world.
struct JointProxy {
  Joint* joint = nullptr;
  std::unique_ptr<btTypedConstraint> constraint;
  BodyProxy* a = nullptr;  // the bodies `constraint` holds, while it exists
  BodyProxy* b = nullptr;
};

class SceneImpl {
 public:
  explicit SceneImpl(App& app);
  ~SceneImpl();
  static SceneImpl& Of(App& app);

  PhysicsScene& Facade() { return facade_; }
  App& app() { return app_; }

  // [registration]
  void Register(Collider& collider);
  // `notify` false skips the exit calls (a collider being freed cannot be handed out).
  void Unregister(Collider& collider, bool notify = true);
  void Register(Rigidbody& rb);
  void Unregister(Rigidbody& rb);
  void ApplySettings(BodyProxy& b);
  void Register(Joint& joint);
  void Unregister(Joint& joint);  // mass, drag, gravity, constraints from the component

  // [sync]
  // Everything: transforms into the world, bodies' shapes, colliders' roles.
  void SyncTransforms();
  // Only what entered or changed role since: colliders and bodies new to the world. Queries
  // run this; the full sync belongs to the frame's physics phase and to steps.
  void SyncPending();
  // A collider's field was written: the next full sync looks at it.
  void NoteEdited(ColliderProxy& p);

  // [step]
  Vector3 gravity() const { return gravity_; }
  void SetGravity(const Vector3& g);
  double fixedDeltaTime() const { return step_; }
  void SetFixedDeltaTime(double seconds);
  void SetMaxStepsPerFrame(int steps) { max_steps_ = steps < 1 ? 1 : steps; }
  uint64_t StepCount() const { return steps_; }

  // [queries]
  std::vector<RaycastHit> Raycast(const Vector3& origin, const Vector3& direction,
                                  float max_distance, int layer_mask, bool query_triggers,
                                  bool nearest_only);
  std::vector<Collider*> OverlapSphere(const Vector3& center, float radius, int layer_mask,
                                       bool query_triggers);

  // character_move.cpp
  struct MoveResult {
    Vector3 displacement = Vector3(0);
    uint32_t flags = 0;
  };
  MoveResult MoveCharacter(CharacterController& cc, const Vector3& motion);

  btDiscreteDynamicsWorld& world() { return *world_; }

  // Non-finite input is a caller's bug: it is dropped with an error line, never handed to
  // Bullet (whose trees do not survive NaN bounds). Returns true when `ok` is false.
  bool Reject(bool ok, const char* what);

 private:
  // [topology]
  BodyProxy* FindBody(const Collider& c) const;
  void MarkPending(ColliderProxy& p);
  // Decides whether the collider is a body's part or standalone, and with which body.
  void Evaluate(ColliderProxy& p);
  void RebuildBody(BodyProxy& b);
  static int GroupFor(const ColliderProxy& p);
  void AddStandalone(ColliderProxy& p);
  void RemoveStandalone(ColliderProxy& p);
  void RemoveBodyFromWorld(BodyProxy& b);
  // Joints: constraints go before either body leaves the world and come back at the next step.
  void DropJoints(const BodyProxy& b);
  void DropJoint(JointProxy& j);
  void BuildJoints();
  // [sync]
  void SyncBody(BodyProxy& b);
  void SyncCollider(ColliderProxy& p);
  // SyncCollider on the standalone colliders (with a body only, when `with_body_only`).
  void SyncStandalone(bool with_body_only);
  // The full sync's share of the standalone colliders: those below a transform the World
  // noted as moved and those whose fields were written; the others would not change.
  void SyncMovedStandalone();
  // Debug builds: every collider passed over is as its last sync left it.
  void CheckPassedOver() const;
  void PlaceStandalone(ColliderProxy& p);
  bool AnyDynamicInWorld() const;
  void WakeAround(const Aabb& box);
  void WriteBack();
  btTransform BodyPose(const BodyProxy& b) const;
  // [step]
  void OnFrame(double dt);
  void Step();
  void SyncAfterStep();
  // [triggers]
  using PairKey = std::pair<uint64_t, uint64_t>;
  struct Pair {
    Ref<Collider> low, high;  // by id
    bool low_first = true;    // the trigger side is told first
    // Which sides have heard the enter; only they hear the exit (a handler may end the pair
    // before the second side is told).
    bool told_first = false, told_second = false;
    const Ref<Collider>& first() const { return low_first ? low : high; }
    const Ref<Collider>& second() const { return low_first ? high : low; }
  };
  struct Touch {
    PairKey key;
    ColliderProxy *low, *high;
  };
  void UpdateTriggers();
  void NotifyExit(const Pair& pair);
  void NotifySide(const Ref<Collider>& self, const Ref<Collider>& other, bool enter);
  bool Eligible(const ColliderProxy& a, const ColliderProxy& b) const;
  // Colliders whose volumes' bounds meet `box` (body members expanded), deduplicated, in id
  // order. The list is reused: valid until the next call, so callers finish with it before
  // running anything that may query.
  const std::vector<ColliderProxy*>& Candidates(const Aabb& box);

  App& app_;
  PhysicsScene facade_;
  int hook_id_ = 0;

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<btDbvtBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<btDiscreteDynamicsWorld> world_;

  std::vector<std::unique_ptr<ColliderProxy>> colliders_;  // in id order
  std::vector<std::unique_ptr<BodyProxy>> bodies_;         // in id order
  std::vector<std::unique_ptr<JointProxy>> joints_;
  std::map<PairKey, Pair> pairs_;
  uint64_t next_id_ = 1;
  std::vector<ColliderProxy*> pending_;
  std::vector<ColliderProxy*> edited_;
  // Standalone or not, each collider by its transform, in id order: what a moved transform's
  // subtree holds.
  std::unordered_map<const Transform*, std::vector<ColliderProxy*>> by_transform_;
  bool walk_all_ = true;  // transforms moved before the World noted moves for this world
  std::vector<ColliderProxy*> queue_scratch_;
  std::vector<const Transform*> walk_scratch_;
  std::vector<Entry*> found_scratch_;    // Candidates' buffers, kept between calls
  std::vector<Touch> touching_scratch_;  // UpdateTriggers' buffer
  std::vector<ColliderProxy*> candidates_scratch_;

  Vector3 gravity_ = Vector3(0, -9.81f, 0);
  double step_ = 1.0 / 60.0;
  double accumulator_ = 0;
  int max_steps_ = 8;
  uint64_t steps_ = 0;
  bool game_ran_ = true;  // game code may have moved things since the last full sync
};

// Collision filter groups.
inline constexpr int kGroupDynamic = btBroadphaseProxy::DefaultFilter;
inline constexpr int kGroupStatic = btBroadphaseProxy::StaticFilter;
inline constexpr int kGroupKinematic = btBroadphaseProxy::KinematicFilter;
inline constexpr int kGroupTrigger = btBroadphaseProxy::SensorTrigger;

}  // namespace engine::physics_internal
