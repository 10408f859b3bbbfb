/*
 * Checks ray and sphere-overlap queries against boxes, spheres and capsules: which collider
 * answers, at what distance, with what normal, and under which layer and trigger filters. Newly
 * placed objects are mostly queried with no frame in between, while later edits to a collider's
 * size or to a transform are followed by Step or SyncTransforms before the next query. Loops that
 * build a scene per case destroy it and step once at the end, so that a leftover collider cannot
 * answer the next case's ray.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "physics_fixture.h"
#include "platform/engine/world.h"

namespace {

using engine::BoxCollider;
using engine::CapsuleCollider;
using engine::LayerMask;
using engine::RaycastHit;
using engine::Vector3;

constexpr float kEps = 1e-4f;

class PhysicsRaycastTest : public physics_test::PhysicsFixture {};

// A failure is reported at a line inside this helper, so callers that loop over cases need a
// SCOPED_TRACE to show which case failed.
void ExpectNear(const Vector3& actual, const Vector3& expected, float eps = kEps) {
  EXPECT_NEAR(actual.x, expected.x, eps);
  EXPECT_NEAR(actual.y, expected.y, eps);
  EXPECT_NEAR(actual.z, expected.z, eps);
}

TEST_F(PhysicsRaycastTest, NearestHitWinsAndAllHitsComeNearestFirst) {
  // Created farthest first, so hits returned in creation order would read sphere, box, capsule and
  // fail the order check below.
  Sphere("sphere", Vector3(0, 0, 10), 1);
  Box("box", Vector3(0, 0, 5), Vector3(1));
  auto& capsule = Object("capsule", Vector3(0, 0, 3))->AddComponent<CapsuleCollider>();
  capsule.radius = 0.5f;

  RaycastHit hit;
  ASSERT_TRUE(scene().Raycast(Vector3(0), Vector3(0, 0, 2), hit));  // direction need not be unit
  EXPECT_EQ(hit.gameObject()->name(), "capsule");
  EXPECT_EQ(hit.collider.Get(), &capsule);
  // The capsule's surface is at 3 - 0.5 = 2.5. Distance is in world units: measured in multiples
  // of the direction, whose length is 2, it would be 1.25.
  EXPECT_NEAR(hit.distance, 2.5f, kEps);
  ExpectNear(hit.point, Vector3(0, 0, 2.5f));
  ExpectNear(hit.normal, Vector3(0, 0, -1));
  // The capsule's object has no Rigidbody, so the hit names a collider but no body.
  EXPECT_FALSE(hit.rigidbody);

  std::vector<std::string> names;
  std::vector<float> distances;
  for (const RaycastHit& h : scene().RaycastAll(Vector3(0), Vector3(0, 0, 1))) {
    names.push_back(h.gameObject()->name());
    distances.push_back(h.distance);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"capsule", "box", "sphere"}));
  // An ASSERT, because the lines below index the vector and would read past its end if hits were
  // missing.
  ASSERT_EQ(distances.size(), 3u);
  EXPECT_NEAR(distances[1], 4.5f, kEps);
  EXPECT_NEAR(distances[2], 9.0f, kEps);
}

// Each row fires one ray with a unit direction; name is both the object aimed at and the one the
// hit must report.
struct ShapeCase {
  std::string name;
  Vector3 origin, direction;
  float distance;
  Vector3 normal;
};

// One object of each kind, rotated and sized so that a wrong axis or extent shows.
TEST_F(PhysicsRaycastTest, HitsEachShapeOnItsSurface) {
  auto long_box = Object("long_box", Vector3(20, 0, 0));
  // The turned box spans z -3 to 3 and x 19.5 to 20.5, which gives 7 along Z and 9.5 along X. If
  // the rotation were ignored, those two distances would swap.
  long_box->transform().localRotation = engine::Euler(0, 90, 0);  // its X length lies along Z
  long_box->AddComponent<BoxCollider>().size = Vector3(6, 1, 1);
  Sphere("ball", Vector3(-20, 0, 0), 2);
  auto& lying = Object("lying_capsule", Vector3(0, 0, -20))->AddComponent<CapsuleCollider>();
  lying.radius = 1;
  // The height includes both caps: the tip is at x = 3, so a ray from x = 10 travels 7. If 6 were
  // the straight part alone, the tip would be at 4 and the distance 6.
  lying.height = 6;
  lying.direction = 0;  // along X: caps at x = +-3

  // The second ray runs at y = 0.5, level with the box's top face, and must still count as hitting
  // the end face.
  const std::vector<ShapeCase> cases = {
      {"long_box", Vector3(20, 0, -10), Vector3(0, 0, 1), 7, Vector3(0, 0, -1)},
      {"long_box", Vector3(20, 0.5f, -10), Vector3(0, 0, 1), 7,
       Vector3(0, 0, -1)},  // along its top
      {"long_box", Vector3(10, 0, 0), Vector3(1, 0, 0), 9.5f, Vector3(-1, 0, 0)},
      {"ball", Vector3(-20, 10, 0), Vector3(0, -1, 0), 8, Vector3(0, 1, 0)},
      {"lying_capsule", Vector3(10, 0, -20), Vector3(-1, 0, 0), 7, Vector3(1, 0, 0)},
      {"lying_capsule", Vector3(1.5f, 10, -20), Vector3(0, -1, 0), 9, Vector3(0, 1, 0)},
  };
  for (const ShapeCase& c : cases) {
    // Several rows share a name, so the origin is added to tell them apart in a failure.
    SCOPED_TRACE(c.name + " from " + std::to_string(c.origin.x) + "," + std::to_string(c.origin.y) +
                 "," + std::to_string(c.origin.z));
    RaycastHit hit;
    ASSERT_TRUE(scene().Raycast(c.origin, c.direction, hit));
    EXPECT_EQ(hit.gameObject()->name(), c.name);
    EXPECT_NEAR(hit.distance, c.distance, kEps);
    ExpectNear(hit.normal, c.normal);
  }
}

struct MaskCase {
  std::string label;
  int mask;
  std::string expected;  // empty: no hit
};

// Props lie on layer 22, map objects on layer 0 (the shot-hit routine tells them apart).
TEST_F(PhysicsRaycastTest, LayerMaskSelectsLayers) {
  // The boxes stand in one line along +Z, so the nearest one whose layer is in the mask decides
  // the result. With layers 0 and 22 both set, the prop at z = 3 hides the map at z = 6.
  Box("ignored", Vector3(0, 0, 1), Vector3(1), 2);
  Box("prop", Vector3(0, 0, 3), Vector3(1), 22);
  Box("map", Vector3(0, 0, 6), Vector3(1), 0);
  Box("high", Vector3(0, 0, 9), Vector3(1), 31);

  // The inverted mask leaves out layer 2 as well as 22, since otherwise the box at z = 1 would be
  // hit before the map. Layer 31 needs the top bit of a 32-bit int, so it also checks that a mask
  // with the sign bit set still selects.
  const std::vector<MaskCase> cases = {
      {"22", LayerMask::GetMask({22}), "prop"},
      {"0", LayerMask::GetMask({0}), "map"},
      {"22 and 0", LayerMask::GetMask({0, 22}), "prop"},
      {"all but 22", ~LayerMask::GetMask({22, 2}), "map"},
      {"31", LayerMask::GetMask({31}), "high"},
      {"none", 0, ""},
      {"everything", LayerMask::kAllLayers, "ignored"},
      {"default skips layer 2", LayerMask::kDefaultRaycastLayers, "prop"},
  };
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(c.label);
    RaycastHit hit;
    const bool got = scene().Raycast(Vector3(0), Vector3(0, 0, 1), 100.0f, c.mask, hit);
    EXPECT_EQ(got, !c.expected.empty());
    // A miss has no object to name, so the hit is read only after a successful cast.
    if (got) {
      EXPECT_EQ(hit.gameObject()->name(), c.expected);
    }
  }
  // The shorthand on the current App uses the default mask.
  RaycastHit hit;
  ASSERT_TRUE(engine::Physics::Raycast(Vector3(0), Vector3(0, 0, 1), hit));
  EXPECT_EQ(hit.gameObject()->name(), "prop");
}

TEST_F(PhysicsRaycastTest, TriggersAreSkippedUnlessAsked) {
  Box("zone", Vector3(0, 0, 2), Vector3(1)).isTrigger = true;
  Box("wall", Vector3(0, 0, 5), Vector3(1));
  RaycastHit hit;
  // The mask admits all layers, so the trigger flag alone decides between the zone, whose face is
  // at 1.5, and the wall behind it at 4.5.
  ASSERT_TRUE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), 100.0f, LayerMask::kAllLayers, hit));
  EXPECT_EQ(hit.gameObject()->name(), "wall");
  ASSERT_TRUE(
      scene().Raycast(Vector3(0), Vector3(0, 0, 1), 100.0f, LayerMask::kAllLayers, hit, true));
  EXPECT_EQ(hit.gameObject()->name(), "zone");
  // RaycastAll follows the same rule: by default it returns the wall alone, and with the flag set
  // it returns both.
  EXPECT_EQ(scene().RaycastAll(Vector3(0), Vector3(0, 0, 1)).size(), 1u);
  EXPECT_EQ(
      scene()
          .RaycastAll(Vector3(0), Vector3(0, 0, 1), engine::kInfinity, LayerMask::kAllLayers, true)
          .size(),
      2u);
}

// A hunter's shot starts inside the hunter's own capsule and must pass out of it.
TEST_F(PhysicsRaycastTest, RayFromInsideAColliderSkipsThatCollider) {
  auto& body = Object("shooter", Vector3(0))->AddComponent<CapsuleCollider>();
  body.radius = 0.5f;
  Box("target", Vector3(0, 0, 4), Vector3(1));
  RaycastHit hit;
  // The origin is within the 0.5 m radius of the shooter's capsule. No mask excludes the shooter,
  // so the skip depends only on where the ray starts; the target's face is at 4 - 0.5 = 3.5.
  ASSERT_TRUE(scene().Raycast(Vector3(0, 0.25f, 0), Vector3(0, 0, 1), hit));
  EXPECT_EQ(hit.gameObject()->name(), "target");
  EXPECT_NEAR(hit.distance, 3.5f, kEps);
}

TEST_F(PhysicsRaycastTest, MaxDistanceAndDegenerateRays) {
  Box("box", Vector3(0, 0, 5), Vector3(1));
  RaycastHit hit;
  // The face is at 4.5, so a limit of 4.4 stops just short and 4.6 just reaches it. A direction of
  // zero length is a miss, and so is a ray pointing away from the box.
  EXPECT_FALSE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit, 4.4f));
  EXPECT_TRUE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit, 4.6f));
  EXPECT_FALSE(scene().Raycast(Vector3(0), Vector3(0), hit));
  EXPECT_FALSE(scene().Raycast(Vector3(0), Vector3(0, 0, -1), hit));
}

struct HierarchyCase {
  std::string label;
  Vector3 parent_position;
  engine::Quaternion parent_rotation;
  Vector3 parent_scale;
  Vector3 child_position;
  float expected_distance;  // along +Z from the origin
};

TEST_F(PhysicsRaycastTest, CollidersFollowParentedScaledTransforms) {
  // In the turned row the child's offset is scaled before it is rotated: 0.5 * 4 = 2 towards -Z
  // puts the centre at z = 8, and half the depth of 4 brings the front face to 6.
  const std::vector<HierarchyCase> cases = {
      // Child at world z = 8 with its unit box doubled: front face at 7.
      {"scaled parent", Vector3(0, 0, 10), engine::IdentityRotation(), Vector3(2),
       Vector3(0, 0, -1), 7},
      // Depth scaled by 4: the box spans 8..12.
      {"stretched parent", Vector3(0, 0, 10), engine::IdentityRotation(), Vector3(1, 1, 4),
       Vector3(0), 8},
      // Turned 90 degrees about Y: local +X points to world -Z, and local X scale 4 is depth.
      {"turned parent", Vector3(0, 0, 10), engine::Euler(0, 90, 0), Vector3(4, 1, 1),
       Vector3(0.5f, 0, 0), 6},
  };
  for (const HierarchyCase& c : cases) {
    SCOPED_TRACE(c.label);
    auto parent = Object("parent", c.parent_position);
    parent->transform().localRotation = c.parent_rotation;
    parent->transform().localScale = c.parent_scale;
    auto child = Object("child", Vector3(0));
    child->transform().SetParent(&parent->transform(), false);
    // Set after parenting, so that the value is read in the parent's frame.
    child->transform().localPosition = c.child_position;
    child->AddComponent<BoxCollider>();
    RaycastHit hit;
    ASSERT_TRUE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit));
    EXPECT_EQ(hit.gameObject(), child.Get());
    EXPECT_NEAR(hit.distance, c.expected_distance, kEps);
    // Moving the parent moves the collider at the next sync: an explicit one, or a frame's.
    parent->transform().localPosition += Vector3(50, 0, 0);
    scene().SyncTransforms();
    EXPECT_FALSE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit));
    parent->transform().localPosition -= Vector3(50, 0, 0);
    // Here the frame does the sync, with no explicit call, and the collider is back in the ray's
    // path.
    Step();
    EXPECT_TRUE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit));
    engine::Destroy(parent);
    Step();
  }
}

// Collider fields are read at sync points: resizing, turning into a trigger, on a static
// collider and on a body's part alike.
TEST_F(PhysicsRaycastTest, FieldChangesApplyAtTheNextSync) {
  auto& wall = Box("wall", Vector3(0, 0, 5), Vector3(1));
  // The wall is a static collider and the part belongs to a kinematic body, so each change below
  // is checked for both kinds. They stand 10 m apart so that a ray at one cannot meet the other.
  auto& part = Box("part", Vector3(10, 0, 5), Vector3(1));
  part.gameObject().AddComponent<engine::Rigidbody>().SetIsKinematic(true);
  // Returns -1 for a miss, which no real hit distance can equal.
  auto distance = [&](float x, bool triggers = false) {
    RaycastHit hit;
    return scene().Raycast(Vector3(x, 0, 0), Vector3(0, 0, 1), 100.0f, LayerMask::kAllLayers, hit,
                           triggers)
               ? hit.distance
               : -1.0f;
  };
  EXPECT_NEAR(distance(0), 4.5f, kEps);
  EXPECT_NEAR(distance(10), 4.5f, kEps);
  wall.size = Vector3(3);
  part.size = Vector3(3);
  Step();
  // A 3 m box centred at z = 5 has its front face at 5 - 1.5 = 3.5.
  EXPECT_NEAR(distance(0), 3.5f, kEps);
  EXPECT_NEAR(distance(10), 3.5f, kEps);
  wall.isTrigger = true;
  part.isTrigger = true;
  Step();
  EXPECT_EQ(distance(0), -1.0f);
  EXPECT_EQ(distance(10), -1.0f);
  EXPECT_NEAR(distance(0, true), 3.5f, kEps);
  EXPECT_NEAR(distance(10, true), 3.5f, kEps);
  part.isTrigger = false;
  Step();
  EXPECT_NEAR(distance(10), 3.5f, kEps);
}

enum class Removal { DisableCollider, DeactivateObject, DeactivateParent };

TEST_F(PhysicsRaycastTest, CollidersLeaveTheWorldWhileDisabledOrInactive) {
  for (Removal how :
       {Removal::DisableCollider, Removal::DeactivateObject, Removal::DeactivateParent}) {
    SCOPED_TRACE(static_cast<int>(how));
    auto parent = Object("parent", Vector3(0));
    auto& box = Box("box", Vector3(0, 0, 5), Vector3(1));
    box.transform().SetParent(&parent->transform());
    // Switches the box off or on in the way under test; the queries below are the same for all
    // three.
    auto set = [&](bool on) {
      if (how == Removal::DisableCollider) box.SetEnabled(on);
      if (how == Removal::DeactivateObject) box.gameObject().SetActive(on);
      if (how == Removal::DeactivateParent) parent->SetActive(on);
    };
    RaycastHit hit;
    EXPECT_TRUE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit));
    set(false);
    // No frame runs between the switch and these queries, so leaving the world and coming back
    // must both take effect at once.
    EXPECT_FALSE(box.InWorld());
    EXPECT_FALSE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit));
    EXPECT_TRUE(scene().OverlapSphere(Vector3(0, 0, 5), 1).empty());
    set(true);
    EXPECT_TRUE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit));
    engine::Destroy(parent);
    Step();
    // Only the parent was destroyed, so this miss shows that its child went with it.
    EXPECT_FALSE(scene().Raycast(Vector3(0), Vector3(0, 0, 1), hit));
  }
}

TEST_F(PhysicsRaycastTest, OverlapSphereFindsTouchingCollidersInWorldOrder) {
  Box("near_box", Vector3(2, 0, 0), Vector3(1));  // nearest point 1.5 away
  Sphere("far_ball", Vector3(-4, 0, 0), 1);       // nearest point 3 away
  Box("zone", Vector3(0, 1, 0), Vector3(1)).isTrigger = true;
  Box("prop", Vector3(0, -2, 0), Vector3(1), 22);  // nearest point 1.5 away
  // Names are kept in the order the query returns them, so the comparisons check order as well as
  // content.
  auto names = [&](float radius, int mask, bool triggers) {
    std::vector<std::string> out;
    for (engine::Collider* c : scene().OverlapSphere(Vector3(0), radius, mask, triggers))
      out.push_back(c->gameObject().name());
    return out;
  };
  EXPECT_EQ(names(1.4f, LayerMask::kAllLayers, false), std::vector<std::string>{});
  EXPECT_EQ(names(1.6f, LayerMask::kAllLayers, false),
            (std::vector<std::string>{"near_box", "prop"}));
  // The zone is the closest of the four, 0.5 away, yet comes third: the order is that of creation,
  // not distance.
  EXPECT_EQ(names(3.1f, LayerMask::kAllLayers, true),
            (std::vector<std::string>{"near_box", "far_ball", "zone", "prop"}));
  EXPECT_EQ(names(3.1f, LayerMask::GetMask({22}), false), (std::vector<std::string>{"prop"}));
}

// Two devices in one process: each App has its own world.
TEST(PhysicsRaycastTwoApps, EachAppHasItsOwnWorld) {
  engine::App a, b;
  {
    engine::App::Scope scope(a);
    // The wall is moved after its collider is added. Were the collider still at the origin, the
    // ray would start inside it and skip it, so a hit also shows that the move was picked up.
    a.Objects().Create("wall")->AddComponent<BoxCollider>().transform().localPosition =
        Vector3(0, 0, 5);
  }
  RaycastHit hit;
  EXPECT_TRUE(engine::PhysicsScene::Of(a).Raycast(Vector3(0), Vector3(0, 0, 1), hit));
  EXPECT_FALSE(engine::PhysicsScene::Of(b).Raycast(Vector3(0), Vector3(0, 0, 1), hit));
  EXPECT_NE(&engine::PhysicsScene::Of(a), &engine::PhysicsScene::Of(b));
}

}  // namespace
