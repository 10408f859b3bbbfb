// Ray casts, sphere overlaps, steps and character moves against a grid of static boxes, the
// shape of a match map. Figures are per operation; compare runs by ratio.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"

namespace {

using engine::Vector3;

// `count` unit boxes on a square grid 3 m apart, each under a parent (as scene builders nest
// map objects), and a floor.
std::unique_ptr<engine::App> MakeMap(int count) {
  auto app = std::make_unique<engine::App>();
  engine::App::Scope scope(*app);
  auto floor = app->Objects().Create("floor");
  floor->transform().localPosition = Vector3(0, -0.5f, 0);
  floor->AddComponent<engine::BoxCollider>().size = Vector3(1000, 1, 1000);
  auto group = app->Objects().Create("props");
  int side = 1;
  while (side * side < count) ++side;
  for (int i = 0; i < count; ++i) {
    auto o = app->Objects().Create("box", &group->transform());
    o->transform().localPosition = Vector3(3.0f * (i % side), 0.5f, 3.0f * (i / side));
    o->AddComponent<engine::BoxCollider>();
  }
  engine::PhysicsScene::Of(*app).SyncTransforms();
  return app;
}

void BM_Raycast(benchmark::State& state) {
  auto app = MakeMap(static_cast<int>(state.range(0)));
  auto& scene = engine::PhysicsScene::Of(*app);
  engine::RaycastHit hit;
  int i = 0;
  for (auto _ : state) {
    const float x = static_cast<float>(i++ % 64);
    benchmark::DoNotOptimize(
        scene.Raycast(Vector3(x, 1.6f, -5), Vector3(0.1f, -0.02f, 1), hit, 100));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Raycast)->Arg(100)->Arg(1000)->Arg(4000);

void BM_OverlapSphere(benchmark::State& state) {
  auto app = MakeMap(static_cast<int>(state.range(0)));
  auto& scene = engine::PhysicsScene::Of(*app);
  for (auto _ : state) benchmark::DoNotOptimize(scene.OverlapSphere(Vector3(15, 0.5f, 15), 5));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverlapSphere)->Arg(1000);

// One frame with `range(1)` falling bodies on the map.
void BM_Frame(benchmark::State& state) {
  auto app = MakeMap(static_cast<int>(state.range(0)));
  {
    engine::App::Scope scope(*app);
    for (int i = 0; i < state.range(1); ++i) {
      auto o = app->Objects().Create("crate");
      o->transform().localPosition = Vector3(1.5f + 3.0f * (i % 8), 3.0f + i / 8, 1.5f);
      o->AddComponent<engine::BoxCollider>();
      o->AddComponent<engine::Rigidbody>();
    }
  }
  for (auto _ : state) app->Frame(1.0 / 60.0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame)->Args({1000, 0})->Args({1000, 32});

void BM_CharacterMove(benchmark::State& state) {
  auto app = MakeMap(1000);
  engine::CharacterController* cc;
  {
    engine::App::Scope scope(*app);
    auto o = app->Objects().Create("walker");
    o->transform().localPosition = Vector3(1.5f, 0.02f, 1.5f);
    cc = &o->AddComponent<engine::CharacterController>();
    cc->center = Vector3(0, 1, 0);
  }
  int i = 0;
  for (auto _ : state) {
    const float s = (i++ / 200) % 2 ? -0.05f : 0.05f;  // back and forth along a lane
    benchmark::DoNotOptimize(cc->Move(Vector3(0, -0.01f, s)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CharacterMove);

}  // namespace

BENCHMARK_MAIN();
