#pragma once
// The neighbour's behaviour, beside its AICharacter: patrols a route of waypoints, sees the
// target (a view cone and distance, line of sight by ray casts, so walls hide it), hears noises
// (noise.h), chases on the navigation mesh, attacks the target's Damageable within reach, loses
// the target after a time without sight and returns to its route. Dead once its AICharacter is.
//
// Moves its object's CharacterController when it has one (walls and steps hold it), otherwise
// the transform along the path. The object's origin is at its feet.
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"

namespace nav {
class NavMesh;
}

namespace kits {

enum class AIState { Patrol, Investigate, Chase, Attack, Return, Dead };
const char* AIStateName(AIState state);

class AIPatrol : public engine::Component {
 public:
  // Route: world points walked in order and round again; pauses at each.
  std::vector<engine::Vector3> route;
  float waypointPause = 1.5f;  // seconds
  float patrolSpeed = 1.6f;    // m/s
  float chaseSpeed = 3.4f;     // m/s
  float turnSpeed = 360.0f;    // degrees per second

  // Senses.
  engine::Ref<engine::GameObject> target;  // the player
  float targetHeight = 1.4f;               // the point looked at, above the target's origin
  float eyeHeight = 1.75f;
  float viewDistance = 18.0f;
  float viewAngle = 60.0f;  // half angle of the cone, degrees
  int sightMask = ~(1 << 2);
  float loseAfter = 4.0f;        // seconds without sight before it gives up the chase
  float investigateTime = 3.0f;  // seconds spent looking round where it heard something

  // Attack, through the target's kits::Damageable (its object or a parent).
  float attackRange = 1.6f;  // metres between origins, horizontally
  float attackDamage = 25.0f;
  float attackInterval = 1.2f;  // seconds between blows
  float attackForce = 4.0f;

  // The mesh it walks on; the App's current one (nav::Current) when null.
  std::shared_ptr<nav::NavMesh> navMesh;

  // Called on every change of state, after it changed.
  std::function<void(AIPatrol&, AIState from, AIState to)> onStateChanged;

  AIState State() const { return state_; }
  // How many times it started chasing the target after seeing it.
  int Sightings() const { return sightings_; }
  bool SeesTarget() const { return sees_; }
  // The corners it walks to now (the first is where it started).
  const std::vector<engine::Vector3>& CurrentPath() const { return path_; }
  // Route points with no navigation mesh within half a metre (logged once at Start).
  std::vector<int> RouteOffMesh() const;

  // Whether the target's point is in the cone, within viewDistance and not hidden.
  bool CanSee(const engine::Vector3& point) const;
  // Goes to look at `position` unless chasing or attacking already.
  void Investigate(const engine::Vector3& position);

  void Start() override;
  void Update() override;

 private:
  nav::NavMesh* Mesh() const;
  void SetState(AIState next);
  void Sense();
  void Hear();
  bool PathTo(const engine::Vector3& goal);  // false when unreachable; path_ cleared then
  // Walks along path_ at `speed`; true once at its end.
  bool Walk(float speed, float dt);
  void Face(const engine::Vector3& direction, float dt);
  void Move(const engine::Vector3& step);
  void TryAttack();
  engine::Vector3 Eye() const;

  AIState state_ = AIState::Patrol;
  int sightings_ = 0;
  bool sees_ = false;
  std::vector<engine::Vector3> path_;
  size_t corner_ = 0;
  size_t waypoint_ = 0;
  float pause_ = 0;            // left at a waypoint or a noise
  float since_seen_ = 0;       // seconds
  float since_path_ = 0;       // seconds since the chase path was made
  float since_attack_ = 1e9f;  // seconds
  float fall_ = 0;             // m/s, under gravity with a controller
  engine::Vector3 last_seen_ = engine::Vector3(0);
  engine::Vector3 heard_at_ = engine::Vector3(0);
  uint64_t noise_seen_ = 0;
};

}  // namespace kits
