// The open world headless on one thread: the scene with all its items and the neighbour
// patrolling, the player standing at its start, stepped in 50 ms frames. Prints CPU time per
// frame, simulated seconds per wall second (goal: at least 100), the map's item and collider
// counts; then a whole bot run of prophunt-sim --mode HomeSmash, timed the same way.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "common/game_mode.h"
#include "data/constants.h"
#include "offline/game_manager.h"
#include "offline/openworld/openworld_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/physics/collider.h"
#include "platform/room/app_client.h"
#include "scenes/openworld/openworld_scene.h"
#include "sim/device.h"
#include "sim/openworld_run.h"

namespace {

// User plus system time of the whole process, every thread included. The two microsecond fields
// are added before scaling, so their sum may pass a million: 1.5 s user and 0.7 s system come out
// as 1 + 1.2 = 2.2 s.
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The steady clock's epoch is arbitrary, so only the difference of two calls means anything.
double WallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"open-world frame and bot run, headless"};
  double seconds = 600;
  double frame = 0.05;
  uint64_t seed = 3;
  bool run = true;
  cli.add_option("--seconds", seconds, "simulated seconds of the standing frame loop")->capture_default_str();
  cli.add_option("--frame", frame, "simulated seconds per frame")->capture_default_str();
  cli.add_option("--seed", seed, "seed of the App and the bot")->capture_default_str();
  // The leading exclamation mark makes the flag store false: run stays true unless --no-run is
  // given.
  cli.add_flag("!--no-run", run, "skip the whole bot run");
  CLI11_PARSE(cli, argc, argv);

  engine::AppOptions options;
  options.name = "openworld-bench";
  options.seed = seed;
  engine::App app(std::move(options));
  sim::SetUpDevice(app, room::Connector{}, "Bench");
  {
    engine::App::Scope scope(app);
    // The menu's connection manager takes the offline room of the mode to the mode's scene.
    data::Constants::currentGameMode() = common::GameMode::HomeSmash;
    room::Client& room = room::AppClient(app);
    room.SetOfflineMode(true);
    room.CreateRoom("bench", room::RoomOptions{});
    const double load0 = WallSeconds();
    // The scene loads over several frames, so the App is stepped until a GameManager exists, for
    // at most 400 frames (20 simulated seconds at the default 0.05). The load time printed below
    // includes these frames.
    for (int i = 0; i < 400 && !offline::GameManager::instance(); ++i) app.Frame(frame);
    const double load = WallSeconds() - load0;
    // The loop above can end by success or by running out of frames; the active scene's name tells
    // which.
    if (app.Scenes().ActiveScene() != scenes::openworld::kSceneName) {
      std::fprintf(stderr, "the open world never loaded (%s)\n", app.Scenes().ActiveScene().c_str());
      return 1;
    }
    if (auto* manager = offline::GameManager::instance()) manager->StartGame();
    int colliders = 0;
    // Counts every collider the scene holds now, while counts.colliders is the figure kept from
    // building the town.
    for (auto* c : app.Objects().FindObjectsOfType<engine::Collider>()) colliders += c != nullptr;
    const scenes::openworld::SceneCounts counts = scenes::openworld::LastBuild(app);
    std::printf("open world: %d items, %d town colliders, %d colliders in the scene (items, "
                "player and neighbour included); scene loaded in %.1f ms\n",
                counts.items, counts.colliders, colliders, load * 1e3);
  }
  // A few seconds first: the neighbour sets off, the first physics steps settle.
  app.Advance(5, frame);
  // Opens its own scope because the setup scope has closed by now. Without an open-world manager
  // or a neighbour it gives the origin, so the distance walked stays 0 if neither ever appears.
  const auto neighbourAt = [&]() -> engine::Vector3 {
    engine::App::Scope scope(app);
    auto* m = dynamic_cast<offline::OpenWorldManager*>(offline::GameManager::instance());
    return m && m->Neighbour() ? m->Neighbour()->transform().Position() : engine::Vector3(0);
  };
  engine::Vector3 last = neighbourAt();
  double walked = 0;
  // The division is truncated, so a remainder shorter than one frame is not stepped.
  const int frames = static_cast<int>(seconds / frame);
  const double cpu0 = CpuSeconds(), wall0 = WallSeconds();
  for (int i = 0; i < frames; ++i) {
    app.Frame(frame);
    // One sample every 20 frames is one per simulated second at 0.05 s. Straight lines between
    // samples are summed, so a corner cut between two of them shortens the result, and the frames
    // after the last sample add nothing.
    if (i % 20 == 0) {
      const engine::Vector3 at = neighbourAt();
      walked += glm::length(at - last);
      last = at;
    }
  }
  const double cpu = CpuSeconds() - cpu0, wall = WallSeconds() - wall0;
  std::printf("standing frame: %d frames of %.0f ms: %.3f ms CPU per frame, %.0fx real time "
              "(%.0f simulated s in %.2f s wall)\n",
              frames, frame * 1e3, cpu / frames * 1e3, seconds / wall, seconds, wall);
  std::printf("the neighbour walked %.0f m on its route meanwhile\n", walked);

  if (run) {
    sim::OpenWorldRunOptions o;
    o.seed = seed;
    o.frameSeconds = frame;
    o.story = false;
    const double rcpu0 = CpuSeconds(), rwall0 = WallSeconds();
    const sim::OpenWorldRunResult r = sim::RunOpenWorld(o, nullptr, nullptr);
    const double rcpu = CpuSeconds() - rcpu0, rwall = WallSeconds() - rwall0;
    // The frame count is derived from simulated time: 300 s at 0.05 s per frame are 6000 frames,
    // by which the CPU time is divided.
    std::printf("bot run: %s, %d items, %d guns, %d hints, %.0f simulated s in %.2f s wall "
                "(%.0fx real time, %.3f ms CPU per frame)\n",
                r.completed ? "completed" : "not completed", r.destroyed, r.guns, r.hints,
                r.simulated, rwall, r.simulated / rwall, rcpu / (r.simulated / frame) * 1e3);
  }
  // Only a scene that fails to load gives 1 here; a bot run that did not complete is printed but
  // leaves the status at 0.
  return 0;
}
