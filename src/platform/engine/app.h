#pragma once
// An App is one running copy of the game on one device: its clock, random generator, stored
// settings, scenes, objects, routines, input, audio, log and every per-device "static" of the
// game. Several Apps may live in one process; game code reaches the one whose frame is running
// through App::Current().
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/log.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/base/random.h"
#include "platform/engine/settings/settings_store.h"
#include "platform/engine/type_slot.h"

namespace engine {

class GameObject;
class Component;
class SceneManager;
class RoutineScheduler;
class World;
struct Input;
struct AudioSettings;
struct QualitySettings;
struct Application;

struct AppOptions {
  std::string name = "app";                 // shown in log lines
  uint64_t seed = 1;                        // seeds Random()
  std::unique_ptr<SettingsStore> settings;  // in-memory store when null
  bool echo_log = false;                    // also write log lines to stderr
  bool headless = true;
};

// Points in App::Frame where platform services plug in.
enum class FramePhase {
  Input,        // before physics: device input, bot input, network receive
  Physics,      // fixed-step simulation
  AfterUpdate,  // after LateUpdate: outgoing network flush
  Render,       // last: drawing (client only)
};

class App {
 public:
  explicit App(AppOptions options = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The App whose frame is running (or that a Scope selected); aborts when there is none.
  static App& Current();
  static App* CurrentOrNull();

  // Selects an App as current for a block of code outside its frame (tests, set-up).
  class Scope {
   public:
    explicit Scope(App& app);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    App* previous_;
  };

  // One frame of `dt` seconds of wall (unscaled) time: input, physics, Start and Update,
  // routines, LateUpdate, scene activation, deferred destruction, network flush, render.
  void Frame(double dt);
  // Steps frames of `dt` until `seconds` of unscaled time have passed.
  void Advance(double seconds, double dt = 1.0 / 60.0);

  // --- clock -------------------------------------------------------------------------------
  double Time() const { return time_; }  // scaled game time, seconds
  double UnscaledTime() const { return unscaled_time_; }
  float DeltaTime() const { return delta_time_; }  // scaled
  float UnscaledDeltaTime() const { return unscaled_delta_time_; }
  float TimeScale() const { return time_scale_; }
  void SetTimeScale(float scale);
  uint64_t FrameCount() const { return frame_count_; }

  // --- randomness --------------------------------------------------------------------------
  // Every draw of the game comes from here (random.h says how bits become ranges).
  Rng& Random() { return random_; }
  int RandomInt(int min, int max_exclusive);  // [min, max); min when the range is empty
  float RandomFloat(float min, float max);    // [min, max]; min when the range is empty

  // --- services ------------------------------------------------------------------------------
  SettingsStore& Settings() { return *settings_; }
  Log& GetLog() { return log_; }
  const Log& GetLog() const { return log_; }
  World& Objects() { return *world_; }
  SceneManager& Scenes() { return *scenes_; }
  RoutineScheduler& Routines() { return *routines_; }
  Input& GetInput() { return *input_; }
  AudioSettings& Audio() { return *audio_; }
  QualitySettings& Quality() { return *quality_; }
  Application& GetApplication() { return *application_; }
  const std::string& Name() const { return name_; }
  bool Headless() const { return headless_; }

  // Per-App state of type T, created on first use (the game's "statics" live here); built
  // with this App when T takes one.
  template <class T>
  T& State() {
    const size_t id = TypeSlot<T>();
    if (id < state_.size() && state_[id]) return *static_cast<T*>(state_[id].get());
    T* made;  // its constructor may make other state, so no slot is held across it
    if constexpr (std::is_constructible_v<T, App&>)
      made = new T(*this);
    else
      made = new T();
    if (id >= state_.size()) state_.resize(id + 1);
    state_[id] = std::shared_ptr<void>(made, [](void* p) { delete static_cast<T*>(p); });
    state_order_.push_back(id);
    return *made;
  }

  using FrameHook = std::function<void(App&, double dt)>;
  // Returns an id for RemoveFrameHook. Hooks of one phase run in the order added.
  int AddFrameHook(FramePhase phase, FrameHook hook);
  void RemoveFrameHook(int id);

  // Calls OnApplicationPause(paused) on every live component.
  void NotifyApplicationPause(bool paused);

 private:
  void RunHooks(FramePhase phase, double dt);

  std::string name_;
  bool headless_;
  double time_ = 0, unscaled_time_ = 0;
  float delta_time_ = 0, unscaled_delta_time_ = 0, time_scale_ = 1;
  uint64_t frame_count_ = 0;
  Rng random_;
  Log log_;
  std::unique_ptr<SettingsStore> settings_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<AudioSettings> audio_;
  std::unique_ptr<QualitySettings> quality_;
  std::unique_ptr<Application> application_;
  // Indexed by TypeSlot; looked up many times per frame, so no hashing.
  std::vector<std::shared_ptr<void>> state_;
  std::vector<size_t> state_order_;  // creation order, undone in reverse
  struct Hook {
    int id;
    FramePhase phase;
    FrameHook fn;
  };
  std::vector<Hook> hooks_;
  int next_hook_id_ = 1;
  // Declared last so objects die (and run OnDestroy) while the services above still exist.
  std::unique_ptr<RoutineScheduler> routines_;
  std::unique_ptr<SceneManager> scenes_;
  std::unique_ptr<World> world_;
};

}  // namespace engine
