/*
 * Runs one App's Bullet world and keeps it in step with the engine's transforms. Colliders and
 * bodies register as proxies; a body's solid colliders are merged into its compound shape, the
 * others stand alone as Bullet objects. Changes of role wait in pending_ until SyncPending, while
 * moves and edits are found by comparing stamps and fields. Each step syncs, simulates, writes
 * poses back and then compares touching pairs with those of the step before to make trigger calls.
 * Bullet's broadphase only proposes candidates for triggers and queries; the answers come from
 * each proxy's world-space desc.
 */
#include "platform/physics/scene_impl.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/base/check.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/world.h"

namespace engine::physics_internal {

namespace {

struct Slot {
  std::unique_ptr<SceneImpl> impl;
};

// Rays without a length end this far away.
constexpr float kFarRay = 1e6f;
// The one surface of every collider and body; there are no materials per collider. Bullet
// multiplies the two sides of a contact, so two such surfaces grip with 0.36 (a body stays put
// on slopes below about 20 degrees) and never bounce: a dropped or pushed prop comes to rest
// where it stops instead of hopping about.
constexpr float kFriction = 0.6f;
constexpr float kRestitution = 0;

// The columns' lengths carry no sign, so a mirrored axis reads as positive: a scale of (2, 1, -3)
// gives (2, 1, 3).
Vector3 ScaleOf(const glm::mat4& m) {
  return Vector3(glm::length(Vector3(m[0])), glm::length(Vector3(m[1])),
                 glm::length(Vector3(m[2])));
}

glm::mat4 LocalMatrix(const Transform& t) {
  return glm::translate(glm::mat4(1), t.localPosition) * glm::mat4_cast(t.localRotation) *
         glm::scale(glm::mat4(1), t.localScale);
}

// The pose moves the centre and turns the rotation but leaves sizes alone, since the body's scale
// is already inside `local`. An unrotated pose at (10, 0, 0) takes a local centre (0, 1, 0) to
// (10, 1, 0).
ShapeDesc Compose(const btTransform& pose, const ShapeDesc& local) {
  ShapeDesc d = local;
  d.center = FromBt(pose * ToBt(local.center));
  d.rotation = FromBt(pose.getRotation()) * local.rotation;
  return d;
}

bool SameDesc(const ShapeDesc& a, const ShapeDesc& b) {
  return a.SameSize(b) && a.SamePose(b);
}

// Sizes read back from a rotated frame's column lengths wobble in the last bits from frame to
// frame; within this share they are the same size, and the built shape is kept.
bool NearlySameSize(const ShapeDesc& a, const ShapeDesc& b) {
  constexpr float kShare = 1e-5f;
  auto near = [](float x, float y) {
    // Relative for sizes above 1 and absolute below: 100 may differ by 0.001, while 0.1 may differ
    // by 0.00001.
    return std::abs(x - y) <= kShare * std::max(1.0f, std::abs(y));
  };
  return a.kind == b.kind && near(a.radius, b.radius) && near(a.halfSegment, b.halfSegment) &&
         near(a.halfExtents.x, b.halfExtents.x) && near(a.halfExtents.y, b.halfExtents.y) &&
         near(a.halfExtents.z, b.halfExtents.z);
}

float VolumeOf(const ShapeDesc& d) {
  constexpr float kPi = 3.14159265f;
  switch (d.kind) {
    case ShapeKind::Box:
      return 8 * d.halfExtents.x * d.halfExtents.y * d.halfExtents.z;
    case ShapeKind::Sphere:
      return 4.0f / 3 * kPi * d.radius * d.radius * d.radius;
    case ShapeKind::Capsule:
      // A cylinder of length 2 * halfSegment plus two half balls that make one sphere. Radius 0.5
      // and halfSegment 0.5 give about 1.309.
      return kPi * d.radius * d.radius * (2 * d.halfSegment + 4.0f / 3 * d.radius);
  }
  return 0;
}

// The mass is spread over the colliders by volume and turned about the body's origin (its
// centre of mass here); products of inertia are dropped, exact for one centred collider.
btVector3 InertiaOf(const std::vector<ColliderProxy*>& members, float mass) {
  // The tiny floor keeps `total` above zero when every collider is flat. Volumes 1 and 3 under a
  // mass of 8 get shares of 2 and 6.
  float total = 0;
  for (const ColliderProxy* m : members) total += std::max(VolumeOf(m->local), 1e-12f);
  btMatrix3x3 sum(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const ColliderProxy* m : members) {
    const float share = mass * std::max(VolumeOf(m->local), 1e-12f) / total;
    btVector3 own;
    m->shape->calculateLocalInertia(share, own);
    const btMatrix3x3 r(ToBt(m->local.rotation));
    btMatrix3x3 diag(own.x(), 0, 0, 0, own.y(), 0, 0, 0, own.z());
    // Turns the shape's own diagonal tensor into the body's axes.
    sum += r * diag * r.transpose();
    const btVector3 d = ToBt(m->local.center);
    // The parallel axis rule moves each share out to its collider's centre. A share of 2 at (3, 0,
    // 0) adds nothing about x and 18 about both y and z.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) sum[i][j] += share * ((i == j ? d.dot(d) : 0) - d[i] * d[j]);
  }
  return btVector3(sum[0][0], sum[1][1], sum[2][2]);
}

// The remembered lookup first: most objects on the way up hold no body, and listing each
// one's components costs a cast apiece.
std::vector<Rigidbody*> BodiesOn(const GameObject& o) {
  if (!o.GetComponent<Rigidbody>()) return {};
  return o.GetComponents<Rigidbody>();
}

// The object that a collider's trigger calls also go to: its enabled Rigidbody's.
GameObject* BodyObjectOf(const Collider& c) {
  // Reads the live components rather than a proxy, because exits are also sent for a collider
  // whose proxy link was just cleared. The nearest object upwards with an enabled body wins, the
  // collider's own included.
  for (const Transform* t = &c.transform(); t; t = t->Parent())
    for (Rigidbody* rb : BodiesOn(t->gameObject()))
      if (rb->IsActiveAndEnabled()) return &t->gameObject();
  return nullptr;
}

// Moved means the same chain of transforms with new local values, so only the pose needs work.
// Reparented means the chain itself differs, so the owning body may have changed too.
enum class StampState { Same, Moved, Reparented };

StampState Check(const PoseStamp& s, const Transform& t, const Transform* stop) {
  // An invalidated stamp counts as Moved, not Reparented: it forces a new placement without asking
  // for the role to be worked out again.
  if (!s.valid) return StampState::Moved;
  size_t i = 0;
  bool moved = false;
  for (const Transform* n = &t; n != stop; n = n->Parent(), ++i) {
    // With a `stop` given, running out of parents means the collider no longer hangs below it.
    // Recorded node pointers are compared, not followed.
    if (!n || i >= s.nodes.size() || s.nodes[i].t != n) return StampState::Reparented;
    const auto& k = s.nodes[i];
    if (k.p != n->localPosition || k.r != n->localRotation || k.s != n->localScale) moved = true;
  }
  // The chain got shorter: three recorded nodes but `stop` reached after two.
  if (i != s.nodes.size()) return StampState::Reparented;
  return moved ? StampState::Moved : StampState::Same;
}

}  // namespace

bool PoseStamp::Matches(const Transform& t, const Transform* stop) const {
  return Check(*this, t, stop) == StampState::Same;
}

// Stores local values for each level up to, but not including, `stop`. A move of any ancestor in
// that range therefore shows up in Check without computing a world matrix.
void PoseStamp::Take(const Transform& t, const Transform* stop) {
  nodes.clear();
  for (const Transform* n = &t; n && n != stop; n = n->Parent())
    nodes.push_back(Node{n, n->localPosition, n->localRotation, n->localScale});
  valid = true;
}

// ---------------------------------------------------------------------------------------------
// [registration]

bool SceneImpl::Reject(bool ok, const char* what) {
  if (!ok)
    app_.GetLog().Write(LogLevel::Error, fmt::format("physics: non-finite {} ignored", what),
                        app_.Time());
  return !ok;
}

SceneImpl::SceneImpl(App& app) : app_(app), facade_(*this) {
  // Bullet's default pools (4096 manifolds and algorithms, megabytes) are filled up front for
  // every App; ours hold few pairs, and a full pool falls back to the heap.
  btDefaultCollisionConstructionInfo pools;
  pools.m_defaultMaxPersistentManifoldPoolSize = 64;
  pools.m_defaultMaxCollisionAlgorithmPoolSize = 64;
  config_ = std::make_unique<btDefaultCollisionConfiguration>(pools);
  dispatcher_ = std::make_unique<btCollisionDispatcher>(config_.get());
  broadphase_ = std::make_unique<btDbvtBroadphase>();
  solver_ = std::make_unique<btSequentialImpulseConstraintSolver>();
  world_ = std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                     solver_.get(), config_.get());
  world_->setGravity(ToBt(gravity_));
  // Bullet then skips the bounds of inactive objects, which is why code here that moves an object
  // calls updateSingleAabb itself.
  world_->setForceUpdateAllAabbs(false);
  app_.Objects().TrackMoves();
  hook_id_ = app_.AddFrameHook(FramePhase::Physics, [this](App&, double dt) { OnFrame(dt); });
}

