// A Prop Hunt-like frame: a house of several rooms and a yard, 300+ map objects of the disguise
// kinds and 10 player figures holding guns, a sun with shadows, two lamps and fog, drawn at
// 1280x720 (or --size WxH) for --frames frames after a warm-up. Prints one line per quality
// level: fps, CPU per frame for game and render, draw calls and heap allocations per frame.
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
#include "platform/engine/render/light.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/render/render_settings.h"
#include "platform/engine/world.h"
#include "platform/render/frame_capture.h"
#include "platform/render/primitives.h"
#include "platform/render/scene_renderer.h"
#include "platform/window/gl_window.h"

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

using engine::Color;
using engine::Vector3;

struct Meshes {
  engine::MeshHandle box = render::MakeBox();
  engine::MeshHandle plane = render::MakePlane(40);
  engine::MeshHandle cylinder = render::MakeCylinder(16);
  engine::MeshHandle sphere = render::MakeSphere(16, 10);
};

engine::GameObject& Part(engine::App& app, engine::Transform* parent, const engine::MeshHandle& mesh,
                         Vector3 position, Vector3 scale, Color color, const char* texture = "") {
  auto& r = render::PlaceMesh(app.Objects(), mesh, position, scale, color, parent);
  r.material.texture = texture;
  return r.gameObject();
}

// One of the five disguise kinds, built of two or three parts.
void Disguise(engine::App& app, const Meshes& m, int kind, Vector3 at) {
  auto root = app.Objects().Create("prop");
  root->transform().localPosition = at;
  engine::Transform* t = &root->transform();
  switch (kind) {
    case 0:  // vase
      Part(app, t, m.sphere, {0, 0.25f, 0}, {0.4f, 0.5f, 0.4f}, Color(0.2f, 0.4f, 0.8f, 1));
      Part(app, t, m.cylinder, {0, 0.55f, 0}, {0.18f, 0.2f, 0.18f}, Color(0.2f, 0.4f, 0.8f, 1));
      break;
    case 1:  // lamp
      Part(app, t, m.cylinder, {0, 0.6f, 0}, {0.05f, 1.2f, 0.05f}, Color(0.3f, 0.3f, 0.3f, 1));
      Part(app, t, m.cylinder, {0, 1.3f, 0}, {0.45f, 0.35f, 0.45f}, Color(0.95f, 0.9f, 0.7f, 1));
      break;
    case 2:  // television
      Part(app, t, m.box, {0, 0.35f, 0}, {0.9f, 0.6f, 0.3f}, Color(0.1f, 0.1f, 0.1f, 1));
      Part(app, t, m.box, {0, 0.36f, -0.16f}, {0.8f, 0.5f, 0.02f}, Color(0.2f, 0.3f, 0.35f, 1));
      break;
    case 3:  // bottle
      Part(app, t, m.cylinder, {0, 0.15f, 0}, {0.12f, 0.3f, 0.12f}, Color(0.2f, 0.6f, 0.3f, 1));
      Part(app, t, m.cylinder, {0, 0.36f, 0}, {0.05f, 0.12f, 0.05f}, Color(0.2f, 0.6f, 0.3f, 1));
      break;
    default:  // flower pot
      Part(app, t, m.cylinder, {0, 0.15f, 0}, {0.35f, 0.3f, 0.35f}, Color(0.7f, 0.35f, 0.2f, 1));
      Part(app, t, m.sphere, {0, 0.45f, 0}, {0.45f, 0.4f, 0.45f}, Color(0.2f, 0.6f, 0.2f, 1));
      break;
  }
}

