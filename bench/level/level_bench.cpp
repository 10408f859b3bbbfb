// The level mode headless, timed on one thread: the bot plays every level back to back
// (simulated seconds per wall second; goal at least 200x), and the costs of one navigation
// query across the house and of one item's burst.
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "offline/explod_object.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/kits/mesh_exploder.h"
#include "platform/nav/nav_geometry.h"
#include "platform/room/app_client.h"
#include "platform/room/client.h"
#include "data/prefs_manager.h"
#include "scenes/level/level_scene.h"
#include "scenes/menu/menu_content.h"
#include "sim/level_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

int main() {
  // 1. Every level back to back.
  sim::LevelRunOptions o;
  o.bot.allLevels = true;
  o.story = false;
  const auto t0 = Clock::now();
  const sim::LevelRunResult r = sim::RunLevels(o, nullptr, nullptr);
  const double wall = Seconds(t0);
  std::printf("all levels: %d completed%s, %.0f s simulated in %.2f s wall: %.0fx real time (goal 200x)\n",
              r.completed, r.failed ? " (a level failed)" : "", r.simulated, wall, r.simulated / wall);

  // 2. and 3. in a loaded level scene.
  engine::AppOptions options;
  options.name = "bench";
  engine::App app(std::move(options));
  engine::App::Scope scope(app);
  room::Client& client = room::AppClient(app);
  client.SetOfflineMode(true);
  client.CreateRoom("", room::RoomOptions{});
  scenes::level::Register(app, scenes::menu::AssetsDir());
  data::PrefsManager::setCurrentLevel(11);  // the street's cars
  app.Scenes().LoadSceneNow(scenes::level::kSceneName);
  app.Frame(0.05);
  const auto mesh = nav::Current(app);
  if (!mesh) {
    std::printf("no navigation mesh\n");
    return 1;
  }
  constexpr int kQueries = 2000;
  int found = 0;
  const auto t1 = Clock::now();
  for (int i = 0; i < kQueries; ++i) {
    // From the street's far side into the back bedroom: through the gate, the yard and two doors.
    const float jitter = static_cast<float>(i % 10) * 0.1f;
    if (mesh->FindPath(engine::Vector3(-20 + jitter, 0, -46), engine::Vector3(8, 0, 9.5f + jitter))) ++found;
  }
  const double perQuery = Seconds(t1) / kQueries;
  std::printf("navigation query (street to back bedroom): %.1f us (%d/%d found)\n", perQuery * 1e6, found,
              kQueries);

  int bursts = 0, pieces = 0;
  const auto t2 = Clock::now();
  for (auto* item : app.Objects().FindObjectsOfType<offline::ExplodObject>()) {
    const kits::BurstResult b = kits::ExplodeMesh(item->gameObject(), item->transform().Position());
    pieces += b.pieces;
    ++bursts;
  }
  const double perBurst = bursts ? Seconds(t2) / bursts : 0;
  std::printf("item burst: %.0f us each (%d items, %d pieces)\n", perBurst * 1e6, bursts, pieces);
  return r.completed > 0 && !r.failed ? 0 : 1;
}
