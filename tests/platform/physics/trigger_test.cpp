#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "physics_fixture.h"
#include "platform/engine/world.h"

namespace {

using engine::BoxCollider;
using engine::CharacterController;
using engine::Collider;
using engine::Rigidbody;
using engine::Vector3;
using Journal = std::vector<std::string>;

// Writes "<object>+<other>" on enter and "<object>-<other>" on exit.
struct Recorder : engine::Component {
  explicit Recorder(Journal& journal) : journal(journal) {}
  void OnTriggerEnter(Collider& other) override {
    journal.push_back(gameObject().name() + "+" + other.gameObject().name());
  }
  void OnTriggerExit(Collider& other) override {
    journal.push_back(gameObject().name() + "-" + other.gameObject().name());
  }
  Journal& journal;
};

struct JournalHolder {
  Journal journal;
};

class PhysicsTriggerTest : public JournalHolder, public physics_test::PhysicsFixture {
 protected:
  // A 2 m trigger cube centred at `position`.
  BoxCollider& Zone(const std::string& name, const Vector3& position) {
    auto& zone = Box(name, position, Vector3(2));
    zone.isTrigger = true;
    zone.gameObject().AddComponent<Recorder>(journal);
    return zone;
  }
  // A 2 m tall character standing with its feet at `feet`.
  CharacterController& Walker(const std::string& name, const Vector3& feet) {
    auto o = Object(name, feet);
    auto& cc = o->AddComponent<CharacterController>();
    cc.center = Vector3(0, 1, 0);
    o->AddComponent<Recorder>(journal);
    return cc;
  }
};

TEST_F(PhysicsTriggerTest, MovingCharacterEntersOnceAndExitsAcrossFrames) {
  Zone("zone", Vector3(5.05f, 1, 0));  // spans x 4.05..6.05
  auto& walker = Walker("player", Vector3(0, 0, 0));
  std::vector<int> enter_frames, exit_frames;
  for (int frame = 0; frame < 120; ++frame) {
    walker.Move(Vector3(0.1f, 0, 0));  // what a walker's Update does
    const size_t before = journal.size();
    Step();
    if (journal.size() > before)
      (journal.back().find('+') != std::string::npos ? enter_frames : exit_frames).push_back(frame);
  }
  // The trigger's object hears first; each side is handed the other's collider.
  EXPECT_EQ(journal, (Journal{"zone+player", "player+zone", "zone-player", "player-zone"}));
  // Its 0.5 m radius reaches the zone once its centre passes 3.55 (the 36th move, to 3.6) and
  // clears it past 6.55 (the 66th move, to 6.6).
  ASSERT_EQ(enter_frames.size(), 1u);
  ASSERT_EQ(exit_frames.size(), 1u);
  EXPECT_EQ(enter_frames[0], 35);
  EXPECT_EQ(exit_frames[0], 65);
}

struct LeaveCase {
  std::string label;
  std::function<void(CharacterController& walker, BoxCollider& zone)> leave;
  Journal expected;
};

// Zone logic that counts props inside must see every prop go, however it goes.
TEST_F(PhysicsTriggerTest, LeavingTheWorldEndsOverlapsAtOnce) {
  const std::vector<LeaveCase> cases = {
      {"walker collider disabled",
       [](CharacterController& w, BoxCollider&) { w.SetEnabled(false); },
       {"zone-player", "player-zone"}},
      {"walker deactivated",
       [](CharacterController& w, BoxCollider&) { w.gameObject().SetActive(false); },
       {"zone-player"}},
      {"walker destroyed",
       [](CharacterController& w, BoxCollider&) { engine::Destroy(&w.gameObject()); },
       {"zone-player"}},
      {"zone deactivated",
       [](CharacterController&, BoxCollider& z) { z.gameObject().SetActive(false); },
       {"player-zone"}},
      {"zone destroyed",
       [](CharacterController&, BoxCollider& z) { engine::Destroy(&z.gameObject()); },
       {"player-zone"}},
  };
  for (const LeaveCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto& zone = Zone("zone", Vector3(0, 1, 0));
    auto& walker = Walker("player", Vector3(0, 0, 0));
    engine::Ref<engine::GameObject> zone_object(&zone.gameObject());
    engine::Ref<engine::GameObject> walker_object(&walker.gameObject());
    Step();
    ASSERT_EQ(journal, (Journal{"zone+player", "player+zone"}));
    journal.clear();
    c.leave(walker, zone);
    Step();  // destruction happens at the end of this frame
    EXPECT_EQ(journal, c.expected);
    journal.clear();
    Step(3);
    EXPECT_TRUE(journal.empty());
    engine::Destroy(zone_object);
    engine::Destroy(walker_object);
    Step();
    journal.clear();
  }
}

TEST_F(PhysicsTriggerTest, ReenabledColliderEntersAgain) {
  Zone("zone", Vector3(0, 1, 0));
  auto& walker = Walker("player", Vector3(0, 0, 0));
  Step();
  walker.gameObject().SetActive(false);
  walker.gameObject().SetActive(true);
  journal.clear();
  Step();
  EXPECT_EQ(journal, (Journal{"zone+player", "player+zone"}));
}

enum class Kind { Static, StaticTrigger, KinematicBody, DynamicBody, DynamicTrigger, Character };

struct PairCase {
  Kind a, b;
  bool reports;
};

// The rule: one side a trigger, and at least one side moving through the facade.
TEST_F(PhysicsTriggerTest, WhichPairsReport) {
  scene().SetGravity(Vector3(0));
  const std::vector<PairCase> cases = {
      {Kind::StaticTrigger, Kind::Static, false},
      {Kind::StaticTrigger, Kind::StaticTrigger, false},
      {Kind::StaticTrigger, Kind::KinematicBody, true},
      {Kind::StaticTrigger, Kind::DynamicBody, true},
      {Kind::StaticTrigger, Kind::Character, true},
      {Kind::StaticTrigger, Kind::DynamicTrigger, true},
      {Kind::DynamicTrigger, Kind::Static, true},
      {Kind::DynamicBody, Kind::Static, false},
      {Kind::Character, Kind::DynamicBody, false},
  };
  auto make = [&](Kind kind, const std::string& name, const Vector3& at) {
    auto o = Object(name, at);
    o->AddComponent<Recorder>(journal);
    if (kind == Kind::Character) {
      o->AddComponent<CharacterController>();
      return o;
    }
    o->AddComponent<BoxCollider>().isTrigger =
        kind == Kind::StaticTrigger || kind == Kind::DynamicTrigger;
    if (kind == Kind::KinematicBody) o->AddComponent<Rigidbody>().SetIsKinematic(true);
    if (kind == Kind::DynamicBody || kind == Kind::DynamicTrigger) o->AddComponent<Rigidbody>();
    return o;
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    auto a = make(cases[i].a, "a", Vector3(0.3f, 0, 0));
    auto b = make(cases[i].b, "b", Vector3(-0.3f, 0, 0));
    Step();
    EXPECT_EQ(!journal.empty(), cases[i].reports) << ::testing::PrintToString(journal);
    engine::Destroy(a);
    engine::Destroy(b);
    Step();
    journal.clear();
  }
}

// The touch test at its edges: parked deep inside (no way out is ever asked for), a box a hair
// clear of the zone's face, one resting on it, one sunk into it.
TEST_F(PhysicsTriggerTest, TouchingAtItsEdgesAndDeepInside) {
  scene().SetGravity(Vector3(0));
  Zone("zone", Vector3(0, 1, 0));                         // spans y 0..2 and x, z -1..1
  auto& parked = Walker("parked", Vector3(0, 0.05f, 0));  // its whole segment inside
  auto crate = [&](const std::string& name, float y) {
    auto o = Object(name, Vector3(0, y, 0));
    o->AddComponent<BoxCollider>();  // 1 m cube
    o->AddComponent<Rigidbody>().SetIsKinematic(true);
    o->AddComponent<Recorder>(journal);
  };
  crate("clear", 2.502f);  // 2 mm above the top face
  crate("resting", 2.5f);  // on it
  crate("sunk", 2.2f);     // 30 cm in
  for (int i = 0; i < 5; ++i) Step();
  std::sort(journal.begin(), journal.end());
  EXPECT_EQ(journal, (Journal{"parked+zone", "resting+zone", "sunk+zone", "zone+parked",
                              "zone+resting", "zone+sunk"}));
  journal.clear();
  parked.Move(Vector3(3, 0, 0));
  Step();
  EXPECT_EQ(journal, (Journal{"zone-parked", "parked-zone"}));
}

// A body's colliders may sit on children; its calls reach the body's object as well.
TEST_F(PhysicsTriggerTest, CallsReachTheColliderObjectAndItsBodyObject) {
  Zone("zone", Vector3(0, 0, 0));
  scene().SetGravity(Vector3(0));
  auto prop = Object("prop", Vector3(0, 0, 0));
  prop->AddComponent<Rigidbody>();
  prop->AddComponent<Recorder>(journal);
  auto model = Object("model", Vector3(0));
  model->transform().SetParent(&prop->transform(), false);
  model->AddComponent<BoxCollider>();
  model->AddComponent<Recorder>(journal).SetEnabled(false);  // disabled components hear too
  Step();
  EXPECT_EQ(journal, (Journal{"zone+model", "model+zone", "prop+zone"}));
}

TEST_F(PhysicsTriggerTest, NothingReportsWhileTimeIsStopped) {
  Zone("zone", Vector3(0, 1, 0));
  app().SetTimeScale(0);
  Walker("player", Vector3(0, 0, 0));
  Step(10);
  EXPECT_TRUE(journal.empty());
  app().SetTimeScale(1);
  Step();
  EXPECT_EQ(journal, (Journal{"zone+player", "player+zone"}));
}

// Two zones entered in one step report in the order the zones entered the world.
TEST_F(PhysicsTriggerTest, SimultaneousEntersFollowWorldOrder) {
  Zone("zone_b", Vector3(0.5f, 1, 0));
  Zone("zone_a", Vector3(-0.5f, 1, 0));
  Walker("player", Vector3(0, 0, 0));
  Step();
  EXPECT_EQ(journal, (Journal{"zone_b+player", "player+zone_b", "zone_a+player", "player+zone_a"}));
}

}  // namespace

