/*
 * Owns the engine's subsystems and drives them through one frame in a fixed order. Frame advances
 * the clocks, then runs hooks, world updates, routines and scene changes, and Scope makes this App
 * the current one on its thread meanwhile. Construction and teardown take the same scope, so code
 * they call can use App::Current().
 */
#include "platform/engine/app.h"

#include <algorithm>

#include "platform/engine/application.h"
#include "platform/engine/audio.h"
#include "platform/base/check.h"
#include "platform/engine/input.h"
#include "platform/engine/quality.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace engine {

namespace {
thread_local App* current_app = nullptr;
}

App::App(AppOptions options)
    : name_(options.name),
      headless_(options.headless),
      random_(options.seed),
      log_(options.name),
      settings_(options.settings ? std::move(options.settings) : MakeMemorySettingsStore()),
      input_(std::make_unique<Input>()),
      audio_(std::make_unique<AudioSettings>()),
      quality_(std::make_unique<QualitySettings>()),
      application_(std::make_unique<Application>()) {
  log_.SetEcho(options.echo_log);
  Scope scope(*this);
  routines_ = std::make_unique<RoutineScheduler>(*this);
  scenes_ = std::make_unique<SceneManager>(*this);
  world_ = std::make_unique<World>(*this);
}

App::~App() {
  Scope scope(*this);
  world_->DestroyAll();
  world_.reset();
  scenes_.reset();
  routines_.reset();
  // Later state may use earlier state while it goes.
  const std::vector<size_t> order = std::move(state_order_);
  for (auto it = order.rbegin(); it != order.rend(); ++it) state_[*it].reset();
  state_.clear();
  // Saved last, so settings written while the world and the per-App state go down are included.
  settings_->Save();
}

App& App::Current() {
  PH_CHECK(current_app, "App::Current() called with no App running");
  return *current_app;
}

App* App::CurrentOrNull() {
  return current_app;
}

// Scopes nest: each restores the App it found, so one App can run inside another's frame.
App::Scope::Scope(App& app) : previous_(current_app) {
  current_app = &app;
}
App::Scope::~Scope() {
  current_app = previous_;
}

void App::SetTimeScale(float scale) {
  time_scale_ = scale < 0 ? 0 : scale;
}

int App::RandomInt(int min, int max_exclusive) {
  return random_.Range(min, max_exclusive);
}

float App::RandomFloat(float min, float max) {
  return random_.UniformClosed(min, max);
}

void App::Frame(double dt) {
  Scope scope(*this);
  if (dt < 0) dt = 0;
  unscaled_delta_time_ = static_cast<float>(dt);
  // With dt 0.1 and scale 0.5, scaled time moves by 0.05 and unscaled time by 0.1.
  delta_time_ = static_cast<float>(dt * time_scale_);
  unscaled_time_ += dt;
  time_ += dt * time_scale_;
  ++frame_count_;

  RunHooks(FramePhase::Input, dt);
  RunHooks(FramePhase::Physics, dt);
  world_->RunStartAndUpdate();
  routines_->Step();
  world_->RunLateUpdate();
  scenes_->Step();
  world_->FlushDestroyed();
  RunHooks(FramePhase::AfterUpdate, dt);
  RunHooks(FramePhase::Render, dt);
  input_->EndFrame();
}

void App::Advance(double seconds, double dt) {
  // Advancing 1 s by 0.3 gives steps of 0.3, 0.3, 0.3 and about 0.1; the 1e-9 margin keeps
  // rounding error from adding a tiny extra frame. `dt` must be positive, or time stands still and
  // the loop does not end.
  const double end = unscaled_time_ + seconds - 1e-9;
  while (unscaled_time_ < end) Frame(std::min(dt, end + 1e-9 - unscaled_time_));
}

int App::AddFrameHook(FramePhase phase, FrameHook hook) {
  hooks_.push_back(Hook{next_hook_id_, phase, std::move(hook)});
  return next_hook_id_++;
}

void App::RemoveFrameHook(int id) {
  for (auto& h : hooks_)
    if (h.id == id) h.fn = nullptr;  // cleared, erased after the current run
}

void App::RunHooks(FramePhase phase, double dt) {
  // Indexed, with the size read again each turn, because a hook may add others and reallocate the
  // vector; one added for this phase runs in this same pass.
  for (size_t i = 0; i < hooks_.size(); ++i) {
    if (hooks_[i].phase != phase || !hooks_[i].fn) continue;
    // The copy also keeps a hook that removes itself alive until it returns.
    auto fn = hooks_[i].fn;  // a hook may add or remove hooks
    fn(*this, dt);
  }
  std::erase_if(hooks_, [](const Hook& h) { return !h.fn; });
}

void App::NotifyApplicationPause(bool paused) {
  Scope scope(*this);
  world_->NotifyApplicationPause(paused);
}

}  // namespace engine
