// The character capsule's move: push out of anything it was left inside, then three swept
// passes (up by the step height, across, down by the step height plus any fall), each sliding
// along what it hits. The capsule keeps `skinWidth` from surfaces, and a surface within that
// gap still counts as touched, so standing still on a floor stays grounded.
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/physics/scene_impl.h"

namespace engine::physics_internal {

namespace {

bool InHierarchyOf(const GameObject& object, const GameObject& root) {
  for (const Transform* t = &object.transform(); t; t = t->Parent())
    if (&t->gameObject() == &root) return true;
  return false;
}

// What the capsule is stopped by: solid colliders outside its own hierarchy.
bool Blocks(const Entry* e, const ColliderProxy& self, const GameObject& owner) {
  if (!e) return false;
  if (e->kind == Entry::Kind::Collider) {
    auto* p = static_cast<const ColliderProxy*>(e);
    return p != &self && !p->trigger && !InHierarchyOf(p->collider->gameObject(), owner);
  }
  auto* b = static_cast<const BodyProxy*>(e);
  return !b->members.empty() && !InHierarchyOf(b->rb->gameObject(), owner);
}

// Bullet's sweeps report a hit within 1 mm of contact and pad the bounds they test; a collider
// whose exact bounds stay this far from the swept capsule's cannot be hit (the ground under a
// sideways or upward pass).
constexpr float kSweepPad = 0.01f;
// Far beyond GJK's error on a negative distance.
constexpr float kOverlapPad = 1e-3f;

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  SweepCallback(const ColliderProxy& self, const GameObject& owner, const Vector3& dir,
                const Aabb& swept)
      : self(self), owner(owner), dir(dir), swept(swept) {}
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
    const auto* e = static_cast<const Entry*>(obj->getUserPointer());
    if (e && e->kind == Entry::Kind::Collider &&
        !Overlaps(swept, BoundsOf(static_cast<const ColliderProxy*>(e)->desc)))
      return false;
    return Blocks(e, self, owner);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
    btVector3 n = r.m_hitNormalLocal;
    if (!normal_in_world) n = r.m_hitCollisionObject->getWorldTransform().getBasis() * n;
    const Vector3 normal = FromBt(n);
    // Surfaces it slides along or moves away from do not stop it.
    if (glm::dot(normal, dir) > -1e-4f) return m_closestHitFraction;
    if (r.m_hitFraction < m_closestHitFraction) {
      m_closestHitFraction = r.m_hitFraction;
      hit_normal = normal;
    }
    return r.m_hitFraction;
  }
  const ColliderProxy& self;
  const GameObject& owner;
  Vector3 dir;
  Aabb swept;  // the capsule's bounds over the whole sweep, padded by kSweepPad
  Vector3 hit_normal = Vector3(0);
};

enum class Pass { Up, Side, Down };

}  // namespace