SceneImpl::~SceneImpl() {
  // The hook goes first so that no frame can call into a world being torn down. Joints go before
  // bodies because a Bullet constraint refers to the bodies it links, and the world goes after
  // everything has been taken out of it.
  app_.RemoveFrameHook(hook_id_);
  for (auto& j : joints_) {
    DropJoint(*j);
    j->joint->proxy_ = nullptr;
    j->joint->scene_ = nullptr;
  }
  joints_.clear();
  // Components leave through OnDisable before the App drops its state; detach any left over so
  // that they never call into a dead world.
  for (auto& p : colliders_) {
    RemoveStandalone(*p);
    p->collider->proxy_ = nullptr;
    p->collider->scene_ = nullptr;
  }
  for (auto& b : bodies_) {
    RemoveBodyFromWorld(*b);
    b->rb->proxy_ = nullptr;
    b->rb->scene_ = nullptr;
  }
  colliders_.clear();
  bodies_.clear();
  world_.reset();
}

SceneImpl& SceneImpl::Of(App& app) {
  Slot& slot = app.State<Slot>();
  // The world lives in the App's state and is made by the first caller, so each later call finds
  // the same one.
  if (!slot.impl) slot.impl = std::make_unique<SceneImpl>(app);
  return *slot.impl;
}

void SceneImpl::Register(Collider& c) {
  PH_CHECK(!c.proxy_, "collider registered twice");
  auto p = std::make_unique<ColliderProxy>();
  p->collider = &c;
  p->ref = Ref<Collider>(&c);
  // Colliders and bodies draw from one rising counter, so comparing ids gives the order in which
  // things entered the world. Sorting, pair keys and tie-breaks rely on this.
  p->id = next_id_++;
  p->character = dynamic_cast<CharacterController*>(&c) != nullptr;
  p->trigger = !p->character && c.isTrigger;
  c.proxy_ = p.get();
  c.scene_ = this;
  ColliderProxy& added = *p;
  // by_transform_ and the watcher count must change together, here and in Unregister:
  // SyncMovedStandalone uses the count to skip subtrees and the map to find the colliders.
  by_transform_[&c.transform()].push_back(&added);
  c.transform().AddWatcher();
  colliders_.push_back(std::move(p));  // ids rise, so the lists stay in id order
  // Nothing is in Bullet yet. The next SyncPending settles the role and adds the collider, alone
  // or as part of a body.
  MarkPending(added);
}

// Takes the collider out of Bullet, its body and the lists, then ends its trigger pairs; `notify`
// decides whether handlers hear of it.
void SceneImpl::Unregister(Collider& c, bool notify) {
  ColliderProxy* p = c.proxy_;
  if (!p) return;
  const uint64_t id = p->id;
  // Out of the world first, so that the calls below no longer see it.
  if (p->in_world) {
    // The bounds are taken before removal, so that bodies resting on this collider can be woken to
    // fall.
    const Aabb box = BoundsOf(p->desc);
    RemoveStandalone(*p);
    if (!p->trigger) WakeAround(box);
  }
  if (p->member) {
    BodyProxy& b = *p->body;
    std::erase(b.members, p);
    p->member = false;
    RebuildBody(b);  // its compound still points at this collider's shape
  }
  c.proxy_ = nullptr;
  if (p->pending) std::erase(pending_, p);
  if (p->edited) std::erase(edited_, p);
  if (auto at = by_transform_.find(&c.transform()); at != by_transform_.end()) {
    std::erase(at->second, p);
    if (at->second.empty()) by_transform_.erase(at);
  }
  c.transform().RemoveWatcher();
  auto it = std::lower_bound(colliders_.begin(), colliders_.end(), id,
                             [](const auto& x, uint64_t v) { return x->id < v; });
  // Holds the proxy until the function returns, although the list no longer owns it.
  auto owned = std::move(*it);
  colliders_.erase(it);

  // The pairs are copied and erased before any handler runs, because a handler may disable another
  // collider and come back into this function while pairs_ would still be mid-walk.
  std::vector<Pair> gone;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (it->first.first == id || it->first.second == id) {
      gone.push_back(it->second);
      it = pairs_.erase(it);
    } else {
      ++it;
    }
  }
  if (notify)
    for (const Pair& pair : gone) NotifyExit(pair);
}