// A figure of about 1.8 m holding a gun; returns its root for the game step to move.
engine::Transform& Figure(engine::App& app, const Meshes& m, Vector3 at, Color shirt) {
  auto root = app.Objects().Create("player");
  root->transform().localPosition = at;
  engine::Transform* t = &root->transform();
  Part(app, t, m.cylinder, {0, 1.1f, 0}, {0.45f, 0.7f, 0.3f}, shirt);
  Part(app, t, m.sphere, {0, 1.65f, 0}, Vector3(0.3f), Color(0.9f, 0.75f, 0.6f, 1));
  Part(app, t, m.cylinder, {-0.12f, 0.4f, 0}, {0.15f, 0.8f, 0.15f}, Color(0.2f, 0.2f, 0.3f, 1));
  Part(app, t, m.cylinder, {0.12f, 0.4f, 0}, {0.15f, 0.8f, 0.15f}, Color(0.2f, 0.2f, 0.3f, 1));
  Part(app, t, m.box, {0.2f, 1.2f, 0.35f}, {0.08f, 0.12f, 0.6f}, Color(0.15f, 0.15f, 0.15f, 1));
  return root->transform();
}

struct Scene {
  std::vector<engine::Transform*> players;
  engine::Camera* camera = nullptr;
  int mapObjects = 0;
};