SceneImpl::MoveResult SceneImpl::MoveCharacter(CharacterController& cc, const Vector3& motion) {
  ColliderProxy& self = *static_cast<Collider&>(cc).proxy_;
  if (Reject(Finite(motion), "character motion")) return {};
  SyncPending();
  SyncCollider(self);  // it may have been placed by hand since the last sync
  const GameObject& owner = cc.gameObject();
  const auto& capsule = *self.shape;
  const float skin = std::max(cc.skinWidth, 1e-3f);
  const float cos_slope = std::cos(glm::radians(std::clamp(cc.slopeLimit, 0.0f, 89.0f)));
  const Vector3 start = self.desc.center;
  Vector3 pos = start;
  uint32_t flags = 0;

  auto sweep = [&](const Vector3& dir, float dist) -> std::optional<std::pair<float, Vector3>> {
    const btTransform from(btQuaternion::getIdentity(), ToBt(pos));
    const btTransform to(btQuaternion::getIdentity(), ToBt(pos + dir * dist));
    ShapeDesc at = self.desc;
    at.center = pos;
    Aabb swept = BoundsOf(at);
    at.center = pos + dir * dist;
    const Aabb end = BoundsOf(at);
    swept.min = glm::min(swept.min, end.min) - Vector3(kSweepPad);
    swept.max = glm::max(swept.max, end.max) + Vector3(kSweepPad);

    // The obstacles Bullet's sweep would test, in closed form where every one allows it.
    at.center = pos;
    at.rotation = IdentityRotation();  // the sweep holds the capsule upright
    bool closed = true;
    float best = dist;
    Vector3 best_normal(0);
    for (ColliderProxy* q : Candidates(swept)) {
      if (q->member) {  // a body's compound: Bullet's
        closed = false;
        break;
      }
      if (!Blocks(q, self, owner) || !Overlaps(swept, BoundsOf(q->desc))) continue;
      const auto c = ClosedFormSweep(capsule, at, dir, dist, *q->shape, q->desc);
      if (!c) {
        closed = false;
        break;
      }
      // Surfaces it slides along or moves away from do not stop it.
      if (c->hit && glm::dot(c->normal, dir) <= -1e-4f && c->travel < best) {
        best = c->travel;
        best_normal = c->normal;
      }
    }
    if (closed) {
      if (best >= dist) return std::nullopt;
      return std::make_pair(best, best_normal);
    }

    SweepCallback cb(self, owner, dir, swept);
    world_->convexSweepTest(&capsule, from, to, cb, 0);
    if (cb.m_closestHitFraction >= 1) return std::nullopt;
    return std::make_pair(cb.m_closestHitFraction * dist, cb.hit_normal);
  };

  // Recovery: a wall moved into it, or it was placed inside something.
  for (int round = 0; round < 4; ++round) {
    ShapeDesc at = self.desc;
    at.center = pos;
    Aabb box = BoundsOf(at);
    box.min -= Vector3(skin);
    box.max += Vector3(skin);
    bool pushed = false;
    for (ColliderProxy* q : Candidates(box)) {
      if (!Blocks(q, self, owner) || (q->member && !Blocks(q->body, self, owner))) continue;
      // Only overlaps push, and volumes lie within their exact bounds (the ground under a
      // standing capsule is a skin away). `at` has moved if an earlier candidate pushed.
      Aabb now = BoundsOf(at);
      now.min -= Vector3(kOverlapPad);
      now.max += Vector3(kOverlapPad);
      if (!Overlaps(now, BoundsOf(q->desc))) continue;
      // The closed form rules out the clear ones; a push keeps GJK and EPA's depth and normal,
      // which is where the two differ most (coincident capsules have no one right answer).
      if (auto s = ClosedFormDistance(capsule, at, *q->shape, q->desc);
          s && s->distance > kOverlapPad)
        continue;
      Vector3 n;
      const float d = GjkDistance(capsule, at, *q->shape, q->desc, &n);
      if (d < 0 && d > -1e3f) {
        pos += n * (-d + 1e-4f);
        at.center = pos;
        pushed = true;
      }
    }
    if (!pushed) break;
  }

  auto slide = [&](Vector3 remaining, Pass pass) {
    for (int i = 0; i < 4; ++i) {
      const float len = glm::length(remaining);
      if (len < 1e-6f) break;
      const Vector3 dir = remaining / len;
      const auto hit = sweep(dir, len + skin);
      if (!hit) {
        pos += remaining;
        break;
      }
      const float travel = std::clamp(hit->first - skin, 0.0f, len);
      pos += dir * travel;
      Vector3 n = hit->second;
      const bool walkable = n.y >= cos_slope;
      if (walkable)
        flags |= kCollidedBelow;
      else if (n.y <= -0.7071f)
        flags |= kCollidedAbove;
      else
        flags |= kCollidedSides;
      if (pass == Pass::Down && walkable) break;  // landed
      if (pass == Pass::Up && n.y < 0) break;     // ceiling
      const Vector3 rest = remaining - dir * travel;
      if (pass == Pass::Side && !walkable) {
        // A wall, or a slope too steep to climb: slide along it horizontally only.
        n.y = 0;
        if (glm::length(n) < 1e-4f) break;
        n = glm::normalize(n);
      }
      remaining = rest - n * glm::dot(rest, n);
    }
  };

  const Vector3 across(motion.x, 0, motion.z);
  const float rise = std::max(0.0f, motion.y);
  const float step =
      cc.isGrounded() && glm::length(across) > 1e-6f ? std::max(0.0f, cc.stepOffset) : 0;
  float risen = 0;
  if (rise + step > 0) {
    const float y0 = pos.y;
    const uint32_t before = flags;
    slide(Vector3(0, rise + step, 0), Pass::Up);
    risen = pos.y - y0;
    if (rise == 0) flags = before;  // bumping a ceiling while stepping is not a collision
  }
  if (glm::length(across) > 0) slide(across, Pass::Side);
  const float fall = std::max(0.0f, -motion.y) + std::max(0.0f, risen - rise);
  if (fall > 0) slide(Vector3(0, -fall, 0), Pass::Down);

  MoveResult result;
  result.displacement = pos - start;
  result.flags = flags;
  Transform& t = cc.transform();
  t.SetPosition(t.Position() + result.displacement);
  SyncCollider(self);  // later queries this frame see it where it is now
  return result;
}

}  // namespace engine::physics_internal