// Makes only the proxy; the Bullet body is built in the next sync, once its colliders are known.
void SceneImpl::Register(Rigidbody& rb) {
  PH_CHECK(!rb.proxy_, "rigidbody registered twice");
  auto b = std::make_unique<BodyProxy>();
  b->rb = &rb;
  b->id = next_id_++;
  rb.proxy_ = b.get();
  rb.scene_ = this;
  bodies_.push_back(std::move(b));
  // Colliders below it may now belong to it.
  for (Collider* c : rb.gameObject().GetComponentsInChildren<Collider>(true))
    if (c->proxy_ && c->scene_ == this) MarkPending(*c->proxy_);
}

void SceneImpl::Unregister(Rigidbody& rb) {
  BodyProxy* b = rb.proxy_;
  if (!b) return;
  if (b->body) {
    // Saved on the component so that a later enable starts with the same motion; RebuildBody reads
    // these values when it makes a new Bullet body.
    rb.velocity_ = FromBt(b->body->getLinearVelocity());
    rb.angular_velocity_ = FromBt(b->body->getAngularVelocity());
    if (b->in_world) {
      btVector3 lo, hi;
      b->body->getAabb(lo, hi);
      RemoveBodyFromWorld(*b);
      WakeAround(Aabb{FromBt(lo), FromBt(hi)});
    }
  }
  // Covers triggers and characters below the body as well as its members. A member's stamp ends at
  // the body's transform while a free collider's runs to the root, so the old stamp cannot be
  // reused.
  for (auto& p : colliders_)
    if (p->body == b) {
      p->body = nullptr;
      p->member = false;
      p->stamp.valid = false;
      MarkPending(*p);
    }
  rb.proxy_ = nullptr;
  std::erase_if(bodies_, [b](const auto& x) { return x.get() == b; });
}

// Copies the component's settings to a Bullet body that must already exist. It goes by
// b.kinematic, the kind the body was last built as, so a change of is_kinematic_ waits for
// RebuildBody.
void SceneImpl::ApplySettings(BodyProxy& b) {
  Rigidbody& rb = *b.rb;
  btRigidBody& body = *b.body;
  if (b.kinematic) {
    // Bullet marks a body with mass 0 as static, so this must come before the line that clears the
    // static flag.
    body.setMassProps(0, btVector3(0, 0, 0));
    body.setCollisionFlags((body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT) &
                           ~btCollisionObject::CF_STATIC_OBJECT);
    body.setActivationState(DISABLE_DEACTIVATION);
  } else {
    btVector3 inertia(0, 0, 0);
    if (b.members.empty()) {
      // From 2/5 * m * r²: 0.4 * 0.25 = 0.1 for each kilogram.
      inertia.setValue(0.1f, 0.1f, 0.1f);  // a solid ball of radius 0.5
      inertia *= rb.mass_;
    } else {
      inertia = InertiaOf(b.members, rb.mass_);
    }
    body.setMassProps(rb.mass_, inertia);
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    body.updateInertiaTensor();
    // forceActivationState is needed because setActivationState does not leave
    // DISABLE_DEACTIVATION. Without this a body that was once kinematic could never sleep.
    if (body.getActivationState() == DISABLE_DEACTIVATION) body.forceActivationState(ACTIVE_TAG);
  }
  if (b.members.empty())
    body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  else
    body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
  // Keeps Bullet from overwriting the body's own gravity with the world's, which would undo
  // useGravity = false when the body is added.
  body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
  body.setGravity(rb.use_gravity_ && !b.kinematic ? ToBt(gravity_) : btVector3(0, 0, 0));
  // Bullet scales velocity by (1 - d)^dt each step; match v *= 1 / (1 + drag * dt).
  auto damping = [&](float drag) {
    // Solves (1 - d)^dt = 1 / (1 + drag * dt) for d. With drag 2 and dt 0.5, d = 1 - 2^-2 = 0.75,
    // and 0.25^0.5 = 0.5 is the wanted 1 / (1 + 1).
    const double dt = step_;
    return static_cast<btScalar>(1.0 - std::pow(1.0 + std::max(0.0f, drag) * dt, -1.0 / dt));
  };
  body.setDamping(damping(rb.drag_), damping(rb.angular_drag_));
  const uint32_t c = rb.constraints_;
  body.setLinearFactor(btVector3((c & kFreezePositionX) ? 0 : 1, (c & kFreezePositionY) ? 0 : 1,
                                 (c & kFreezePositionZ) ? 0 : 1));
  body.setAngularFactor(btVector3((c & kFreezeRotationX) ? 0 : 1, (c & kFreezeRotationY) ? 0 : 1,
                                  (c & kFreezeRotationZ) ? 0 : 1));
  body.setFriction(kFriction);
  body.setRestitution(kRestitution);
  body.setSleepingThresholds(0.05f, 0.05f);
}

// ---------------------------------------------------------------------------------------------
// [topology]

BodyProxy* SceneImpl::FindBody(const Collider& c) const {
  // Searches from the collider's own object upwards for the nearest body registered in this world.
  // A disabled body has no proxy and is passed over, so its colliders fall to the next body up or
  // stand alone.
  for (const Transform* t = &c.transform(); t; t = t->Parent())
    for (Rigidbody* rb : BodiesOn(t->gameObject()))
      if (rb->proxy_ && rb->scene_ == this) return rb->proxy_;
  return nullptr;
}

void SceneImpl::NoteEdited(ColliderProxy& p) {
  if (p.edited) return;
  p.edited = true;
  edited_.push_back(&p);
}

void SceneImpl::MarkPending(ColliderProxy& p) {
  // The flag keeps a collider on the list once. SyncPending clears it before evaluating, so a
  // collider marked again during a sync lands on the fresh list for the next pass.
  if (p.pending) return;
  p.pending = true;
  pending_.push_back(&p);
}

// Works out whether the collider is a trigger, which body it is under and whether it is part of
// that body's shape, then undoes the old role and records the new one. Adding to Bullet is left to
// the rest of SyncPending.
void SceneImpl::Evaluate(ColliderProxy& p) {
  const bool trigger = !p.character && p.collider->isTrigger;
  BodyProxy* b = FindBody(*p.collider);
  const bool member = b && !trigger && !p.character;
  // Being marked without a real change costs only this check.
  if (trigger == p.trigger && b == p.body && member == p.member) return;
  if (p.member) {
    // Rebuilt by SyncPending before anything replaces this collider's shape, which the old
    // compound still points at; members joining it in the same pass are placed first.
    std::erase(p.body->members, &p);
    p.body->needs_rebuild = true;
    p.member = false;
  }
  if (p.in_world) RemoveStandalone(p);  // flags and groups change
  p.trigger = trigger;
  p.body = b;
  p.member = member;
  // The new role may measure the transform chain to a different end, so the pose must be taken
  // afresh.
  p.stamp.valid = false;
  if (member) {
    // Members stay in id order, so the compound's children do not depend on the order of marking.
    auto at = std::lower_bound(
        b->members.begin(), b->members.end(), &p,
        [](const ColliderProxy* x, const ColliderProxy* y) { return x->id < y->id; });
    b->members.insert(at, &p);
    b->needs_rebuild = true;
  }
}

