/*
 * Runs a state machine that walks a route and lets sight and sound pull the character off it. Each
 * frame Update advances the timers and senses first, so the switch acts on what was just seen or
 * heard, and one state's branch then walks, turns or strikes. PathTo fills path_ and corner_, and
 * Walk uses them up corner by corner through Face and Move. Changes of state go through SetState,
 * which prepares the path or timer the next state relies on. An empty path counts as already
 * walked, so an unreachable goal leaves the character acting where it stands.
 */
#include "platform/kits/ai_patrol.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/kits/ai_character.h"
#include "platform/kits/damage.h"
#include "platform/kits/humanoid.h"
#include "platform/kits/noise.h"
#include "platform/nav/nav_geometry.h"
#include "platform/physics/physics.h"

namespace kits {

namespace {

constexpr float kArrive = 0.15f;  // metres from a corner that count as there
constexpr float kRepath = 0.4f;   // seconds between chase paths
// Used only for the controller's fall in Move; the physics scene's own gravity is not consulted.
constexpr float kGravity = 9.81f;

float Flat(const engine::Vector3& v) {
  return std::sqrt(v.x * v.x + v.z * v.z);
}

// Climbs the parents from `t`, so `root` itself and everything below it count as within; a null
// `t` does not.
bool Within(const engine::Transform* t, const engine::Transform& root) {
  for (; t; t = t->Parent())
    if (t == &root) return true;
  return false;
}

}  // namespace

const char* AIStateName(AIState state) {
  switch (state) {
    case AIState::Patrol: return "Patrol";
    case AIState::Investigate: return "Investigate";
    case AIState::Chase: return "Chase";
    case AIState::Attack: return "Attack";
    case AIState::Return: return "Return";
    case AIState::Dead: return "Dead";
  }
  return "?";
}

nav::NavMesh* AIPatrol::Mesh() const {
  if (navMesh) return navMesh.get();
  return nav::Current(app()).get();
}

// With no mesh at all, every route point is reported.
std::vector<int> AIPatrol::RouteOffMesh() const {
  std::vector<int> off;
  nav::NavMesh* mesh = Mesh();
  for (size_t i = 0; i < route.size(); ++i)
    if (!mesh || !mesh->IsOnMesh(route[i], 0.5f)) off.push_back(static_cast<int>(i));
  return off;
}

engine::Vector3 AIPatrol::Eye() const {
  return transform().Position() + engine::Vector3(0, eyeHeight, 0);
}

bool AIPatrol::CanSee(const engine::Vector3& point) const {
  const engine::Vector3 eye = Eye();
  const engine::Vector3 to = point - eye;
  const float distance = glm::length(to);
  if (distance > viewDistance) return false;
  if (distance > 1e-4f) {
    const float cos_angle = glm::dot(transform().Forward(), to / distance);
    // Compares cosines, which shrink as the angle grows: at 60 degrees the limit is 0.5. The angle
    // is measured in 3D, so a point far above or below can fall outside too.
    if (cos_angle < std::cos(glm::radians(viewAngle))) return false;
  }
  auto hits = engine::PhysicsScene::Of(app()).RaycastAll(eye, to, distance, sightMask);
  // The first hit outside its own body decides: part of the target means seen, anything else means
  // blocked. No such hit leaves the line clear.
  for (const engine::RaycastHit& hit : hits) {
    const engine::Transform* t = hit.transform();
    if (!t || Within(t, transform())) continue;  // its own body
    return target && Within(t, target->transform());
  }
  return true;
}

void AIPatrol::Start() {
  // Starts from the latest noise, so those made before this moment are not investigated.
  noise_seen_ = NoiseBoard::Of(app()).LastId();
  for (int i : RouteOffMesh()) {
    const engine::Vector3& p = route[static_cast<size_t>(i)];
    app().GetLog().Write(engine::LogLevel::Error,
                         fmt::format("{}: route point {} ({:.2f}, {:.2f}, {:.2f}) is off the "
                                     "navigation mesh",
                                     gameObject().name(), i, p.x, p.y, p.z),
                         app().Time());
  }
  // It walks to its first point and waits there like at any other.
  pause_ = waypointPause;
  if (!route.empty()) PathTo(route[0]);
}

void AIPatrol::SetState(AIState next) {
  if (next == state_) return;
  const AIState from = state_;
  // Set before the work below, so the callback at the end already reads the new state.
  state_ = next;
  switch (next) {
    case AIState::Investigate:
      PathTo(heard_at_);
      pause_ = investigateTime;
      break;
    case AIState::Return: {
      // Back to the nearest route point, then on along the route from there.
      float best = 1e30f;
      for (size_t i = 0; i < route.size(); ++i) {
        const float d = glm::length(route[i] - transform().Position());
        // Straight-line distance, not path length, and the first of equals wins. With distances 7,
        // 3 and 5 waypoint_ becomes 1, and Patrol later moves on to 2.
        if (d < best) best = d, waypoint_ = i;
      }
      if (!route.empty()) PathTo(route[waypoint_]);
      break;
    }
    case AIState::Patrol:
      pause_ = waypointPause;
      break;
    case AIState::Chase:
      since_path_ = kRepath;  // a path at once
      break;
    case AIState::Dead:
      path_.clear();
      break;
    case AIState::Attack:
      break;
  }
  if (auto* pose = gameObject().GetComponent<HumanoidPose>()) pose->reaching = next == AIState::Attack;
  if (onStateChanged) onStateChanged(*this, from, next);
}

bool AIPatrol::PathTo(const engine::Vector3& goal) {
  path_.clear();
  corner_ = 0;
  nav::NavMesh* mesh = Mesh();
  if (!mesh) return false;
  auto found = mesh->FindPath(transform().Position(), goal);
  if (!found) return false;
  path_ = std::move(*found);
  // Corner 0 is the starting position, so walking begins at corner 1 unless the path has a single
  // point.
  corner_ = path_.size() > 1 ? 1 : 0;
  return true;
}

void AIPatrol::Investigate(const engine::Vector3& position) {
  if (state_ == AIState::Chase || state_ == AIState::Attack || state_ == AIState::Dead) return;
  heard_at_ = position;
  // SetState ignores a change to the same state, so the path and the timer are renewed here.
  if (state_ == AIState::Investigate) {
    PathTo(heard_at_);  // a newer noise: go there instead
    pause_ = investigateTime;
    return;
  }
  SetState(AIState::Investigate);
}

void AIPatrol::Sense() {
  sees_ = false;
  if (target && target->ActiveInHierarchy()) {
    const engine::Vector3 at = target->transform().Position();
    if (CanSee(at + engine::Vector3(0, targetHeight, 0))) {
      sees_ = true;
      // Keeps the target's origin, not the raised point that was tested, because paths and reach
      // are measured between origins. It stays as it was once sight is lost.
      last_seen_ = at;
    }
  }
}

void AIPatrol::Hear() {
  const engine::Vector3 here = transform().Position();
  for (const Noise& n : NoiseBoard::Of(app()).Since(noise_seen_)) {
    // Advances even for noises out of range or ignored during a chase, so they are not taken up
    // again later.
    noise_seen_ = n.id;
    if (glm::length(n.position - here) <= n.radius) Investigate(n.position);
  }
}

void AIPatrol::Face(const engine::Vector3& direction, float dt) {
  if (Flat(direction) < 1e-4f) return;
  const float want = std::atan2(direction.x, direction.z);
  const engine::Vector3 fwd = transform().Forward();
  const float have = std::atan2(fwd.x, fwd.z);
  // The wrap below picks the shorter way round: from 170 to -170 degrees delta is -340, which
  // becomes 20.
  float delta = want - have;
  while (delta > 3.14159265f) delta -= 6.2831853f;
  while (delta < -3.14159265f) delta += 6.2831853f;
  // At 360 degrees per second and a 0.02 s frame this allows 7.2 degrees.
  const float max_turn = glm::radians(turnSpeed) * dt;
  const float yaw = have + std::clamp(delta, -max_turn, max_turn);
  // Built from yaw alone, so any pitch or roll is dropped.
  transform().SetRotation(glm::angleAxis(yaw, engine::Vector3(0, 1, 0)));
}

void AIPatrol::Move(const engine::Vector3& step) {
  auto* cc = gameObject().GetComponent<engine::CharacterController>();
  if (cc && cc->IsActiveAndEnabled() && cc->InWorld()) {
    const float dt = app().DeltaTime();
    fall_ = cc->isGrounded() ? 0.0f : fall_ + kGravity * dt;
    // A little down each frame keeps it grounded on slopes and steps down.
    cc->Move(engine::Vector3(step.x, -std::max(fall_, 1.0f) * dt, step.z));
    return;
  }
  transform().SetPosition(transform().Position() + step);
}

bool AIPatrol::Walk(float speed, float dt) {
  while (corner_ < path_.size()) {
    const engine::Vector3 here = transform().Position();
    engine::Vector3 to = path_[corner_] - here;
    const float flat = Flat(to);
    // Height is left out, so a corner directly above or below counts as reached. Passing this test
    // also keeps the division by `flat` further down away from zero.
    if (flat <= kArrive) {
      ++corner_;
      continue;
    }
    // Capped at the corner to avoid overshooting; what is left of the frame's distance is not
    // carried on to the next corner.
    const float step = std::min(speed * dt, flat);
    Face(to, dt);
    // Without a controller the path's heights carry it up and down.
    Move(to * (step / flat));
    return false;
  }
  return true;
}

void AIPatrol::TryAttack() {
  if (!target || since_attack_ < attackInterval) return;
  Damageable* victim = target->GetComponent<Damageable>();
  if (!victim) victim = target->GetComponentInParent<Damageable>();
  if (!victim) return;
  // Reset only once there is something to hurt. Update advances it in every living state, so
  // leaving and re-entering Attack does not shorten the interval.
  since_attack_ = 0;
  DamageInfo blow;
  blow.amount = attackDamage;
  const engine::Vector3 to = target->transform().Position() - transform().Position();
  blow.point = target->transform().Position() + engine::Vector3(0, targetHeight, 0);
  // Standing on the same spot gives no direction to normalize, so the facing is used.
  blow.direction = Flat(to) > 1e-4f ? glm::normalize(engine::Vector3(to.x, 0, to.z))
                                    : transform().Forward();
  blow.force = attackForce;
  blow.source = &gameObject();
  blow.melee = true;
  victim->ApplyDamage(blow);
}

void AIPatrol::Update() {
  // Dead is final: this return and the one in Investigate keep it from changing again.
  if (state_ == AIState::Dead) return;
  if (auto* body = gameObject().GetComponent<AICharacter>();
      body && (body->IsDead() || body->RagdollActive())) {
    SetState(AIState::Dead);
    return;
  }
  const float dt = app().DeltaTime();
  // Death is checked above, so it registers even while time stands still; senses and timers wait.
  if (dt <= 0) return;
  since_attack_ += dt;
  Sense();
  since_seen_ = sees_ ? 0.0f : since_seen_ + dt;
  Hear();
  if (sees_ && state_ != AIState::Chase && state_ != AIState::Attack) {
    // Counts only entries from outside Chase and Attack, so regaining sight during a chase adds
    // nothing.
    ++sightings_;
    SetState(AIState::Chase);
  }

  const engine::Vector3 here = transform().Position();
  switch (state_) {
    case AIState::Patrol:
      if (route.empty()) break;
      if (Walk(patrolSpeed, dt)) {
        pause_ -= dt;
        if (pause_ <= 0) {
          waypoint_ = (waypoint_ + 1) % route.size();
          PathTo(route[waypoint_]);
          pause_ = waypointPause;
        }
      }
      break;
    case AIState::Investigate:
      if (Walk(patrolSpeed * 1.25f, dt)) {
        // Looks round where the noise was.
        Face(transform().Right(), dt * 0.25f);
        pause_ -= dt;
        if (pause_ <= 0) SetState(AIState::Return);
      }
      break;
    case AIState::Chase: {
      if (since_seen_ > loseAfter) {
        SetState(AIState::Return);
        break;
      }
      since_path_ += dt;
      // Without sight no new path is made, and it walks out the last one until loseAfter runs out.
      if (sees_ && since_path_ >= kRepath) {
        since_path_ = 0;
        PathTo(last_seen_);
      }
      const engine::Vector3 to = last_seen_ - here;
      if (sees_ && Flat(to) <= attackRange && std::abs(to.y) < 2.0f) {
        SetState(AIState::Attack);
        break;
      }
      if (Walk(chaseSpeed, dt) && sees_) Face(to, dt);
      break;
    }
    case AIState::Attack: {
      const engine::Vector3 to = last_seen_ - here;
      // Leaving takes more distance than entering, 2.0 m against 1.6 by default, so a target at
      // the edge of reach does not flip the state every frame.
      if (!sees_ || Flat(to) > attackRange * 1.25f) {
        SetState(AIState::Chase);
        break;
      }
      Face(to, dt);
      TryAttack();
      break;
    }
    case AIState::Return:
      if (route.empty() || Walk(patrolSpeed, dt)) SetState(AIState::Patrol);
      break;
    case AIState::Dead:
      break;
  }
}

}  // namespace kits
