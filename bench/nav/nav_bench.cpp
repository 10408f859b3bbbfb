// The navigation mesh of the furnished house with its yard (the Prop Hunt map, about 50 x 40 m
// with rooms, doors and furniture): building it, one path query between two points of the mesh,
// one nearest-point query; and one burst of a furniture model into pieces.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/world.h"
#include "platform/kits/mesh_exploder.h"
#include "platform/nav/nav_geometry.h"
#include "platform/physics/physics.h"
#include "scenes/content/house.h"
#include "scenes/content/models.h"

namespace {

using engine::Vector3;

std::unique_ptr<engine::App> House() {
  auto app = std::make_unique<engine::App>();
  engine::App::Scope scope(*app);
  auto ground = app->Objects().Create("Ground");
  ground->transform().localPosition = Vector3(0, -0.5f, 0);
  ground->AddComponent<engine::BoxCollider>().size = Vector3(80, 1, 80);
  scenes::content::BuildPlace(*app, nullptr, scenes::content::HouseLayout());
  return app;
}

// Points on the mesh spread over the house and yard, from a fixed seed.
std::vector<Vector3> Spots(engine::App& app, const nav::NavMesh& mesh, int count) {
  std::vector<Vector3> out;
  while (static_cast<int>(out.size()) < count)
    if (auto p = mesh.NearestPoint(Vector3(app.RandomFloat(-24, 24), 0, app.RandomFloat(-20, 20)), 1.0f))
      out.push_back(*p);
  return out;
}

void BM_NavBuildHouse(benchmark::State& state) {
  auto app = House();
  engine::App::Scope scope(*app);
  std::shared_ptr<nav::NavMesh> mesh;
  for (auto _ : state) {
    mesh = nav::BuildForScene(*app);
    benchmark::DoNotOptimize(mesh.get());
  }
  state.counters["triangles"] = static_cast<double>(mesh->stats().triangles);
  state.counters["polygons"] = mesh->stats().polygons;
}
BENCHMARK(BM_NavBuildHouse)->Unit(benchmark::kMillisecond);

void BM_NavPathHouse(benchmark::State& state) {
  auto app = House();
  engine::App::Scope scope(*app);
  auto mesh = nav::BuildForScene(*app);
  const std::vector<Vector3> spots = Spots(*app, *mesh, 256);
  size_t i = 0, found = 0, corners = 0;
  for (auto _ : state) {
    auto path = mesh->FindPath(spots[i % spots.size()], spots[(i * 7 + 3) % spots.size()]);
    ++i;
    if (path) ++found, corners += path->size();
    benchmark::DoNotOptimize(path);
  }
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(i);
  state.counters["corners"] = found ? static_cast<double>(corners) / static_cast<double>(found) : 0;
}
BENCHMARK(BM_NavPathHouse)->Unit(benchmark::kMicrosecond);

void BM_NavNearestHouse(benchmark::State& state) {
  auto app = House();
  engine::App::Scope scope(*app);
  auto mesh = nav::BuildForScene(*app);
  std::vector<Vector3> probes;
  for (int k = 0; k < 256; ++k) probes.emplace_back(app->RandomFloat(-24, 24), 0.5f, app->RandomFloat(-20, 20));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(mesh->NearestPoint(probes[i++ % probes.size()]));
}
BENCHMARK(BM_NavNearestHouse)->Unit(benchmark::kMicrosecond);

// One burst of a television set (its model's meshes) into up to 14 pieces with their bodies,
// beside a few bodies the blast pushes. The pieces' removal is not timed.
void BM_Burst(benchmark::State& state) {
  engine::App app;
  engine::App::Scope scope(app);
  auto ground = app.Objects().Create("Ground");
  ground->transform().localPosition = Vector3(0, -0.5f, 0);
  ground->AddComponent<engine::BoxCollider>().size = Vector3(40, 1, 40);
  for (int k = 0; k < 6; ++k) {
    auto crate = app.Objects().Create("Crate");
    crate->transform().localPosition = Vector3(-3.0f + k, 0.3f, 2);
    crate->AddComponent<engine::BoxCollider>().size = Vector3(0.5f);
    crate->AddComponent<engine::Rigidbody>();
  }
  const scenes::content::Model& tv = *scenes::content::DisguiseModel("Television");
  int pieces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto item = app.Objects().Create("Television");
    item->transform().localPosition = Vector3(0, 0.5f, 0);
    scenes::content::Show(*item, tv);
    state.ResumeTiming();
    pieces += kits::ExplodeMesh(*item, Vector3(0, 0.5f, 0)).pieces;
    state.PauseTiming();
    engine::Destroy(item);
    for (auto* p : app.Objects().FindObjectsOfType<kits::BurstPiece>()) engine::Destroy(&p->gameObject());
    app.Frame(1.0 / 60);
    state.ResumeTiming();
  }
  state.counters["pieces"] = static_cast<double>(pieces) / static_cast<double>(state.iterations());
  state.counters["vertices"] = static_cast<double>(tv.VertexCount());
}
BENCHMARK(BM_Burst)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