void SceneImpl::RemoveBodyFromWorld(BodyProxy& b) {
  // Bullet constraints refer to the body, so its joints must be gone before it leaves the world.
  DropJoints(b);
  if (b.in_world) world_->removeRigidBody(b.body.get());
  b.in_world = false;
}

btTransform SceneImpl::BodyPose(const BodyProxy& b) const {
  const Transform& t = b.rb->transform();
  return btTransform(ToBt(t.Rotation()), ToBt(t.Position()));
}

// Takes the body out of the world, gives it a compound of its current members and puts it back
// with its pose and motion kept. Used for the first build as well as for changes of members, shape
// or kind.
void SceneImpl::RebuildBody(BodyProxy& b) {
  const bool had_body = b.body != nullptr;
  // The component's values seed a first build. After that Bullet's own velocity and pose are used,
  // since the component's copy may be older; a transform moved meanwhile is applied by SyncBody
  // afterwards.
  Vector3 lin = b.rb->velocity_, ang = b.rb->angular_velocity_;
  btTransform pose = BodyPose(b);
  if (had_body) {
    lin = FromBt(b.body->getLinearVelocity());
    ang = FromBt(b.body->getAngularVelocity());
    pose = b.body->getWorldTransform();
  }
  RemoveBodyFromWorld(b);
  for (ColliderProxy* p : b.members)
    if (!p->shape || !p->built.SameSize(p->local)) {
      // The body is already out of the world here, as its old compound still points at the shape
      // being replaced.
      p->shape = MakeShape(p->local);
      p->built = p->local;
    }
  auto compound = std::make_unique<btCompoundShape>();
  for (ColliderProxy* p : b.members) compound->addChildShape(PoseOf(p->local), p->shape.get());
  btCollisionShape* shape = compound.get();
  if (b.members.empty()) {
    // Bullet needs some shape even for a body without colliders; the zero mask below keeps it from
    // pairing with anything.
    if (!b.point) b.point = std::make_unique<btSphereShape>(0.05f);
    shape = b.point.get();
  }
  b.kinematic = b.rb->is_kinematic_;
  if (!b.body) {
    btRigidBody::btRigidBodyConstructionInfo info(b.rb->mass_, nullptr, shape);
    b.body = std::make_unique<btRigidBody>(info);
    // Cast to Entry first because the queries cast the void pointer straight back to Entry.
    b.body->setUserPointer(static_cast<Entry*>(&b));
  } else {
    // The new shape is set before `compound` replaces the old one, which would otherwise leave the
    // body pointing at freed memory.
    b.body->setCollisionShape(shape);
  }
  b.compound = std::move(compound);
  // For a kinematic body Bullet reads the target pose from the motion state and derives a velocity
  // from the change. A dynamic body needs none, as WriteBack reads its pose directly.
  if (b.kinematic) {
    if (!b.motion) b.motion = std::make_unique<btDefaultMotionState>(pose);
    b.motion->setWorldTransform(pose);
    b.body->setMotionState(b.motion.get());
  } else {
    b.body->setMotionState(nullptr);
  }
  b.body->setWorldTransform(pose);
  b.body->setInterpolationWorldTransform(pose);
  ApplySettings(b);
  // Bullet pairs two objects only if each one's mask accepts the other's group. A dynamic body
  // accepts all, but a trigger's zero mask still keeps that pair out.
  int group = kGroupDynamic, mask = btBroadphaseProxy::AllFilter;
  if (b.kinematic) {
    group = kGroupKinematic;
    mask = kGroupDynamic;
  }
  if (b.members.empty()) mask = 0;
  world_->addRigidBody(b.body.get(), group, mask);
  world_->updateSingleAabb(b.body.get());  // padded, so rays along a face still find it
  b.in_world = true;
  if (b.kinematic) {
    // Drops the motion of the body's dynamic past; the next step derives a new velocity from how
    // the transform moves.
    b.body->setLinearVelocity(btVector3(0, 0, 0));
    b.body->setAngularVelocity(btVector3(0, 0, 0));
  } else {
    b.body->setLinearVelocity(ToBt(lin));
    b.body->setAngularVelocity(ToBt(ang));
    b.body->activate(true);
  }
  // Only a first build took its pose from the transform. On a rebuild the stamp stays old, so that
  // a move not yet applied is still noticed.
  if (!had_body) b.stamp.Take(b.rb->transform(), nullptr);
  b.needs_rebuild = false;
}

int SceneImpl::GroupFor(const ColliderProxy& p) {
  // Tested first, so a trigger below a body stays in the trigger group.
  if (p.trigger) return kGroupTrigger;
  if (p.character || p.body) return kGroupKinematic;  // it moves
  return kGroupStatic;
}

void SceneImpl::AddStandalone(ColliderProxy& p) {
  // A shape built while the collider was part of a body is kept if its size still fits.
  if (!p.shape || !p.built.SameSize(p.desc)) {
    p.shape = MakeShape(p.desc);
    p.built = p.desc;
  }
  if (!p.object) {
    p.object = std::make_unique<btCollisionObject>();
    p.object->setUserPointer(static_cast<Entry*>(&p));
    p.object->setFriction(kFriction);
    p.object->setRestitution(kRestitution);
  }
  p.object->setCollisionShape(p.shape.get());
  p.object->setWorldTransform(PoseOf(p.desc));
  const int group = GroupFor(p);
  int flags = btCollisionObject::CF_STATIC_OBJECT, mask = kGroupDynamic;
  if (group == kGroupTrigger) {
    // With mask 0 Bullet never pairs a trigger. It sits in the broadphase only to be found by box
    // and ray tests, and its contacts are worked out in UpdateTriggers.
    flags = btCollisionObject::CF_NO_CONTACT_RESPONSE | btCollisionObject::CF_KINEMATIC_OBJECT;
    mask = 0;
  } else if (group == kGroupKinematic) {
    flags = btCollisionObject::CF_KINEMATIC_OBJECT;
  }
  p.object->setCollisionFlags(flags);
  // Moving ones stay awake for Bullet; the rest are left out of its per-step bounds update
  // (we update their bounds when they move).
  p.object->forceActivationState(group == kGroupKinematic ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
  world_->addCollisionObject(p.object.get(), group, mask);
  world_->updateSingleAabb(p.object.get());  // padded, so rays along a face still find it
  p.group = group;
  p.in_world = true;
  if (!p.trigger) WakeAround(BoundsOf(p.desc));
}

void SceneImpl::RemoveStandalone(ColliderProxy& p) {
  if (p.in_world) world_->removeCollisionObject(p.object.get());
  p.in_world = false;
}

// ---------------------------------------------------------------------------------------------
// [sync]

// Evaluate only runs here, so the bodies it marks are rebuilt before colliders are re-added.
void SceneImpl::SyncPending() {
  std::vector<ColliderProxy*> list;
  // Swapped out so that marks made during this pass collect in an empty pending_ instead of
  // growing the list being walked.
  list.swap(pending_);
  std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->id < b->id; });
  for (ColliderProxy* p : list) {
    p->pending = false;
    Evaluate(*p);
  }
  // Bodies come first: a collider leaving a compound may get a new shape in SyncCollider, and the
  // old compound must no longer point at the previous one by then.
  for (auto& b : bodies_)
    if (b->needs_rebuild || !b->body) SyncBody(*b);
  for (ColliderProxy* p : list)
    if (!p->member) SyncCollider(*p);
}

