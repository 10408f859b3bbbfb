/*
 * Prints some stored settings, then runs two small scenes in fixed steps to show timed routines, a
 * pause and a background load working together. The boot scene starts two independent routines
 * that affect each other only through the app's time scale: one counts down and then loads the
 * menu scene, the other stops game time for a while. Scenes are found by name, so both are
 * registered before the first is loaded. The scene that is active at the end decides the exit
 * status.
 */
#include "scenes/demo_scene.h"

#include <fmt/format.h>

#include "data/constants.h"
#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"

namespace demo {

namespace {

constexpr const char* kLaunchKey = "demoLaunchCount";

// Counts down once a second in game time, like a lobby clock.
class Countdown : public engine::Component {
 public:
  int from = 5;
  void Start() override { StartCoroutine(Tick()); }

 private:
  engine::Routine Tick() {
    // Zero is printed and waited on too: from 5 there are six lines and six waits, so the load
    // starts after 6 seconds of game time.
    for (int left = from; left >= 0; --left) {
      fmt::print("  [{:6.2f}s] clock {:02d}:{:02d}\n", app().Time(), left / 60, left % 60);
      co_await engine::Seconds(1);
    }
    fmt::print("  [{:6.2f}s] countdown over, loading \"DemoMenu\" in the background\n",
               app().Time());
    auto op = app().Scenes().LoadSceneAsync("DemoMenu");
    // Holds the loaded scene back until the loop below lets it in, so the ready state can be
    // printed first.
    op->allowSceneActivation = false;
    while (!op->IsDone()) {
      // The second test makes the message print once, since the flag is set right after it.
      if (op->Progress() >= 0.9f && !op->allowSceneActivation) {
        fmt::print("  [{:6.2f}s] load at {:.0f}%, activating\n", app().Time(),
                   op->Progress() * 100);
        op->allowSceneActivation = true;
      }
      co_await engine::NextFrame();
    }
  }
};

// Pauses game time for two real seconds to show that routines wait in scaled time.
class Pauser : public engine::Component {
 public:
  void Start() override { StartCoroutine(Pause()); }

 private:
  engine::Routine Pause() {
    co_await engine::Seconds(2.5);
    fmt::print("  [{:6.2f}s] time scale 0 for 2 real seconds\n", app().Time());
    app().SetTimeScale(0);
    // This wait must run in real time: at time scale 0 a wait in game seconds would not end, and
    // the scale would stay 0.
    co_await engine::SecondsRealtime(2);
    app().SetTimeScale(1);
    fmt::print("  [{:6.2f}s] time scale 1 again (unscaled {:.2f}s)\n", app().Time(),
               app().UnscaledTime());
  }
};

void BuildBoot(engine::App& app) {
  app.Objects().Create("Clock")->AddComponent<Countdown>();
  app.Objects().Create("Pauser")->AddComponent<Pauser>();
}

void BuildMenu(engine::App& app) {
  app.Objects().Create("Menu");
  fmt::print("  [{:6.2f}s] scene \"DemoMenu\" active\n", app.Time());
}

}  // namespace

int Run(engine::App& app, double seconds) {
  // Held for the whole run. Some of the reads below, such as getTotalCash, are given no app.
  engine::App::Scope scope(app);
  auto& store = app.Settings();
  const int launches = store.GetInt(kLaunchKey) + 1;
  // Saved before the scenes run, so a launch counts even if the run ends badly.
  store.SetInt(kLaunchKey, launches);
  store.Save();

  fmt::print("stored settings (launch {}):\n", launches);
  fmt::print("  playerName        {} (fresh default each read until one is stored: {})\n",
             data::keys::ReadPlayerName(app), data::keys::ReadPlayerName(app));
  fmt::print("  PlayerTotalCash   {}\n", data::PrefsManager::getTotalCash());
  fmt::print("  QualityLevel      {}\n",
             store.GetInt(data::keys::QualityLevel, data::keys::kDefaultQualityLevel));
  fmt::print("  SFXVolume         {:.7g}\n",
             store.GetFloat(data::keys::SFXVolume, data::keys::kDefaultSFXVolume));
  fmt::print("  CameraSensitivity {:.7g}\n",
             store.GetFloat(data::keys::CameraSensitivity, data::keys::kSliderCameraSensitivity));
  fmt::print("  Level0 status     {}\n", data::PrefsManager::getLevelCompleteStatus(0));
  fmt::print("  player level      {} (xp {})\n", data::Constants::playerLevel(),
             data::Constants::playerXP());

  app.Scenes().Register("DemoBoot", BuildBoot);
  app.Scenes().Register("DemoMenu", BuildMenu);
  fmt::print("running {:.1f} simulated seconds at 60 frames per second:\n", seconds);
  app.Scenes().LoadSceneNow("DemoBoot");
  app.Advance(seconds, 1.0 / 60.0);
  fmt::print("done after {} frames; active scene \"{}\"\n", app.FrameCount(),
             app.Scenes().ActiveScene());
  // Success needs enough `seconds`: six of countdown and two of pause come before the load, so a
  // run of 5 returns 1.
  return app.Scenes().ActiveScene() == "DemoMenu" ? 0 : 1;
}

}  // namespace demo