namespace {

// Hunts use-after-free and unbalanced calls when handlers change the world mid-dispatch:
// every call below removes, adds or deactivates colliders while pairs are being reported.
struct Meddler : engine::Component {
  Meddler(Journal& journal, std::function<void(Collider&)> on_enter)
      : journal(journal), on_enter(std::move(on_enter)) {}
  void OnTriggerEnter(Collider& other) override {
    journal.push_back(gameObject().name() + "+" + other.gameObject().name());
    if (on_enter) on_enter(other);
  }
  void OnTriggerExit(Collider& other) override {
    journal.push_back(gameObject().name() + "-" + other.gameObject().name());
  }
  Journal& journal;
  std::function<void(Collider&)> on_enter;
};

TEST_F(PhysicsTriggerTest, HandlersMayChangeTheWorldDuringCalls) {
  std::vector<engine::Ref<engine::GameObject>> spawned;
  // Zone a disables whatever enters it and spawns a fresh character inside itself.
  auto a = Object("a", Vector3(-3, 1, 0));
  a->AddComponent<BoxCollider>().isTrigger = true;
  a->AddComponent<Meddler>(journal, [&](Collider& other) {
    other.SetEnabled(false);
    auto fresh = Object("fresh", Vector3(-3, 0, 0));
    fresh->AddComponent<CharacterController>().center = Vector3(0, 1, 0);
    fresh->AddComponent<Recorder>(journal);
    spawned.push_back(fresh);
  });
  auto& runner = Walker("runner", Vector3(-3, 0, 0));
  // Zone b deactivates zone a; the player in it destroys itself when it hears of b.
  auto b = Object("b", Vector3(3, 1, 0));
  b->AddComponent<BoxCollider>().isTrigger = true;
  b->AddComponent<Meddler>(journal, [&](Collider&) { a->SetActive(false); });
  auto player = Object("player", Vector3(3, 0, 0));
  player->AddComponent<CharacterController>().center = Vector3(0, 1, 0);
  player->AddComponent<Meddler>(journal, [&](Collider&) { engine::Destroy(player); });
  Step(3);
  // The runner is disabled before it hears its enter, so it hears no exit either; the
  // player's exit is not told to the dying player.
  EXPECT_EQ(journal, (Journal{"a+runner", "a-runner", "b+player", "player+b", "b-player"}));
  EXPECT_FALSE(runner.InWorld());
  EXPECT_FALSE(player);
  ASSERT_EQ(spawned.size(), 1u);
  journal.clear();
  a->SetActive(true);
  Step();  // a is back: the fresh character inside it is disabled in turn, and one more spawned
  EXPECT_EQ(journal, (Journal{"a+fresh", "a-fresh"}));
  EXPECT_EQ(spawned.size(), 2u);
}

// A frame of several steps: what a handler moves in one step is seen by the next, not a frame
// later.
TEST_F(PhysicsTriggerTest, AMoveByAHandlerCountsFromTheNextStepOfTheFrame) {
  auto gate = Object("gate", Vector3(-3, 1, 0));
  gate->AddComponent<BoxCollider>().isTrigger = true;
  gate->AddComponent<Meddler>(journal, [](Collider& other) {
    other.transform().SetPosition(Vector3(3, 0, 0));  // onto the pad
  });
  Zone("pad", Vector3(3, 1, 0));
  Walker("runner", Vector3(-3, 0, 0));
  const uint64_t steps = scene().StepCount();
  Frame(3 * physics_test::kStep + 1e-6);
  EXPECT_EQ(scene().StepCount(), steps + 3);
  EXPECT_EQ(journal, (Journal{"gate+runner", "runner+gate", "gate-runner", "runner-gate",
                              "pad+runner", "runner+pad"}));
}

// A field's x set alone (fields are written whole).
template <class Field>
void SetX(Field& field, float x) {
  Vector3 v = field.value();
  v.x = x;
  field = v;
}

}  // namespace