void SceneImpl::SyncTransforms() {
  SyncPending();
  for (auto& b : bodies_) SyncBody(*b);
  SyncMovedStandalone();
  if (!pending_.empty()) SyncPending();  // roles changed by what this pass saw
}

void SceneImpl::SyncAfterStep() {
  // Only bodies moved; with them, the standalone colliders that hang below them.
  for (auto& b : bodies_) SyncBody(*b);
  SyncStandalone(true);
}

void SceneImpl::SyncStandalone(bool with_body_only) {
  // Members are left to SyncBody. With with_body_only set, what remains is the triggers and
  // characters below a body.
  for (auto& p : colliders_)
    if (!p->member && (!with_body_only || p->body)) SyncCollider(*p);
}

// A collider's volume follows from its transform chain and its fields alone: one whose chain
// no write reached and whose fields were not written is where its last sync put it (the
// roles, which change through other paths, go through pending_).
void SceneImpl::SyncMovedStandalone() {
  const std::vector<Transform*> moved = app_.Objects().TakeMoved();
  std::vector<ColliderProxy*>& queue = queue_scratch_;
  queue.clear();
  auto take = [&queue](ColliderProxy* p) {
    // A collider can be reached through its own edit and through several moved ancestors; the flag
    // puts it in the queue once.
    if (p->queued) return;
    p->queued = true;
    queue.push_back(p);
  };
  for (ColliderProxy* p : edited_) {
    p->edited = false;
    take(p);
  }
  edited_.clear();
  if (walk_all_) {
    walk_all_ = false;
    for (auto& p : colliders_) take(p.get());
  } else {
    std::vector<const Transform*>& stack = walk_scratch_;
    for (const Transform* t : moved) {
      if (t->Watchers() == 0) continue;  // no collider below it
      stack.assign(1, t);
      while (!stack.empty()) {
        const Transform* n = stack.back();
        stack.pop_back();
        // A transform's watcher count includes those below it. If n counts 5 and its children 2
        // and 3, all five sit deeper and the map lookup can be skipped.
        int below = 0;
        for (const Transform* child : n->Children())
          if (child->Watchers() > 0) {
            below += child->Watchers();
            stack.push_back(child);
          }
        if (n->Watchers() == below) continue;  // none on n itself
        if (auto at = by_transform_.find(n); at != by_transform_.end())
          for (ColliderProxy* p : at->second) take(p);
      }
    }
  }
  // In id order, as a walk over every collider would meet them: Bullet's trees and pair
  // lists depend on the order of updates.
  std::sort(queue.begin(), queue.end(), [](auto* a, auto* b) { return a->id < b->id; });
#ifndef NDEBUG
  // Must run while the queued flags are still set, as they tell it which colliders are about to be
  // synced anyway.
  CheckPassedOver();
#endif
  for (ColliderProxy* p : queue) {
    p->queued = false;
    if (!p->member) SyncCollider(*p);
  }
}

void SceneImpl::CheckPassedOver() const {
  for (const auto& p : colliders_) {
    // Queued colliders are synced next, members are compared in SyncBody, and an unsettled one was
    // refused for a bad pose, so none of these can show a missed note.
    if (p->queued || p->member || !p->settled) continue;
    const Collider& c = *p->collider;
    PH_CHECK(Check(p->stamp, c.transform(), nullptr) == StampState::Same &&
                 c.Fields() == p->fields && (p->character || c.isTrigger == p->trigger),
             "a collider's transform or field changed without a note of it (a vector field "
             "written by part?)");
  }
}

// Brings one body in line with its transform and its members' fields. It refreshes each member's
// place in the body, rebuilds the compound if a place or size changed, applies a moved pose and
// finally refreshes the members' world descs.
void SceneImpl::SyncBody(BodyProxy& b) {
  Transform& t = b.rb->transform();
  const StampState state = Check(b.stamp, t, nullptr);
  bool moved = state != StampState::Same || !b.body;
  if (moved) {
    const Vector3 scale = ScaleOf(t.LocalToWorld());
    if (scale != b.scale) {
      b.scale = scale;
      // A member's stamp stops below the body, so a change of scale at or above the body would go
      // unseen without this.
      for (ColliderProxy* p : b.members) p->stamp.valid = false;
    }
  }
  for (ColliderProxy* p : b.members) {
    Transform& ct = p->collider->transform();
    const StampState s = Check(p->stamp, ct, &t);
    // The role is only queued for evaluation here, because changing it would alter b.members
    // during this loop.
    if (s == StampState::Reparented || p->collider->isTrigger) MarkPending(*p);  // role may change
    if (s != StampState::Same) {
      // The collider's frame in the body's frame: the body's world scale, then the chain below.
      glm::mat4 m(1);
      Quaternion r = IdentityRotation();
      for (const Transform* n = &ct; n && n != &t; n = n->Parent()) {
        m = LocalMatrix(*n) * m;
        r = n->localRotation * r;
      }
      // With a body scale of 2, a child at local (1, 0, 0) sits at (2, 0, 0) in the body's frame.
      // For a collider on the body's own object the chain is empty and only the scale remains.
      p->frame = glm::scale(glm::mat4(1), b.scale) * m;
      p->frame_rotation = r;
      p->stamp.Take(ct, &t);
    }
    // Run even when the stamp matches, since size and centre fields can change without any
    // transform moving.
    const ShapeDesc local = p->collider->ShapeIn(p->frame, p->frame_rotation);
    if (!Finite(local.center) || !Finite(local.rotation) || !Finite(local.halfExtents) ||
        !std::isfinite(local.radius) || !std::isfinite(local.halfSegment)) {
      Reject(false, "collider placement in a body");
      p->stamp.valid = true;
      continue;
    }
    if (!SameDesc(local, p->local)) {
      p->local = local;
      b.needs_rebuild = true;
    }
  }
  if (moved && (!Finite(t.Position()) || !Finite(t.Rotation()))) {
    Reject(false, ("transform of body on \"" + b.rb->gameObject().name() + "\"").c_str());
    b.stamp.Take(t, nullptr);  // logged once per move; the body keeps its pose
    if (!b.body) return;
    moved = false;
  }
  // The rebuild keeps Bullet's old pose, so it must come before the move below, which then counts
  // as real movement for a kinematic body.
  if (b.needs_rebuild) RebuildBody(b);
  if (moved) {
    const btTransform pose = BodyPose(b);
    if (b.kinematic) {
      // The interpolation pose is left behind on purpose: Bullet takes the difference as velocity.
      // A move of 0.1 m in a 1/60 s step pushes others at 6 m/s.
      b.motion->setWorldTransform(pose);
      b.body->setWorldTransform(pose);
    } else {
      b.body->setWorldTransform(pose);
      // Both poses jump together, so moving a dynamic body's transform is a teleport.
      b.body->setInterpolationWorldTransform(pose);
      b.body->activate(true);
    }
    world_->updateSingleAabb(b.body.get());
    b.stamp.Take(t, nullptr);
  }
  // Uses Bullet's pose rather than the transform, so that queries see the body where the
  // simulation has it.
  const btTransform& pose = b.body->getWorldTransform();
  for (ColliderProxy* p : b.members) p->desc = Compose(pose, p->local);
}

