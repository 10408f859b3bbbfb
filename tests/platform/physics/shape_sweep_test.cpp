// The closed-form sweep of the character capsule against Bullet's own sweep (continuous
// collision by conservative advancement) on the same shapes: falls onto faces and rounded edges,
// walls, other capsules and spheres, near misses, moving away, and the cases Bullet must decide.
#include <gtest/gtest.h>

#include <string>

#include "platform/physics/narrow_phase.h"
#include "shape_builders.h"

namespace {

using engine::Euler;
using engine::Vector3;
using engine::physics_internal::ShapeDesc;
using engine::physics_internal::VolumeSweep;
using engine::physics_internal::VolumeSweepBullet;

using physics_test::Box;
using physics_test::Sphere;
// The player's capsule unless told otherwise.
ShapeDesc Capsule(const Vector3& center, float radius = 0.4f, float half_segment = 0.5f) {
  return physics_test::Capsule(center, radius, half_segment);
}

TEST(PhysicsShapeSweep, ClosedFormAgreesWithBulletsSweep) {
  const ShapeDesc ground = Box(Vector3(0, -0.5f, 0), Vector3(60, 0.5f, 60));
  const ShapeDesc wall = Box(Vector3(5, 2, 0), Vector3(0.5f, 2, 4));
  const ShapeDesc turned = Box(Vector3(0, 1, 6), Vector3(1, 1, 1), Euler(0, 35, 0));
  const Vector3 down(0, -1, 0), east(1, 0, 0);
  struct Case {
    std::string name;
    ShapeDesc capsule;
    Vector3 dir;
    float dist;
    ShapeDesc obstacle;
    bool hit;
  };
  const Case cases[] = {
      {"falls onto the ground", Capsule(Vector3(0, 1.5f, 0)), down, 1.0f, ground, true},
      {"stops short of the ground", Capsule(Vector3(0, 1.5f, 0)), down, 0.3f, ground, false},
      {"steps down a skin onto it", Capsule(Vector3(2, 0.92f, 3)), down, 0.05f, ground, true},
      {"walks along it", Capsule(Vector3(0, 0.92f, 0)), east, 2.0f, ground, false},
      {"falls onto its rounded edge", Capsule(Vector3(60.3f, 1.5f, 0)), down, 1.0f, ground, true},
      {"falls past its edge", Capsule(Vector3(60.5f, 1.5f, 0)), down, 1.0f, ground, false},
      {"walks into a wall", Capsule(Vector3(3, 1, 0)), east, 2.0f, wall, true},
      {"walks into the wall's end at a slant", Capsule(Vector3(3.6f, 1, -5)),
       glm::normalize(Vector3(1, 0, 1)), 2.0f, wall, true},
      {"walks past the wall's end", Capsule(Vector3(3, 1, -4.5f)), Vector3(0, 0, -1), 2.0f, wall,
       false},
      {"walks away from the wall", Capsule(Vector3(4.05f, 1, 0)), -east, 2.0f, wall, false},
      {"walks into a turned box", Capsule(Vector3(-3, 1, 6)), east, 4.0f, turned, true},
      {"meets another capsule", Capsule(Vector3(0, 1, 0)), east, 2.0f,
       Capsule(Vector3(1.5f, 1.2f, 0.3f)), true},
      {"passes another capsule", Capsule(Vector3(0, 1, 0)), east, 2.0f,
       Capsule(Vector3(1.5f, 1, 0.85f)), false},
      {"meets a sphere", Capsule(Vector3(0, 1, 0)), east, 2.0f,
       Sphere(Vector3(1.2f, 1.9f, 0), 0.3f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fast = VolumeSweep(c.capsule, c.dir, c.dist, c.obstacle);
    const auto bullet = VolumeSweepBullet(c.capsule, c.dir, c.dist, c.obstacle);
    ASSERT_TRUE(fast.has_value());
    EXPECT_EQ(fast->hit, c.hit);
    EXPECT_EQ(bullet.hit, c.hit);
    if (!fast->hit || !bullet.hit) continue;
    // Both stop within a millimetre of touching.
    EXPECT_NEAR(fast->travel, bullet.travel, 2e-3f);
    EXPECT_GT(glm::dot(fast->normal, bullet.normal), 0.99f)
        << fast->normal.x << " " << fast->normal.y << " " << fast->normal.z << " vs "
        << bullet.normal.x << " " << bullet.normal.y << " " << bullet.normal.z;
  }
}

TEST(PhysicsShapeSweep, LeavesToBulletWhatTheClosedFormCannotTell) {
  // Cores already touching: only a penetration solver knows which way is out.
  EXPECT_FALSE(VolumeSweep(Capsule(Vector3(0, 0.3f, 0)), Vector3(1, 0, 0), 1.0f,
                           Box(Vector3(0, -0.5f, 0), Vector3(60, 0.5f, 60)))
                   .has_value());
  // A box swept against a box has no closed form.
  EXPECT_FALSE(VolumeSweep(Box(Vector3(0, 3, 0), Vector3(0.5f)), Vector3(0, -1, 0), 3.0f,
                           Box(Vector3(0, -0.5f, 0), Vector3(60, 0.5f, 60)))
                   .has_value());
}

}  // namespace
