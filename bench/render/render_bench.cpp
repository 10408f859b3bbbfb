// A Prop Hunt frame: the match's house with its furnished rooms, yard and 300+ map objects,
// 10 hunter figures holding guns and walking, the daylight with the sun's shadows and fog, seen
// in first person (with the held gun's camera) at 1280x720 (or --size WxH) for --frames frames
// after a warm-up. Prints one line per quality level: fps, CPU per frame for game and render,
// draw calls and heap allocations per frame.
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/quality.h"
#include "platform/engine/world.h"
#include "platform/render/frame_capture.h"
#include "platform/render/scene_renderer.h"
#include "platform/window/gl_window.h"
#include "players/templates.h"
#include "scenes/content/dressing.h"
#include "scenes/content/house.h"

// Every operator new of the process is counted, so that a steady frame's allocations show.
namespace {
std::atomic<long> g_allocations{0};
}
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using engine::GameObject;
using engine::Vector3;

GameObject& Child(GameObject& parent, const char* name, Vector3 at = Vector3(0)) {
  GameObject& o = *parent.app().Objects().Create(name, &parent.transform());
  o.transform().localPosition = at;
  return o;
}

// A hunter as the other players see it: the template's body bones, dressed by the scene's own
// dressing (figure posed by its motion, the rifle in its hands).
engine::Transform& Figure(engine::App& app, const players::TemplateConfig& config, int i) {
  GameObject& root = *app.Objects().Create("Hunter");
  GameObject& body = Child(root, "Body");
  GameObject& spine = Child(body, "Spine", Vector3(0, 1.0f, 0));
  GameObject& chest = Child(spine, "Chest", Vector3(0, 0.35f, 0));
  Child(chest, "Head", Vector3(0, 0.35f, 0));
  Child(chest, "Model_AK-47");
  config.dressHunter(root, i % 2 ? "Hunter_Ranger" : "Hunter_Swat");
  return root.transform();
}

// The watching hunter's first-person rig: the world camera and the held gun's camera.
engine::Transform& Viewer(engine::App& app, const players::TemplateConfig& config) {
  GameObject& root = *app.Objects().Create("Viewer");
  GameObject& fpsPlayer = Child(root, "FPSPlayer", Vector3(0, 1.0f, 0));
  GameObject& fpsCamera = Child(fpsPlayer, "FPSCamera", Vector3(0, 0.7f, 0));
  GameObject& main = Child(fpsCamera, "MainCamera");
  main.SetTag("MainCamera");
  main.AddComponent<engine::Camera>();
  Child(fpsCamera, "WeaponCamera").AddComponent<engine::Camera>().depth = 1;
  Child(Child(fpsCamera, "FPSWeapons"), "AK-47");
  config.dressHunter(root, "Hunter_Swat");
  return root.transform();
}

// Where the figures walk their small circles: along the hallway and in the rooms off it.
const Vector3 kWalkCentres[] = {{0, 0, -1},    {-0.6f, 0, 3}, {0.6f, 0, 7},  {0, 0, 10},
                                {-8, 0, -7.5f}, {8, 0, -7.5f}, {-8, 0, 1},   {8, 0, 1},
                                {-8, 0, 9.5f},  {8, 0, 9.5f}};

struct Scene {
  std::vector<engine::Transform*> players;
  engine::Transform* viewer = nullptr;
  int mapObjects = 0;
};