// Places one free collider in the world from its transform and fields, adding it on first use. It
// returns early when neither changed since the last accepted placement.
void SceneImpl::SyncCollider(ColliderProxy& p) {
  Transform& t = p.collider->transform();
  const StampState state = Check(p.stamp, t, nullptr);
  if (state == StampState::Reparented || (!p.character && p.collider->isTrigger != p.trigger))
    MarkPending(p);  // its role may change
  ShapeFields fields = p.collider->Fields();
  if (state == StampState::Same && p.settled && fields == p.fields) return;
  // Stays false if the new placement is refused below, so the next call does not take the early
  // return.
  p.settled = false;
  p.fields = fields;
  if (state != StampState::Same) {
    p.frame = t.LocalToWorld();
    p.frame_rotation = t.Rotation();
    p.stamp.Take(t, nullptr);
  }
  ShapeDesc d = p.collider->ShapeIn(p.frame, p.frame_rotation);
  // Takes over the built sizes, so that last-bit noise from a turning transform does not cause a
  // new shape and woken neighbours.
  if (p.in_world && !d.SameSize(p.built) && NearlySameSize(d, p.built)) {
    d.halfExtents = p.built.halfExtents;
    d.radius = p.built.radius;
    d.halfSegment = p.built.halfSegment;
  }
  if (!Finite(d.center) || !Finite(d.rotation) || !Finite(d.halfExtents) ||
      !std::isfinite(d.radius) || !std::isfinite(d.halfSegment)) {
    // Logged once, then silent until a good pose clears the flag.
    if (!p.reported_bad_pose)
      Reject(false,
             ("transform of collider on \"" + p.collider->gameObject().name() + "\"").c_str());
    p.reported_bad_pose = true;
    return;  // stays where it was
  }
  p.reported_bad_pose = false;
  p.settled = true;
  // The group is fixed when an object is added, so a new group means removing it and adding it
  // again below.
  if (p.in_world && p.group != GroupFor(p)) RemoveStandalone(p);
  if (!p.in_world) {
    p.desc = d;
    AddStandalone(p);
    return;
  }
  if (SameDesc(d, p.desc)) return;
  // Bodies resting at the old place must be woken as well as those at the new one.
  const Aabb before = BoundsOf(p.desc);
  p.desc = d;
  if (!d.SameSize(p.built)) {
    auto shape = MakeShape(d);
    p.object->setCollisionShape(shape.get());
    // Drops the contact data Bullet cached for the old shape, and does so before that shape is
    // freed by the assignment below.
    broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(p.object->getBroadphaseHandle(),
                                                                dispatcher_.get());
    p.shape = std::move(shape);
    p.built = d;
  }
  p.object->setWorldTransform(PoseOf(d));
  world_->updateSingleAabb(p.object.get());
  if (!p.trigger) {
    WakeAround(before);
    WakeAround(BoundsOf(d));
  }
}

bool SceneImpl::AnyDynamicInWorld() const {
  for (const auto& b : bodies_)
    if (b->in_world && !b->kinematic) return true;
  return false;
}

void SceneImpl::WakeAround(const Aabb& box) {
  if (!AnyDynamicInWorld()) return;  // only dynamic bodies sleep
  struct Waker : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
      auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (btRigidBody* body = btRigidBody::upcast(obj); body && !body->isStaticOrKinematicObject())
        body->activate(true);
      return true;
    }
  } waker;
  // Resting bodies may sit a small gap away from the surface; one 0.04 m off is still found and
  // woken.
  const Vector3 pad(0.05f);
  broadphase_->aabbTest(ToBt(box.min - pad), ToBt(box.max + pad), waker);
}

// Copies the simulated poses to the transforms. Kinematic bodies are left out because they follow
// their transforms instead.
void SceneImpl::WriteBack() {
  for (auto& b : bodies_) {
    if (!b->in_world || b->kinematic) continue;
    Transform& t = b->rb->transform();
    const btTransform& w = b->body->getWorldTransform();
    t.SetPosition(FromBt(w.getOrigin()));
    t.SetRotation(FromBt(w.getRotation()));
    // Marks the write as seen. Otherwise the next SyncBody would take it for a teleport and wake
    // the body each time, so it could never sleep.
    b->stamp.Take(t, nullptr);
    world_->updateSingleAabb(b->body.get());  // Bullet's own is from before the move
  }
}

// ---------------------------------------------------------------------------------------------
// [step]

void SceneImpl::SetGravity(const Vector3& g) {
  gravity_ = g;
  world_->setGravity(ToBt(g));
  // Bodies ignore the world's gravity, so each one must be given the new value itself.
  for (auto& b : bodies_)
    if (b->body) ApplySettings(*b);
}

void SceneImpl::SetFixedDeltaTime(double seconds) {
  PH_CHECK(seconds > 0, "fixed step must be positive");
  step_ = seconds;
  for (auto& b : bodies_)
    if (b->body) ApplySettings(*b);  // damping depends on the step
}

