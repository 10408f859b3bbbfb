// The closed-form distances of the physics world's queries (character push-out, trigger
// overlaps) against Bullet's GJK and EPA on the same shapes, over poses that reach every piece
// of the closed forms: faces, rounded edges and corners, crossing and parallel segments, shallow
// overlaps, and pairs that must fall back to the general path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/physics/narrow_phase.h"
#include "shape_builders.h"

namespace {

using engine::Euler;
using engine::Vector3;
using engine::physics_internal::ShapeDesc;
using engine::physics_internal::VolumeDistance;
using engine::physics_internal::VolumeDistanceGjk;

using physics_test::Box;
using physics_test::Capsule;
using physics_test::Sphere;

TEST(PhysicsShapeDistance, ClosedFormsAgreeWithGjkAndEpa) {
  const ShapeDesc ground = Box(Vector3(0, -0.5f, 0), Vector3(60, 0.5f, 60));
  const ShapeDesc zone = Box(Vector3(0, 2, 16), Vector3(1, 2, 1));
  const ShapeDesc turned = Box(Vector3(1, 1, 1), Vector3(0.5f, 1, 2), Euler(20, 35, -10));
  const ShapeDesc player = Capsule(Vector3(0, 0.92f, 0), 0.4f, 0.5f);
  struct Case {
    std::string name;
    ShapeDesc a, b;
    float expected;  // the geometric answer where it is known; NaN where only GJK knows
  };
  const float kNone = std::nanf("");
  const Case cases[] = {
      {"capsule standing a skin above the ground", player, ground, 0.02f},
      {"capsule sunk 5 cm into the ground", Capsule(Vector3(0, 0.85f, 0), 0.4f, 0.5f), ground,
       -0.05f},
      {"ground against a capsule (order swapped)", ground, player, 0.02f},
      {"capsule beside the ground's side face", Capsule(Vector3(60.5f, -0.2f, 0), 0.4f, 0.5f),
       ground, 0.1f},
      {"capsule over the ground's rounded edge", Capsule(Vector3(60.3f, 0.95f, 3), 0.4f, 0.5f),
       ground, kNone},
      {"capsule off a zone's corner", Capsule(Vector3(1.5f, 5, 17.6f), 0.4f, 0.5f), zone, kNone},
      {"capsule half inside a zone's side", Capsule(Vector3(1.2f, 1, 16), 0.4f, 0.5f), zone, -0.2f},
      {"tilted capsule across a turned box",
       Capsule(Vector3(2, 2.5f, 0), 0.3f, 0.8f, Euler(0, 0, 60)), turned, kNone},
      {"capsule grazing a turned box", Capsule(Vector3(-0.6f, 1, 1), 0.25f, 0.4f), turned, kNone},
      {"parallel capsules apart", player, Capsule(Vector3(1, 0.92f, 0), 0.4f, 0.5f), 0.2f},
      {"parallel capsules overlapping", player, Capsule(Vector3(0.5f, 1.5f, 0.3f), 0.4f, 0.5f),
       kNone},
      {"crossed capsules", Capsule(Vector3(0, 1, 0), 0.3f, 1, Euler(90, 0, 0)),
       Capsule(Vector3(0, 1.8f, 0), 0.3f, 1, Euler(0, 0, 90)), 0.2f},
      {"capsule end on capsule side", Capsule(Vector3(0, 3, 0), 0.3f, 0.5f),
       Capsule(Vector3(0, 1, 0), 0.3f, 1, Euler(0, 0, 90)), 0.9f},
      {"sphere on the ground", Sphere(Vector3(3, 0.6f, -2), 0.5f), ground, 0.1f},
      {"sphere in a zone's corner", Sphere(Vector3(1.1f, 4.1f, 17.1f), 0.3f), zone, kNone},
      {"sphere against a capsule", Sphere(Vector3(0.9f, 1.6f, 0.2f), 0.3f), player, kNone},
      {"capsule whose segment enters a box (general path)", Capsule(Vector3(0, 1, 16), 0.4f, 0.5f),
       zone, kNone},
      {"two boxes (general path)", turned, Box(Vector3(1, 3.5f, 1), Vector3(1)), kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Vector3 n_fast, n_gjk;
    const float fast = VolumeDistance(c.a, c.b, &n_fast);
    const float gjk = VolumeDistanceGjk(c.a, c.b, &n_gjk);
    EXPECT_NEAR(fast, gjk, 2e-3f);
    if (!std::isnan(c.expected)) {
      EXPECT_NEAR(fast, c.expected, 1e-4f);
    }
    EXPECT_NEAR(glm::length(n_fast), 1.0f, 1e-4f);
    // Both point from b towards a; EPA's normal is coarse at shallow depths.
    EXPECT_GT(glm::dot(n_fast, n_gjk), 0.995f)
        << n_fast.x << " " << n_fast.y << " " << n_fast.z << " vs " << n_gjk.x << " " << n_gjk.y
        << " " << n_gjk.z;
  }
}

}  // namespace
