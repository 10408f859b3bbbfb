// Ray casts, sphere overlaps, steps and character moves against a grid of static boxes, the
// shape of a match map, and whole frames of one bot App's world. Figures are per operation;
// compare runs by ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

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

// One bot App's world, as prophunt-sim builds it: a 120 m ground box, two dump-zone triggers, a
// few static props, the local player walking with Move (ground stick as CharacterMover does) and
// nine remote players placed by hand each frame (five prop capsules with a CharacterController,
// four hunter bodies with a CapsuleCollider), on circles that cross the zones. 50 ms frames,
// 20 ms steps: one item is one frame.
void BM_BotFrame(benchmark::State& state) {
  engine::App app;
  engine::App::Scope scope(app);
  auto& physics = engine::PhysicsScene::Of(app);
  physics.SetFixedDeltaTime(0.02);
  auto env = app.Objects().Create("Environment");
  auto ground = app.Objects().Create("Ground", &env->transform());
  ground->transform().localPosition = Vector3(0, -0.5f, 0);
  ground->AddComponent<engine::BoxCollider>().size = Vector3(120, 1, 120);
  for (const Vector3& at : {Vector3(0, 2, 16), Vector3(-16, 2, 0)}) {
    auto zone = app.Objects().Create("DumpZone", &env->transform());
    zone->transform().localPosition = at;
    auto& box = zone->AddComponent<engine::BoxCollider>();
    box.size = Vector3(2, 4, 2);
    box.isTrigger = true;
  }
  for (int i = 0; i < 6; ++i) {
    auto prop = app.Objects().Create("Prop", &env->transform());
    prop->transform().localPosition = Vector3(-20.0f + 8 * i, 0.5f, 24);
    prop->AddComponent<engine::BoxCollider>();
  }
  struct Player {
    engine::GameObject* object;
    float radius, phase;
  };
  std::vector<Player> players;
  engine::CharacterController* local = nullptr;
  for (int i = 0; i < 10; ++i) {
    auto root = app.Objects().Create("Player");
    engine::GameObject* moved = root.Get();
    if (i == 0 || i % 2 == 1) {
      auto& cc = root->AddComponent<engine::CharacterController>();
      cc.center = Vector3(0, 1, 0);
      cc.radius = 0.4f;
      if (i == 0) local = &cc;
    } else {
      auto body = app.Objects().Create("Body", &root->transform());
      auto& capsule = body->AddComponent<engine::CapsuleCollider>();
      capsule.center = Vector3(0, 0.9f, 0);
      capsule.height = 1.8f;
      capsule.radius = 0.4f;
    }
    root->transform().localPosition = Vector3(4.0f + i, 0.02f, 0);
    players.push_back({moved, 6.0f + 1.5f * i, 0.6f * i});
  }
  physics.SyncTransforms();
  double t = 0;
  float fall = 0;
  for (auto _ : state) {
    t += 0.05;
    for (size_t i = 1; i < players.size(); ++i) {
      const Player& p = players[i];
      const float a = static_cast<float>(t) * 0.3f + p.phase;
      p.object->transform().localPosition =
          Vector3(p.radius * std::cos(a), 0.02f, p.radius * std::sin(a));
    }
    // The local player circles too, moved as CharacterMover moves it.
    const float a = static_cast<float>(t) * 0.3f;
    const Vector3 velocity(-std::sin(a) * 3.0f, 0, std::cos(a) * 3.0f);
    fall = local->isGrounded() ? -2.0f : fall - 9.81f * 0.05f;
    benchmark::DoNotOptimize(local->Move(Vector3(velocity.x, fall, velocity.z) * 0.05f));
    app.Frame(0.05);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BotFrame);

}  // namespace

BENCHMARK_MAIN();