void SceneImpl::OnFrame(double dt) {
  game_ran_ = true;  // the frame's Update ran since the last step
  accumulator_ += dt * app_.TimeScale();
  int n = 0;
  // The small tolerance keeps rounding from losing a step when the frame time is a multiple of it:
  // 0.05 s at 1/60 gives 3 steps. A 0.5 s frame is worth 30, but with the default limit runs 8 and
  // drops the rest.
  while (accumulator_ + 1e-9 >= step_) {
    if (n == max_steps_) {
      accumulator_ = 0;  // a long frame drops its backlog instead of spiralling
      break;
    }
    accumulator_ -= step_;
    Step();
    ++n;
  }
  if (n == 0) SyncTransforms();  // queries in this frame see its transforms
}

void SceneImpl::Step() {
  // Between the steps of one frame only trigger handlers run game code; without them nothing
  // but the bodies moved, and SyncAfterStep has placed those. With no dynamic body either,
  // nothing moved at all and the overlaps stand as the last step found them.
  bool overlaps_may_change = game_ran_ || !pending_.empty();
  // A full sync is needed only after game code ran. Trigger calls made at the end of a step set
  // the flag again, so the next step picks up what the handlers moved.
  if (game_ran_) {
    SyncTransforms();
    game_ran_ = false;
  } else {
    SyncPending();
  }
  for (auto& b : bodies_) {
    if (b->in_world && !b->kinematic &&
        (b->pending_force != Vector3(0) || b->pending_torque != Vector3(0))) {
      b->body->applyCentralForce(ToBt(b->pending_force));
      b->body->applyTorque(ToBt(b->pending_torque));
      b->body->activate(true);
    }
    // Cleared for every body, so a queued force acts in one step only, even if the frame runs
    // several.
    b->pending_force = b->pending_torque = Vector3(0);
  }
  BuildJoints();
  const bool dynamic = AnyDynamicInWorld();
  overlaps_may_change |= dynamic;
  if (dynamic) {
    // With zero substeps allowed Bullet runs exactly one step of the given length and keeps no
    // time of its own; OnFrame does the accumulating.
    world_->stepSimulation(static_cast<btScalar>(step_), 0, static_cast<btScalar>(step_));
  } else {
    // Nothing to simulate: statics, triggers and characters pair with dynamic bodies only.
    // Kinematic bodies still get the velocity Bullet's step gives them.
    for (auto& b : bodies_)
      if (b->in_world && b->kinematic) b->body->saveKinematicState(static_cast<btScalar>(step_));
  }
  ++steps_;
  // The order matters: transforms get the new poses, colliders below them follow, and only then
  // are overlaps tested.
  WriteBack();
  SyncAfterStep();
  if (overlaps_may_change) UpdateTriggers();
}

// ---------------------------------------------------------------------------------------------
// [triggers]

bool SceneImpl::Eligible(const ColliderProxy& a, const ColliderProxy& b) const {
  if (&a.collider->gameObject() == &b.collider->gameObject()) return false;
  // The null check matters, as two colliders without a body hold equal null pointers and are not
  // on one body.
  if (a.body && a.body == b.body) return false;
  return a.body || a.character || b.body || b.character;
}