Scene Build(engine::App& app) {
  static const Meshes m;
  Scene s;
  auto& look = app.State<engine::RenderSettings>();
  look.fog = true;
  look.fogStart = 25;
  look.fogEnd = 90;
  // Yard and house: 30 x 24 m, four rooms split by walls with doorways.
  Part(app, nullptr, m.plane, {0, 0, 0}, {120, 1, 120}, Color(0.5f, 0.75f, 0.4f, 1), "grass");
  Part(app, nullptr, m.box, {0, 0.05f, 0}, {30, 0.1f, 24}, Color(0.8f, 0.7f, 0.55f, 1), "wood");
  const Color wall(0.85f, 0.8f, 0.75f, 1);
  for (int side = -1; side <= 1; side += 2) {
    Part(app, nullptr, m.box, {side * 15.0f, 1.5f, 0}, {0.3f, 3, 24}, wall, "bricks");
    Part(app, nullptr, m.box, {side * 8.5f, 1.5f, 12}, {13, 3, 0.3f}, wall, "bricks");
    Part(app, nullptr, m.box, {side * 8.5f, 1.5f, -12}, {13, 3, 0.3f}, wall, "bricks");
    Part(app, nullptr, m.box, {side * 8.5f, 1.5f, 0}, {11, 3, 0.2f}, wall, "tiles");
    Part(app, nullptr, m.box, {0, 1.5f, side * 7.0f}, {0.2f, 3, 8}, wall, "tiles");
  }
  s.mapObjects = 1 + 1 + 10;
  // Furniture: tables, shelves, sofas per room.
  for (int room = 0; room < 4; ++room) {
    const float cx = (room % 2 ? 7.5f : -7.5f), cz = (room / 2 ? 6.0f : -6.0f);
    for (int i = 0; i < 6; ++i) {
      const float x = cx + static_cast<float>(i % 3 - 1) * 3.5f, z = cz + (i / 3 ? 2.5f : -2.5f);
      Part(app, nullptr, m.box, {x, 0.45f, z}, {1.6f, 0.08f, 0.9f}, Color(0.55f, 0.35f, 0.2f, 1), "wood");
      Part(app, nullptr, m.box, {x, 0.2f, z}, {0.1f, 0.4f, 0.1f}, Color(0.4f, 0.25f, 0.15f, 1));
      s.mapObjects += 2;
    }
  }
  // 300 disguise-kind objects in the rooms and the yard.
  for (int i = 0; i < 300; ++i) {
    const int kind = i % 5;
    const float a = static_cast<float>(i) * 2.399963f;  // golden angle spiral
    const float r = 2.0f + std::sqrt(static_cast<float>(i)) * 1.9f;
    Disguise(app, m, kind, {std::cos(a) * r, 0.1f, std::sin(a) * r});
    s.mapObjects++;
  }
  for (int i = 0; i < 10; ++i) {
    const float a = static_cast<float>(i) * 0.628f;
    s.players.push_back(&Figure(app, m, {std::cos(a) * 6, 0.1f, std::sin(a) * 6},
                                Color(0.2f + 0.07f * i, 0.3f, 0.8f - 0.05f * i, 1)));
  }
  auto sun = app.Objects().Create("sun");
  sun->transform().LookAt(glm::normalize(Vector3(0.4f, -1, 0.6f)));
  auto& light = sun->AddComponent<engine::Light>();
  light.shadows = true;
  light.color = Color(1, 0.95f, 0.85f, 1);
  for (int i = 0; i < 2; ++i) {
    auto lamp = app.Objects().Create("lamp");
    lamp->transform().localPosition = {i ? 7.0f : -7.0f, 2.5f, 5};
    auto& l = lamp->AddComponent<engine::Light>();
    l.type = engine::Light::Type::Point;
    l.range = 8;
    l.color = Color(1, 0.8f, 0.5f, 1);
  }
  auto eye = app.Objects().Create("eye");
  eye->SetTag("MainCamera");
  eye->transform().localPosition = {-12, 1.7f, -10};
  eye->transform().LookAt({6, 1, 8});
  s.camera = &eye->AddComponent<engine::Camera>();
  s.camera->fieldOfView = 70;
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
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--frames") && i + 1 < argc) frames = std::max(1, std::atoi(argv[++i]));
    else if (!std::strcmp(argv[i], "--size") && i + 1 < argc) std::sscanf(argv[++i], "%dx%d", &width, &height);
    else if (!std::strcmp(argv[i], "--png") && i + 1 < argc) shot = argv[++i];
    else {
      std::fprintf(stderr, "usage: render_bench [--frames N] [--size WxH] [--png FILE]\n");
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
    app.Quality().presets = {config.preset};
    app.Quality().SetQualityLevel(0);
    double game_cpu = 0, render_cpu = 0;
    long game_allocs = 0, render_allocs = 0;
    int draw_calls = 0, instances = 0;
    double wall_start = 0, process_start = 0;
    const int warmup = 30;
    for (int f = 0; f < warmup + frames; ++f) {
      if (f == warmup) {
        wall_start = Seconds(CLOCK_MONOTONIC);
        process_start = Seconds(CLOCK_PROCESS_CPUTIME_ID);
      }
      const bool counted = f >= warmup;
      // Game part: players walk in circles and the camera turns, as a match moves things.
      double t0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
      long a0 = g_allocations.load();
      const float time = static_cast<float>(f) / 60.0f;
      for (size_t i = 0; i < scene.players.size(); ++i) {
        const float a = time * 0.5f + static_cast<float>(i) * 0.628f;
        scene.players[i]->localPosition = {std::cos(a) * 6, 0.1f, std::sin(a) * 6};
        scene.players[i]->localRotation = engine::Euler(0, -glm::degrees(a), 0);
      }
      scene.camera->transform().localRotation =
          engine::Euler(5, 40 + 10 * std::sin(time * 0.7f), 0);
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
        instances += renderer->LastFrame().instances;
      }
    }
    const double wall = Seconds(CLOCK_MONOTONIC) - wall_start;
    const double process = Seconds(CLOCK_PROCESS_CPUTIME_ID) - process_start;
    std::printf(
        "%-20s fps %.1f | cpu per frame: game %.2f ms, render %.2f ms (this thread), process "
        "%.2f ms (all threads, with the software rasteriser) | draw calls %.1f, instances %.1f | "
        "heap allocations per frame: game %.2f, render %.2f\n",
        config.name.c_str(), frames / wall, game_cpu / frames * 1e3,
        render_cpu / frames * 1e3, process / frames * 1e3, static_cast<double>(draw_calls) / frames,
        static_cast<double>(instances) / frames, static_cast<double>(game_allocs) / frames,
        static_cast<double>(render_allocs) / frames);
    if (shot && config.name == "Medium") {
      renderer->Draw(app, width, height);
      if (!render::WritePng(shot, render::ReadPixels(width, height), width, height, &error))
        std::fprintf(stderr, "render_bench: %s\n", error.c_str());
      window->Swap();
    }
  }
  return 0;
}
