/*
 * Checks how rigid bodies move and what they are made of: falling, forces, torque, explosions,
 * drag, time scale, kinematic motion, and the colliders gathered from an object and its children.
 * Tests place objects with the fixture's helpers, act on them through Rigidbody calls or by
 * writing the transform, then step and compare with values worked out from simple formulas. Where
 * gravity would disturb the numbers it is set to zero before the bodies are created. A step lasts
 * 1/60 s of game time, so frame counts stand for durations while the time scale is 1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics_fixture.h"
#include "platform/engine/world.h"

namespace {

using engine::BoxCollider;
using engine::ForceMode;
using engine::Rigidbody;
using engine::SphereCollider;
using engine::Vector3;
using physics_test::kStep;

// This value is not passed to the scene: the falling test expects the scene's default gravity to
// match it.
constexpr float kG = 9.81f;

void ExpectNear(const Vector3& actual, const Vector3& expected, float eps) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

class PhysicsRigidbodyTest : public physics_test::PhysicsFixture {
 protected:
  // With a radius of 0.5 a ball at rest on the floor has its centre at y = 0.5, and a mass of 1
  // makes an impulse equal to the change in velocity.
  Rigidbody& Ball(const std::string& name, const Vector3& position, float mass = 1) {
    auto& rb = Sphere(name, position, 0.5f).gameObject().AddComponent<Rigidbody>();
    rb.SetMass(mass);
    return rb;
  }
};

TEST_F(PhysicsRigidbodyTest, FallsUnderGravityAndComesToRestOnABoxFloor) {
  Floor();
  auto& ball = Ball("ball", Vector3(0, 5, 0));
  auto& crate = Box("crate", Vector3(3, 2, 0), Vector3(1)).gameObject().AddComponent<Rigidbody>();
  Step(30);
  // Semi-implicit Euler: after n steps the fall is g dt^2 n (n + 1) / 2 and the speed g dt n.
  const float dt = static_cast<float>(kStep);
  // After 30 steps the drop is 9.81 / 3600 * 465 = 1.267 m. The continuous formula g t^2 / 2 gives
  // 1.226 m, far enough away for the tolerance to tell the two apart.
  EXPECT_NEAR(ball.transform().Position().y, 5 - kG * dt * dt * 30 * 31 / 2, 1e-3f);
  EXPECT_NEAR(ball.velocity().y, -kG * dt * 30, 1e-3f);
  // The ball needs a little under one second to fall 4.5 m, so three seconds in all leave it about
  // two to settle.
  Step(150);
  EXPECT_NEAR(ball.transform().Position().y, 0.5f, 0.02f);
  EXPECT_NEAR(ball.transform().Position().x, 0, 1e-3f);
  EXPECT_LT(glm::length(ball.velocity()), 0.05f);
  EXPECT_NEAR(crate.transform().Position().y, 0.5f, 0.02f);
  // Landed flat, not tipped.
  EXPECT_GT(std::abs(glm::dot(crate.transform().Up(), Vector3(0, 1, 0))), 0.999f);
}

// Two expected velocities are kept because the modes differ in timing: some change the velocity
// inside the call, others only when the next step runs.
struct ForceCase {
  ForceMode mode;
  Vector3 input;
  Vector3 velocity_at_once;      // before any step
  Vector3 velocity_after_steps;  // after two steps
};

TEST_F(PhysicsRigidbodyTest, ForceModesChangeVelocityAsDocumented) {
  scene().SetGravity(Vector3(0));
  const float dt = static_cast<float>(kStep);
  const float mass = 2;
  // With a mass of 2, Force gives 10 / 2 / 60 = 0.083 m/s and Impulse 10 / 2 = 5 m/s. Acceleration
  // and VelocityChange ignore the mass and give 10 / 60 = 0.167 and 10 m/s.
  const std::vector<ForceCase> cases = {
      // Forces act for the next step only.
      {ForceMode::Force, Vector3(10, 0, 0), Vector3(0), Vector3(10 / mass * dt, 0, 0)},
      {ForceMode::Acceleration, Vector3(0, 10, 0), Vector3(0), Vector3(0, 10 * dt, 0)},
      {ForceMode::Impulse, Vector3(0, 0, 10), Vector3(0, 0, 10 / mass), Vector3(0, 0, 10 / mass)},
      {ForceMode::VelocityChange, Vector3(10, 0, 0), Vector3(10, 0, 0), Vector3(10, 0, 0)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    // Balls from earlier cases stay in the world, so each case gets its own place 10 m further
    // along X.
    auto& rb = Ball("ball", Vector3(10.0f * static_cast<float>(i), 0, 0), mass);
    Step();
    rb.AddForce(cases[i].input, cases[i].mode);
    ExpectNear(rb.velocity(), cases[i].velocity_at_once, 1e-5f);
    // The second step shows that a force is not applied twice: if it were kept, the Force row
    // would end at 0.167 m/s instead of 0.083.
    Step(2);
    ExpectNear(rb.velocity(), cases[i].velocity_after_steps, 1e-5f);
  }
}

TEST_F(PhysicsRigidbodyTest, ConstraintsAndDrag) {
  scene().SetGravity(Vector3(0));
  auto& locked = Ball("locked", Vector3(0));
  locked.SetConstraints(engine::kFreezePositionX | engine::kFreezeRotation);
  locked.AddForce(Vector3(10, 10, 0), ForceMode::VelocityChange);
  Step(6);
  // The push was equal along X and Y, so the frozen axis loses its share while the free one keeps
  // all of it.
  ExpectNear(locked.velocity(), Vector3(0, 10, 0), 1e-5f);
  EXPECT_EQ(locked.transform().Position().x, 0);

  auto& dragged = Ball("dragged", Vector3(10, 0, 0));
  dragged.SetDrag(1);
  dragged.SetVelocity(Vector3(0, 0, 10));
  Step(1);
  // Drag divides the velocity by 1 + drag * dt, which gives 9.836. The tolerance is tight enough
  // to reject 10 * (1 - dt) = 9.833.
  EXPECT_NEAR(dragged.velocity().z, 10 / (1 + kStep), 1e-3f);
}

struct SpinCase {
  std::string label;
  std::vector<Vector3> box_offsets;  // unit boxes; empty: a ball of radius 0.5
  Vector3 torque_impulse;
  Vector3 angular_velocity;
};

// Inertia from the colliders (parallel axes for off-centre ones), and the turn written back.
TEST_F(PhysicsRigidbodyTest, TorqueSpinsByInertiaAndTheTransformTurns) {
  scene().SetGravity(Vector3(0));
  // The impulses are chosen so that each body ends up at 1 rad/s. The ball has I = 0.4 * 1 * 0.25
  // = 0.1. Two cubes of mass 1, each 1 m off the axis, have 2 * (1/6 + 1) = 7/3; about the line
  // through both centres the offset drops out and 2 * 1/6 = 1/3 remains.
  const std::vector<SpinCase> cases = {
      {"ball, I = 0.4 m r^2", {}, Vector3(0, 0.1f, 0), Vector3(0, 1, 0)},
      {"cube of mass 2, I = m / 6", {Vector3(0)}, Vector3(1 / 3.0f, 0, 0), Vector3(1, 0, 0)},
      {"two cubes 2 m apart",
       {Vector3(-1, 0, 0), Vector3(1, 0, 0)},
       Vector3(0, 7 / 3.0f, 0),
       Vector3(0, 1, 0)},
      {"two cubes about their line",
       {Vector3(-1, 0, 0), Vector3(1, 0, 0)},
       Vector3(1 / 3.0f, 0, 0),
       Vector3(1, 0, 0)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    auto o = Object("spinner", Vector3(10.0f * static_cast<float>(i), 0, 0));
    if (cases[i].box_offsets.empty()) o->AddComponent<SphereCollider>().radius = 0.5f;
    // The boxes sit on child objects, so the body's inertia has to be built from its children's
    // colliders and their offsets.
    for (const Vector3& offset : cases[i].box_offsets) {
      auto part = Object("part", Vector3(0));
      part->transform().SetParent(&o->transform(), false);
      part->transform().localPosition = offset;
      part->AddComponent<BoxCollider>();
    }
    auto& rb = o->AddComponent<Rigidbody>();
    rb.SetMass(cases[i].box_offsets.empty() ? 1 : 2);
    // Any angular drag would slow the spin, and the turn checked below would fall short of half a
    // radian.
    rb.SetAngularDrag(0);
    Step();
    rb.AddTorque(cases[i].torque_impulse, ForceMode::Impulse);
    ExpectNear(rb.angularVelocity(), cases[i].angular_velocity, 1e-4f);
    Step(30);  // half a second at 1 rad/s
    const Vector3 axis = glm::normalize(cases[i].angular_velocity);
    // For a spin about Y, half a radian turns Forward from (0, 0, 1) to about (0.479, 0, 0.878).
    ExpectNear(o->transform().Forward(), glm::angleAxis(0.5f, axis) * Vector3(0, 0, 1), 1e-3f);
  }
}

struct ExplosionCase {
  Vector3 position;
  Vector3 expected_velocity;
};

// Falls off linearly from the body's nearest point; nothing beyond the radius.
TEST_F(PhysicsRigidbodyTest, ExplosionPushesAwayWithFalloff) {
  scene().SetGravity(Vector3(0));
  // Distance is taken to the ball's surface, 0.5 nearer than its centre. For the ball at x = 2
  // that is 1.5, so the push is 100 * (1 - 1.5 / 6) = 75. The ball at x = 9 is 8.5 away, beyond
  // the radius of 6, and stays still.
  const std::vector<ExplosionCase> cases = {
      {Vector3(2, 0, 0), Vector3(100 * (1 - 1.5f / 6), 0, 0)},
      {Vector3(0, 0, -3), Vector3(0, 0, -100 * (1 - 2.5f / 6))},
      {Vector3(0, 4, 0), Vector3(0, 100 * (1 - 3.5f / 6), 0)},
      {Vector3(9, 0, 0), Vector3(0)},
  };
  std::vector<Rigidbody*> bodies;
  for (const auto& c : cases) bodies.push_back(&Ball("ball", c.position));
  Step();
  for (Rigidbody* rb : bodies) rb->AddExplosionForce(100, Vector3(0), 6, 0, ForceMode::Impulse);
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    ExpectNear(bodies[i]->velocity(), cases[i].expected_velocity, 1e-3f);
  }
}

TEST_F(PhysicsRigidbodyTest, ExplosionUpwardsModifierLifts) {
  scene().SetGravity(Vector3(0));
  auto& beside = Ball("beside", Vector3(2, 0, 0));
  Step();
  // The modifier of 1 changes the direction only: (2, 1, 0) normalised, times the unmodified
  // strength of 75, gives about (67.1, 33.5, 0).
  beside.AddExplosionForce(100, Vector3(0), 6, 1, ForceMode::VelocityChange);
  // Pushed from one metre below the blast, at the strength of the blast's true distance.
  ExpectNear(beside.velocity(), glm::normalize(Vector3(2, 1, 0)) * (100 * (1 - 1.5f / 6)), 1e-3f);
  // Force mode acts over the next step, on the mass.
  auto& heavy = Ball("heavy", Vector3(-2, 0, 0), 4);
  // A radius of 0 turns the falloff off, so the full 100 acts whatever the distance. With no mode
  // given it acts as a force, and one step yields 100 / 4 / 60 = 0.417 m/s.
  heavy.AddExplosionForce(100, Vector3(0), 0);
  EXPECT_EQ(heavy.velocity(), Vector3(0));
  Step();
  ExpectNear(heavy.velocity(), Vector3(-100 / 4.0f * static_cast<float>(kStep), 0, 0), 1e-4f);
}

TEST_F(PhysicsRigidbodyTest, TimeScaleZeroFreezesTheSimulation) {
  Floor();
  auto& ball = Ball("ball", Vector3(0, 5, 0));
  Step(10);
  app().SetTimeScale(0);
  const Vector3 position = ball.transform().Position();
  const Vector3 velocity = ball.velocity();
  const uint64_t steps = scene().StepCount();
  Step(60);
  // Exact equality, because no step may run at all while the time scale is zero, even though 60
  // frames pass.
  EXPECT_EQ(ball.transform().Position(), position);
  EXPECT_EQ(ball.velocity(), velocity);
  EXPECT_EQ(scene().StepCount(), steps);
  app().SetTimeScale(1);
  Step();
  EXPECT_LT(ball.transform().Position().y, position.y);
  // One step and no more: the frozen frames do not build up time that would be caught up once the
  // scale is restored.
  EXPECT_EQ(scene().StepCount(), steps + 1);
}

// Steps are fixed in game time: half speed for 2 s replays full speed for 1 s exactly, and two
// Apps in one process step their own worlds.
TEST(PhysicsRigidbodyTwoApps, StepsFollowEachAppsGameTime) {
  engine::App slow, fast;
  // Both worlds must be built with the same values in the same order, since their final states are
  // compared for exact equality.
  auto build = [](engine::App& app) {
    engine::App::Scope scope(app);
    auto floor = app.Objects().Create("floor");
    floor->transform().localPosition = Vector3(0, -0.5f, 0);
    floor->AddComponent<BoxCollider>().size = Vector3(20, 1, 20);
    auto ball = app.Objects().Create("ball");
    ball->transform().localPosition = Vector3(0, 3, 0);
    ball->AddComponent<SphereCollider>();
    return &ball->AddComponent<Rigidbody>();
  };
  Rigidbody* slow_ball = build(slow);
  Rigidbody* fast_ball = build(fast);
  slow.SetTimeScale(0.5f);
  // 120 frames of 1/60 s at half speed make one second of game time, which is 60 steps, as many as
  // the other App gets from 60 frames.
  for (int i = 0; i < 120; ++i) slow.Frame(kStep);
  EXPECT_EQ(fast_ball->transform().Position().y, 3);  // untouched by the other App's frames
  for (int i = 0; i < 60; ++i) fast.Frame(kStep);
  EXPECT_EQ(engine::PhysicsScene::Of(slow).StepCount(), 60u);
  EXPECT_EQ(engine::PhysicsScene::Of(fast).StepCount(), 60u);
  EXPECT_EQ(slow_ball->transform().Position(), fast_ball->transform().Position());
  EXPECT_EQ(slow_ball->velocity(), fast_ball->velocity());
}

TEST_F(PhysicsRigidbodyTest, KinematicBodyFollowsItsTransformAndPushes) {
  Floor();
  auto& pusher =
      Box("pusher", Vector3(0, 0.5f, 0), Vector3(1)).gameObject().AddComponent<Rigidbody>();
  pusher.SetIsKinematic(true);
  auto& ball = Ball("ball", Vector3(2, 0.5f, 0));
  for (int i = 0; i < 60; ++i) {
    // A kinematic body is driven by writing its transform; its velocity comes from the change per
    // step, 0.05 * 60 = 3 m/s.
    pusher.transform().localPosition += Vector3(0.05f, 0, 0);
    Step();
  }
  EXPECT_NEAR(pusher.transform().Position().y, 0.5f, 1e-6f);  // no gravity on it
  EXPECT_NEAR(pusher.velocity().x, 3, 1e-2f);                 // 0.05 m per 1/60 s
  // The pusher ends at x = 3, past the ball's start at x = 2. In contact their centres are 0.5 +
  // 0.5 = 1 m apart, and 0.9 leaves room for a slight overlap.
  EXPECT_GT(ball.transform().Position().x, pusher.transform().Position().x + 0.9f);
}

// With no dynamic body the world skips Bullet's step; a kinematic body's velocity must not
// notice.
TEST_F(PhysicsRigidbodyTest, KinematicVelocityIsTheSameWithOrWithoutDynamicBodies) {
  std::vector<Vector3> velocities;
  for (bool with_dynamic : {false, true}) {
    SCOPED_TRACE(with_dynamic ? "a dynamic ball far away" : "kinematic only");
    auto& mover = Box("mover", Vector3(0, 5, 0), Vector3(1)).gameObject().AddComponent<Rigidbody>();
    mover.SetIsKinematic(true);
    // The ball is there only to make the world step, and 200 m away it cannot touch the mover. In
    // ten steps it reaches about -1.6 m/s, enough for the check below.
    Rigidbody* ball = with_dynamic ? &Ball("ball", Vector3(200, 5, 0)) : nullptr;
    for (int i = 0; i < 10; ++i) {
      mover.transform().localPosition += Vector3(0.05f, 0, -0.02f);
      Step();
    }
    ExpectNear(mover.velocity(), Vector3(3, 0, -1.2f), 1e-2f);
    velocities.push_back(mover.velocity());
    if (ball) {
      EXPECT_LT(ball->velocity().y, -1);  // it did fall: Bullet stepped
    }
    // Removed so that the second pass starts with a single mover at the same place.
    engine::Destroy(&mover.gameObject());
    Step();
  }
  // Much tighter than the check against the expected speed, because the two runs must agree with
  // each other.
  ExpectNear(velocities[0], velocities[1], 1e-5f);
}

TEST_F(PhysicsRigidbodyTest, MovingTheTransformTeleportsADynamicBody) {
  Floor();
  auto& ball = Ball("ball", Vector3(0, 0.5f, 0));
  Step(120);
  // Written to a dynamic body at rest: the body must take the new place instead of the simulation
  // writing the old one back.
  ball.transform().localPosition = Vector3(10, 3, 0);
  Step(10);
  const Vector3 p = ball.transform().Position();
  EXPECT_NEAR(p.x, 10, 1e-4f);
  // Ten steps drop it by 9.81 / 3600 * 55 = 0.15 m, to about 2.85, which shows that it falls again
  // from the new height.
  EXPECT_LT(p.y, 3);
  EXPECT_GT(p.y, 2);
}

// A body is made of its object's colliders and those of children without their own body, with
// every scale of the hierarchy applied.
TEST_F(PhysicsRigidbodyTest, BodyShapeComesFromScaledAndChildColliders) {
  Floor();
  auto scaled = Object("scaled", Vector3(0, 4, 0));
  // The unit box becomes 2 m tall, so it comes to rest with its centre at y = 1.
  scaled->transform().localScale = Vector3(2);
  scaled->AddComponent<BoxCollider>();
  auto& scaled_rb = scaled->AddComponent<Rigidbody>();

  auto root = Object("root", Vector3(5, 4, 0));
  // The root has a body but no collider of its own; the child's box, added after the body, has to
  // become its shape.
  auto& root_rb = root->AddComponent<Rigidbody>();
  auto model = Object("model", Vector3(0));
  model->transform().SetParent(&root->transform(), false);
  model->transform().localPosition = Vector3(0, 1, 0);
  auto& model_box = model->AddComponent<BoxCollider>();

  Step(180);
  EXPECT_NEAR(scaled->transform().Position().y, 1, 0.03f);
  EXPECT_NEAR(root->transform().Position().y, -0.5f, 0.03f);  // the child's box rests on the floor
  EXPECT_EQ(model_box.attachedRigidbody(), &root_rb);
  engine::RaycastHit hit;
  // The hit separates the two roles: the collider is the child's, the body is the root's.
  ASSERT_TRUE(scene().Raycast(Vector3(5, 10, 0), Vector3(0, -1, 0), hit));
  EXPECT_EQ(hit.collider.Get(), &model_box);
  EXPECT_EQ(hit.rigidbody.Get(), &root_rb);
  // The mass is independent of scale: doubling the size leaves it at 1.
  EXPECT_EQ(scaled_rb.mass(), 1);
}

struct SwitchCase {
  std::string label;
  // The second flag matters only when the first is set.
  bool starts_with_body, starts_kinematic;
  std::function<void(engine::GameObject&)> change;  // after a settling frame
  bool falls;
};

// A burning car gets a body of 1000 kg at run time; bodies switch kinematic on and off.
TEST_F(PhysicsRigidbodyTest, BodiesAddedOrSwitchedAtRunTime) {
  Floor();
  const std::vector<SwitchCase> cases = {
      {"body added to a static collider", false, false,
       [](engine::GameObject& o) { o.AddComponent<Rigidbody>().SetMass(1000); }, true},
      {"kinematic made dynamic", true, true,
       [](engine::GameObject& o) { o.GetComponent<Rigidbody>()->SetIsKinematic(false); }, true},
      {"dynamic made kinematic", true, false,
       [](engine::GameObject& o) { o.GetComponent<Rigidbody>()->SetIsKinematic(true); }, false},
      {"body disabled", true, false,
       [](engine::GameObject& o) { o.GetComponent<Rigidbody>()->SetEnabled(false); }, false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].label);
    auto& box = Box("car", Vector3(5.0f * static_cast<float>(i), 3, 0), Vector3(1));
    if (cases[i].starts_with_body)
      box.gameObject().AddComponent<Rigidbody>().SetIsKinematic(cases[i].starts_kinematic);
    Step();
    cases[i].change(box.gameObject());
    // Read after the change, so the small drop of a dynamic box during the settling frame does not
    // count.
    const float y = box.transform().Position().y;
    // A free fall of 30 steps covers 1.27 m, more than the 1 m asked for, and a box starting at y
    // = 3 is still clear of the floor.
    Step(30);
    if (cases[i].falls)
      EXPECT_LT(box.transform().Position().y, y - 1);
    else
      EXPECT_EQ(box.transform().Position().y, y);
  }
}

TEST_F(PhysicsRigidbodyTest, ResizedBodyPartCollidesAtItsNewSize) {
  auto& platform = Box("platform", Vector3(0, 0.5f, 0), Vector3(1));
  platform.gameObject().AddComponent<Rigidbody>().SetIsKinematic(true);
  Step();
  // Changed after a frame has run, so an already built body has to take the new size. With the old
  // one the top would be at y = 1 and the ball would rest at 1.5.
  platform.size = Vector3(3);  // top now at y = 2
  auto& ball = Ball("ball", Vector3(0, 5, 0));
  Step(120);
  EXPECT_NEAR(ball.transform().Position().y, 2.5f, 0.02f);
}

// A part moved from one body to another in the same frame as another part joins the first.
TEST_F(PhysicsRigidbodyTest, PartsMoveBetweenBodies) {
  auto a = Object("a", Vector3(0, 0, 0));
  auto& a_rb = a->AddComponent<Rigidbody>();
  a_rb.SetIsKinematic(true);
  auto b = Object("b", Vector3(5, 0, 0));
  auto& b_rb = b->AddComponent<Rigidbody>();
  b_rb.SetIsKinematic(true);
  auto part = Object("part", Vector3(0));
  part->transform().SetParent(&a->transform(), false);
  auto& part_box = part->AddComponent<BoxCollider>();
  EXPECT_EQ(part_box.attachedRigidbody(), &a_rb);  // known before any frame
  Step();
  // Body a loses one part and gains another before the next frame. It has one part before and
  // after, so a count of parts would not reveal the change.
  part->transform().SetParent(&b->transform(), false);
  auto joiner = Object("joiner", Vector3(0));
  joiner->transform().SetParent(&a->transform(), false);
  joiner->transform().localPosition = Vector3(0, 0, 2);
  auto& joiner_box = joiner->AddComponent<BoxCollider>();
  Step();
  EXPECT_EQ(part_box.attachedRigidbody(), &b_rb);
  EXPECT_EQ(joiner_box.attachedRigidbody(), &a_rb);
  // Casts down from y = 5 onto a unit box whose top is at 0.5, hence 4.5. It returns null both for
  // a miss and for a collider without a body.
  auto body_hit_at = [&](float x, float z) -> Rigidbody* {
    engine::RaycastHit hit;
    if (!scene().Raycast(Vector3(x, 5, z), Vector3(0, -1, 0), hit)) return nullptr;
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    return hit.rigidbody.Get();
  };
  EXPECT_EQ(body_hit_at(5, 0), &b_rb);
  EXPECT_EQ(body_hit_at(0, 2), &a_rb);
  // Nothing may remain where the part stood before it moved to the other body.
  EXPECT_EQ(body_hit_at(0, 0), nullptr);
}

// A NaN from game code must not reach Bullet, whose trees do not survive it.
TEST_F(PhysicsRigidbodyTest, NonFiniteInputIsDroppedAndLogged) {
  Floor();
  const float nan = std::nanf("");
  auto& ball = Ball("ball", Vector3(0, 0.5f, 0));
  auto& cc = Object("walker", Vector3(5, 0.02f, 0))->AddComponent<engine::CharacterController>();
  cc.center = Vector3(0, 1, 0);
  auto& stray = Box("stray", Vector3(-5, 0.5f, 0), Vector3(1));
  Step(30);
  // Taken after settling, so that any later shift must come from the bad input.
  const Vector3 ball_at = ball.transform().Position();
  ball.AddForce(Vector3(nan, 0, 0), ForceMode::Impulse);
  ball.AddForce(Vector3(0, engine::kInfinity, 0));
  ball.SetVelocity(Vector3(nan));
  ball.AddExplosionForce(100, Vector3(nan), 5);
  // Dropped like the others, which leaves the mass at its earlier value of 1.
  ball.SetMass(nan);
  cc.Move(Vector3(nan, 0, 0));
  engine::RaycastHit hit;
  EXPECT_FALSE(scene().Raycast(Vector3(nan), Vector3(0, -1, 0), hit));
  EXPECT_TRUE(scene().OverlapSphere(Vector3(0, nan, 0), 1).empty());
  // The transform itself keeps the NaN for the 30 frames that follow, so the bad value meets the
  // sync again and again.
  stray.transform().localPosition = Vector3(nan);
  Step(30);
  EXPECT_NEAR(glm::distance(ball.transform().Position(), ball_at), 0, 0.01f);
  EXPECT_EQ(ball.mass(), 1);
  EXPECT_NEAR(cc.transform().Position().x, 5, 1e-4f);
  // The world still works: the stray box keeps its last good place.
  ASSERT_TRUE(scene().Raycast(Vector3(-5, 5, 0), Vector3(0, -1, 0), hit));
  EXPECT_EQ(hit.gameObject()->name(), "stray");
  // The messages are matched as text, so rewording one of them in the physics code means changing
  // it here too.
  EXPECT_TRUE(Logged("physics: non-finite force ignored"));
  EXPECT_TRUE(Logged("physics: non-finite ray ignored"));
  EXPECT_TRUE(Logged("physics: non-finite character motion ignored"));
  EXPECT_TRUE(Logged("physics: non-finite transform of collider on \"stray\" ignored"));
  EXPECT_EQ(app().GetLog().Count("transform of collider on \"stray\""), 1u);  // once, not per step
}

TEST_F(PhysicsRigidbodyTest, BodyWithoutCollidersFallsThroughEverything) {
  Floor();
  auto& rb = Object("tyre", Vector3(0, 1, 0))->AddComponent<Rigidbody>();
  Step(60);
  // One second of free fall from y = 1 ends near -4; a body stopped by the floor would stay above
  // zero.
  EXPECT_LT(rb.transform().Position().y, -2);
}

TEST_F(PhysicsRigidbodyTest, DisabledBodyLeavesItsCollidersStaticAndKeepsItsVelocity) {
  scene().SetGravity(Vector3(0));
  auto& ball = Ball("ball", Vector3(0));
  ball.SetVelocity(Vector3(1, 0, 0));
  Step(60);
  // One second at 1 m/s has carried the ball 1 m; this place is the reference for the two phases
  // that follow.
  const float x = ball.transform().Position().x;
  EXPECT_NEAR(x, 1, 1e-3f);
  ball.SetEnabled(false);
  Step(60);
  // Exact equality: with its body disabled the ball must not move at all.
  EXPECT_EQ(ball.transform().Position().x, x);
  engine::RaycastHit hit;
  ASSERT_TRUE(scene().Raycast(Vector3(x, 5, 0), Vector3(0, -1, 0), hit));  // still a collider
  EXPECT_FALSE(hit.rigidbody);
  ball.SetEnabled(true);
  Step(60);
  // No velocity is set again, so the further metre comes from the 1 m/s kept while the body was
  // disabled.
  EXPECT_NEAR(ball.transform().Position().x, x + 1, 1e-3f);
}

}  // namespace