// Returns proxies whose bounds may meet the box, sorted by id, without an exact shape test. The
// result is a shared buffer that the next call overwrites, so calls must not be nested.
const std::vector<ColliderProxy*>& SceneImpl::Candidates(const Aabb& box) {
  struct Collect : btBroadphaseAabbCallback {
    explicit Collect(std::vector<Entry*>& found) : found(found) {}
    bool process(const btBroadphaseProxy* proxy) override {
      auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (auto* e = static_cast<Entry*>(obj->getUserPointer())) found.push_back(e);
      return true;
    }
    std::vector<Entry*>& found;
  };
  found_scratch_.clear();
  Collect collect(found_scratch_);
  broadphase_->aabbTest(ToBt(box.min), ToBt(box.max), collect);
  std::vector<ColliderProxy*>& out = candidates_scratch_;
  out.clear();
  for (Entry* e : found_scratch_) {
    if (e->kind == Entry::Kind::Collider) {
      out.push_back(static_cast<ColliderProxy*>(e));
    } else {
      // The broadphase knows a body by one box around its whole compound, so members are narrowed
      // down singly.
      for (ColliderProxy* m : static_cast<BodyProxy*>(e)->members)
        if (Overlaps(BoundsOf(m->desc), box)) out.push_back(m);
    }
  }
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void SceneImpl::UpdateTriggers() {
  // This step's touching pairs, sorted by key; a pair's Refs are taken only when it is new.
  std::vector<Touch>& now = touching_scratch_;
  now.clear();
  for (auto& up : colliders_) {
    ColliderProxy& p = *up;
    // Every reported pair has a trigger in it, so looking out from the triggers finds them all.
    if (!p.trigger || !p.in_world) continue;
    for (ColliderProxy* q : Candidates(BoundsOf(p.desc))) {
      if (q == &p || !Eligible(p, *q)) continue;
      // Two triggers find each other twice. For ids 3 and 7 the pass of 3 keeps the pair and that
      // of 7 skips it.
      if (q->trigger && q->in_world && q->id < p.id) continue;  // that trigger's own pass has it
      if (!ShapesTouch(*p.shape, p.desc, *q->shape, q->desc)) continue;
      ColliderProxy& low = p.id < q->id ? p : *q;
      ColliderProxy& high = p.id < q->id ? *q : p;
      now.push_back(Touch{PairKey(low.id, high.id), &low, &high});
    }
  }
  std::sort(now.begin(), now.end(), [](const Touch& a, const Touch& b) { return a.key < b.key; });
  now.erase(std::unique(now.begin(), now.end(),
                        [](const Touch& a, const Touch& b) { return a.key == b.key; }),
            now.end());
  auto touching = [&](const PairKey& key) {
    return std::binary_search(now.begin(), now.end(), Touch{key, nullptr, nullptr},
                              [](const Touch& a, const Touch& b) { return a.key < b.key; });
  };
  // pairs_ is brought fully up to date before any handler runs, since a handler may disable a
  // collider and erase entries from it. The calls below work from copies and keys.
  std::vector<Pair> exits;
  for (auto it = pairs_.begin(); it != pairs_.end();) {
    if (!touching(it->first)) {
      exits.push_back(it->second);
      it = pairs_.erase(it);
    } else {
      ++it;
    }
  }
  std::vector<PairKey> enters;
  for (const Touch& t : now) {
    auto it = pairs_.lower_bound(t.key);
    if (it != pairs_.end() && it->first == t.key) continue;
    pairs_.emplace_hint(it, t.key, Pair{t.low->ref, t.high->ref, t.low->trigger});
    enters.push_back(t.key);
  }
  for (const Pair& pair : exits) NotifyExit(pair);
  for (const PairKey& key : enters) {
    auto it = pairs_.find(key);  // an earlier handler may have ended it
    if (it == pairs_.end() || it->second.told_first) continue;
    // Set before the call: if the handler ends the pair, the exit then goes to this side alone and
    // the second side hears neither call.
    it->second.told_first = true;
    const Pair pair = it->second;
    NotifySide(pair.first(), pair.second(), true);
    // Looked up again because the handler may have erased the entry that `it` pointed to.
    it = pairs_.find(key);
    if (it == pairs_.end()) continue;
    it->second.told_second = true;
    NotifySide(pair.second(), pair.first(), true);
  }
}

void SceneImpl::NotifyExit(const Pair& pair) {
  if (pair.told_first) NotifySide(pair.first(), pair.second(), false);
  if (pair.told_second) NotifySide(pair.second(), pair.first(), false);
}

// Calls one side's object and, if different, its body's object. Handlers may destroy anything, so
// objects and components are held by Ref and checked again before each call.
void SceneImpl::NotifySide(const Ref<Collider>& self, const Ref<Collider>& other, bool enter) {
  if (!self || !other) return;
  // Makes the next step do a full sync, as the handlers may move objects.
  game_ran_ = true;
  std::vector<Ref<GameObject>> targets{Ref<GameObject>(&self->gameObject())};
  if (GameObject* body = BodyObjectOf(*self); body && body != &self->gameObject())
    targets.emplace_back(body);
  for (const Ref<GameObject>& target : targets) {
    if (!target || target->PendingDestroy()) continue;
    // A copy of the list, so that components added or removed by a handler do not disturb the
    // loop.
    std::vector<Ref<Component>> components;
    for (Component* c : target->GetComponents<Component>()) components.emplace_back(c);
    for (const Ref<Component>& c : components) {
      // An earlier handler may have destroyed the other collider, and then nothing is left to pass
      // on.
      if (!other) return;
      if (!c || !target || !target->ActiveInHierarchy()) continue;
      if (enter)
        c->OnTriggerEnter(*other);
      else
        c->OnTriggerExit(*other);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// [queries]

std::vector<RaycastHit> SceneImpl::Raycast(const Vector3& origin, const Vector3& direction,
                                           float max_distance, int layer_mask, bool query_triggers,
                                           bool nearest_only) {
  // Reject returns true when the values are bad, after logging them.
  if (Reject(Finite(origin) && Finite(direction), "ray")) return {};
  // Brings in colliders and bodies registered since the last sync; moved transforms are not looked
  // for here.
  SyncPending();
  const float len = glm::length(direction);
  // Written as negated comparisons so that NaN lengths and distances also end here.
  if (!(len > 1e-12f) || !(max_distance > 0)) return {};
  const Vector3 dir = direction / len;
  const float reach = std::isfinite(max_distance) ? max_distance : kFarRay;

  struct RayCollect : btBroadphaseRayCallback {
    std::vector<Entry*> found;
    bool process(const btBroadphaseProxy* proxy) override {
      auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (auto* e = static_cast<Entry*>(obj->getUserPointer())) found.push_back(e);
      return true;
    }
  } collect;
  // Bullet's ray walk reads these fields from the callback, so they must be filled before rayTest.
  // An axis the ray does not move along gets a huge inverse instead of a division by zero.
  for (int i = 0; i < 3; ++i) {
    collect.m_rayDirectionInverse[i] = dir[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / dir[i];
    collect.m_signs[i] = collect.m_rayDirectionInverse[i] < 0;
  }
  collect.m_lambda_max = reach;
  broadphase_->rayTest(ToBt(origin), ToBt(origin + dir * reach), collect);

  std::vector<ColliderProxy*> candidates;
  for (Entry* e : collect.found) {
    if (e->kind == Entry::Kind::Collider)
      candidates.push_back(static_cast<ColliderProxy*>(e));
    else
      for (ColliderProxy* m : static_cast<BodyProxy*>(e)->members) candidates.push_back(m);
  }
  std::sort(candidates.begin(), candidates.end(), [](auto* a, auto* b) { return a->id < b->id; });
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

  struct Found {
    float distance;
    Vector3 normal;
    ColliderProxy* p;
  };
  std::vector<Found> found;
  for (ColliderProxy* p : candidates) {
    if (!LayerMask::Contains(layer_mask, p->collider->gameObject().layer())) continue;
    if (p->trigger && !query_triggers) continue;
    // The exact test runs on the world-space desc with a unit direction, so distances come out in
    // metres whatever the length of `direction`.
    if (auto h = RaycastShape(p->desc, origin, dir, reach))
      found.push_back({h->distance, h->normal, p});
  }
  std::vector<RaycastHit> hits;
  auto emit = [&](const Found& f) {
    RaycastHit h;
    h.point = origin + dir * f.distance;
    h.normal = f.normal;
    h.distance = f.distance;
    h.collider = f.p->ref;
    if (f.p->body) h.rigidbody = Ref<Rigidbody>(f.p->body->rb);
    hits.push_back(std::move(h));
  };
  // Candidates are in id order, so the first of equal distances is the oldest collider.
  auto nearer = [](const Found& a, const Found& b) { return a.distance < b.distance; };
  if (nearest_only) {
    // min_element gives the first of equal elements, which keeps the tie rule without a sort.
    if (!found.empty()) emit(*std::min_element(found.begin(), found.end(), nearer));
    return hits;
  }
  std::stable_sort(found.begin(), found.end(), nearer);
  hits.reserve(found.size());
  for (const Found& f : found) emit(f);
  return hits;
}

std::vector<Collider*> SceneImpl::OverlapSphere(const Vector3& center, float radius, int layer_mask,
                                                bool query_triggers) {
  if (Reject(Finite(center) && !std::isnan(radius), "sphere")) return {};
  SyncPending();
  // Turns away negative radii; 0 is allowed and tests a single point.
  if (!(radius >= 0)) return {};
  std::vector<Collider*> out;
  for (ColliderProxy* p : Candidates(Aabb{center - Vector3(radius), center + Vector3(radius)})) {
    if (!LayerMask::Contains(layer_mask, p->collider->gameObject().layer())) continue;
    if (p->trigger && !query_triggers) continue;
    // Candidates compares boxes only. With radius 1 and the nearest point off by (0.9, 0.9, 0) the
    // boxes overlap, but the distance is about 1.27 and the collider is left out.
    if (glm::length(ClosestPointOn(p->desc, center) - center) <= radius) out.push_back(p->collider);
  }
  return out;
}

}  // namespace engine::physics_internal