Scene Build(engine::App& app) {
  Scene s;
  players::TemplateConfig config = players::DefaultTemplateConfig();
  scenes::content::DressPlayers(config);
  const scenes::content::Layout& house = scenes::content::HouseLayout();
  scenes::content::BuildPlace(app, nullptr, house);
  GameObject& group = *app.Objects().Create("NonBreakableObjects");
  s.mapObjects = scenes::content::BuildMapObjects(app, group.transform(), house, "Fixed");
  scenes::content::BuildDaylight(app, nullptr);
  for (int i = 0; i < 10; ++i) s.players.push_back(&Figure(app, config, i));
  s.viewer = &Viewer(app, config);
  return s;
}

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  int width = 1280, height = 720, frames = 300;
  const char* shot = nullptr;
  const char* only = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
    else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) shot = argv[++i];
    else if (!std::strcmp(argv[i], "--level") && i + 1 < argc) only = argv[++i];
    else {
      std::fprintf(stderr, "usage: render_bench [--frames N] [--size WxH] [--png FILE] [--level NAME]\n");
      return 2;
    }
  }
  std::string error;
  auto window = window::GlWindow::Open({.width = width, .height = height, .hidden = true, .vsync = false}, &error);
  if (!window) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  auto renderer = render::SceneRenderer::Create(&error);
  if (!renderer) {
    std::fprintf(stderr, "render_bench: %s\n", error.c_str());
    return 1;
  }
  engine::App app;
  engine::App::Scope scope(app);
  Scene scene = Build(app);
  std::printf("scene: %d map objects, %zu players, %zu objects, %dx%d\n", scene.mapObjects,
              scene.players.size(), app.Objects().Count(), width, height);
  // The three quality levels, then Medium without its shadows to show what they cost.
  const engine::QualitySettings levels = app.Quality();
  struct Config {
    std::string name;
    engine::QualityPreset preset;
  };
  std::vector<Config> configs;
  for (size_t i = 0; i < levels.names.size() && i < levels.presets.size(); ++i)
    configs.push_back({levels.names[i], levels.presets[i]});
  configs.push_back({"Medium, shadows off", levels.presets[1]});
  configs.back().preset.shadows = false;
  for (const Config& config : configs) {
    if (only && config.name != only) continue;
    app.Quality().presets = {config.preset};
    app.Quality().SetQualityLevel(0);
    double game_cpu = 0, render_cpu = 0;
    long game_allocs = 0, render_allocs = 0;
    long draw_calls = 0, instances = 0, triangles = 0;
    int most_draw_calls = 0, frames_allocating = 0;
    double wall_start = 0, process_start = 0;
    const int warmup = 30;
    for (int f = 0; f < warmup + frames; ++f) {
      if (f == warmup) {
        wall_start = Seconds(CLOCK_MONOTONIC);
        process_start = Seconds(CLOCK_PROCESS_CPUTIME_ID);
      }
      const bool counted = f >= warmup;
      // Game part: players walk their circles and the viewer walks the hallway looking
      // round, as a match moves things.
      double t0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
      long a0 = g_allocations.load();
      const float time = static_cast<float>(f) / 60.0f;
      for (size_t i = 0; i < scene.players.size(); ++i) {
        const float a = time * 1.2f + static_cast<float>(i) * 0.628f;
        scene.players[i]->localPosition = kWalkCentres[i] + Vector3(std::cos(a), 0, std::sin(a));
        scene.players[i]->localRotation = engine::Euler(0, -glm::degrees(a), 0);
      }
      scene.viewer->localPosition = {0, 0, -3 + 3 * std::sin(time * 0.2f)};
      scene.viewer->localRotation = engine::Euler(0, 60 * std::sin(time * 0.5f), 0);
      app.Frame(1.0 / 60.0);
      double t1 = Seconds(CLOCK_THREAD_CPUTIME_ID);
      long a1 = g_allocations.load();
      renderer->Draw(app, width, height);
      double t2 = Seconds(CLOCK_THREAD_CPUTIME_ID);
      long a2 = g_allocations.load();
      window->Swap();
      if (counted) {
        game_cpu += t1 - t0;
        render_cpu += t2 - t1;
        game_allocs += a1 - a0;
        render_allocs += a2 - a1;
        draw_calls += renderer->LastFrame().drawCalls;
        most_draw_calls = std::max(most_draw_calls, renderer->LastFrame().drawCalls);
        frames_allocating += a2 != a0;
        instances += renderer->LastFrame().instances;
        triangles += renderer->LastFrame().triangles;
      }
    }
    const double wall = Seconds(CLOCK_MONOTONIC) - wall_start;
    const double process = Seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
    std::printf(
        "%-20s fps %.1f | cpu per frame: game %.2f ms, render %.2f ms (this thread), process "
        "%.2f ms (all threads, with the software rasteriser) | draw calls %.1f (most %d), instances %.1f, triangles %.0f | "
        "heap allocations per frame: game %.2f, render %.2f (frames with any: %d)\n",
        config.name.c_str(), frames / wall, game_cpu / frames * 1e3,
        render_cpu / frames * 1e3, process / frames * 1e3, static_cast<double>(draw_calls) / frames, most_draw_calls,
        static_cast<double>(instances) / frames, static_cast<double>(triangles) / frames,
        static_cast<double>(game_allocs) / frames,
        static_cast<double>(render_allocs) / frames, frames_allocating);
    if (shot && config.name == "Medium") {
      renderer->Draw(app, width, height);
      if (!render::WritePng(shot, render::ReadPixels(width, height), width, height, &error))
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
      window->Swap();
    }
  }
  return 0;
}