// Static colliders are only re-read when something changed; every kind of change must still
// reach rays and triggers: the collider's own pose, an ancestor's, and its fields.
TEST_F(PhysicsTriggerTest, MovedStaticColliderIsSeenWhereItWentTo) {
  struct Case {
    const char* what;
    std::function<void(engine::Transform& parent, BoxCollider& box)> move;
    float near_face;  // x of the box's face towards the ray origin after the move
  };
  const Case cases[] = {
      {"own position", [](auto&, auto& b) { SetX(b.transform().localPosition, 5); }, 4.5f},
      {"parent position", [](auto& p, auto&) { SetX(p.localPosition, -5); }, 4.5f},
      {"parent rotation",
       [](auto& p, auto& b) {
         SetX(p.localPosition, 7.5f);
         SetX(b.transform().localPosition, 2.5f);  // still at x 10 before the turn
       },
       4.5f},
      {"own scale", [](auto&, auto& b) { SetX(b.transform().localScale, 11); }, 4.5f},
      {"parent scale", [](auto& p, auto&) { p.localScale = Vector3(0.5f, 1, 1); }, 4.75f},
      {"size", [](auto&, auto& b) { SetX(b.size, 11); }, 4.5f},
      {"center", [](auto&, auto& b) { SetX(b.center, -5); }, 4.5f},
  };
  scene().SetGravity(Vector3(0));
  float z = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    z += 10;
    auto parent = Object("parent", Vector3(0, 0, z));
    BoxCollider& box = Box("zone", Vector3(10, 1, 0), Vector3(1, 2, 2));  // spans x 9.5..10.5
    box.isTrigger = true;
    box.gameObject().AddComponent<Recorder>(journal);
    box.transform().SetParent(&parent->transform(), false);
    Walker("parked", Vector3(5, 0, z));
    const Vector3 origin(0, 1, z + 0.8f), along(1, 0, 0);  // passes beside the walker
    engine::RaycastHit hit;
    Step(3);
    ASSERT_TRUE(scene().Raycast(origin, along, 50, ~0, hit, true));
    EXPECT_NEAR(hit.distance, 9.5f, 1e-3f);
    Step(3);  // settled for a while
    journal.clear();

    c.move(parent->transform(), box);
    if (std::string(c.what) == "parent rotation") {
      Step(2);  // the shift above keeps it where it was
      EXPECT_TRUE(journal.empty());
      parent->transform().localRotation = glm::angleAxis(glm::pi<float>(), Vector3(0, 1, 0));
    }
    Step();
    ASSERT_TRUE(scene().Raycast(origin, along, 50, ~0, hit, true));
    EXPECT_NEAR(hit.distance, c.near_face, 1e-3f);
    EXPECT_EQ(journal, (Journal{"zone+parked", "parked+zone"}));
  }
}
