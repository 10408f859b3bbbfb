/*
 * Gives physics tests a short way to build a scene and move time on. Box, Sphere and Floor create
 * their object through Object, which places it and sets its layer, and then size the collider;
 * tests query the result through scene() or advance it with Step.
 */
#pragma once
// An App stepped in 1/60 s frames with helpers that place physics objects.
#include <gtest/gtest.h>

#include <string>

#include "support/app_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/physics/physics.h"

namespace physics_test {

inline constexpr double kStep = 1.0 / 60.0;

class PhysicsFixture : public testing_support::AppFixture {
 protected:
  engine::PhysicsScene& scene() { return engine::PhysicsScene::Of(app()); }
  // At time scale 1 a frame adds one physics step, so Step(60) is one second of simulated time.
  void Step(int frames = 1) {
    for (int i = 0; i < frames; ++i) Frame(kStep);
  }

  engine::Ref<engine::GameObject> Object(const std::string& name, const engine::Vector3& position,
                                         int layer = 0) {
    auto o = Create(name);
    o->transform().localPosition = position;
    o->SetLayer(layer);
    return o;
  }
  engine::BoxCollider& Box(const std::string& name, const engine::Vector3& position,
                           const engine::Vector3& size, int layer = 0) {
    auto& box = Object(name, position, layer)->AddComponent<engine::BoxCollider>();
    box.size = size;
    return box;
  }
  engine::SphereCollider& Sphere(const std::string& name, const engine::Vector3& position,
                                 float radius, int layer = 0) {
    auto& sphere = Object(name, position, layer)->AddComponent<engine::SphereCollider>();
    sphere.radius = radius;
    return sphere;
  }
  // A floor whose top is at y = 0.
  engine::BoxCollider& Floor() {
    // The box is 1 m thick, so its centre at -0.5 puts the top at -0.5 + 0.5 = 0.
    return Box("floor", engine::Vector3(0, -0.5f, 0), engine::Vector3(100, 1, 100));
  }
};

}  // namespace physics_test
