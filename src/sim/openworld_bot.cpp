/*
 * Plays an open-world run from the menu to its end through taps, axes and buttons, driven once per
 * frame by an Input-phase hook. Act deals with adverts first, then hands the frame to Menu or
 * InRun by active scene; InRun answers whichever panel is up and calls Play when none is. Play
 * picks a target, lets ItemShooter or the retreat from the neighbour set the wanted look, and ends
 * in TurnAndFire. The stages share next_, a deadline on unscaled time that InRun zeroes before
 * each Play, and progress leaves through onEvent.
 */
#include "sim/openworld_bot.h"

#include <algorithm>
#include <cmath>

#include "data/prefs_manager.h"
#include "offline/game_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/kits/ai_patrol.h"
#include "platform/kits/fps_input.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/nav_mesh.h"
#include "platform/physics/collider.h"
#include "scenes/menu/menu_scene.h"
#include "scenes/openworld/openworld_scene.h"
#include "sim/advert_hands.h"
#include "sim/steering.h"

namespace sim {

namespace {

using engine::GameObject;
using engine::Vector3;
namespace input = kits::input;

constexpr float kShootFrom = 6.0f;   // metres from an item, flat
constexpr float kKeepAway = 12.0f;   // from the neighbour
constexpr double kGiveUp = 25.0;     // seconds on one item before trying another
constexpr double kHintAfter = 20.0;  // seconds without a shot before asking for a hint
constexpr const char* kCanvas = "OpenWorldCanvas";
constexpr const char* kMenuCanvas = "MenuCanvas";

float FlatDistance(const Vector3& a, const Vector3& b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

OpenWorldBot::OpenWorldBot(engine::App& app) : app_(app), hands_(app) {
  hook_ = app_.AddFrameHook(engine::FramePhase::Input, [this](engine::App&, double dt) { Act(dt); });
}

OpenWorldBot::~OpenWorldBot() {
  // The hook captures this, so it has to be gone before the bot's members are.
  app_.RemoveFrameHook(hook_);
}

void OpenWorldBot::Emit(OpenWorldEvent e) {
  // The time is stamped here, which is why callers pass 0 for t.
  e.t = app_.Time();
  if (onEvent) onEvent(e);
}

std::string OpenWorldBot::TextAt(const std::string& path) const {
  if (GameObject* o = hands_.Find(kCanvas, path))
    if (auto* text = o->GetComponent<engine::Text>()) return text->text;
  return {};
}

void OpenWorldBot::Act(double dt) {
  if (done_) return;
  engine::App::Scope scope(app_);
  // An advert lies over every scene: it is dealt with first, as a player would.
  if (const AdvertStep step = DealWithAdvert(hands_); step != AdvertStep::None) {
    doing_ = step == AdvertStep::Closed ? "closed an advert" : "watching an advert";
    return;
  }
  const std::string& scene = app_.Scenes().ActiveScene();
  if (scene == scenes::menu::kSceneName) return Menu();
  if (scene == scenes::openworld::kSceneName && app_.Objects().Find(kCanvas)) InRun(dt);
}

void OpenWorldBot::Menu() {
  if (app_.UnscaledTime() < next_) return;
  next_ = app_.UnscaledTime() + 0.4;  // a look and a tap, as a person does
  if (hands_.Shown(kMenuCanvas, "ModeSelection/OpenWorld")) {
    if (hands_.Tap(kMenuCanvas, "ModeSelection/OpenWorld")) doing_ = "chose the open world";
  } else if (hands_.Shown(kMenuCanvas, "Home/Play")) {
    if (hands_.Tap(kMenuCanvas, "Home/Play")) doing_ = "tapped Play";
  }
}

void OpenWorldBot::InRun(double dt) {
  const auto shown = [&](const std::string& path) { return hands_.Shown(kCanvas, path); };
  engine::Input& in = app_.GetInput();
  const auto still = [&] {
    in.SetAxis(input::kHorizontal, 0);
    in.SetAxis(input::kVertical, 0);
    in.SetAxis(input::kMouseX, 0);
    in.SetAxis(input::kMouseY, 0);
    if (firing_) in.ReleaseButton(input::kFire);
    firing_ = false;
  };
  if (shown("ObjectiveLevel/Start")) {
    still();
    // The panel stays up for several frames, so this runs once: repeating it would push next_
    // forward each frame and the tap would never come. Cash is read before the run starts, so 500
    // now and 650 at the end reports 150.
    if (!started_) {
      started_ = true;
      next_ = app_.UnscaledTime() + 0.5;  // the objective is read first
      cashBefore_ = data::PrefsManager::getTotalCash();
      standing_.Take(app_);
    }
    if (app_.UnscaledTime() >= next_ && hands_.Tap(kCanvas, "ObjectiveLevel/Start")) {
      // What the start screen said, read before the tap.
      Emit({0, "run_start", TextAt("ObjectiveLevel/Objective"), 0, 0, {}});
      doing_ = "started the run";
      lastShotAt_ = app_.Time();
    }
    return;
  }
  if (shown("GameComplete")) {
    still();
    // The result waits for the bottom button, so the stars and texts are not read before the panel
    // has got that far.
    if (!shown("GameComplete/BottomButton") || ended_) return;
    ended_ = done_ = true;
    int stars = 0;
    if (GameObject* s = hands_.Find(kCanvas, "GameComplete/Stars"))
      for (engine::Transform* star : s->transform().Children()) stars += star->gameObject().ActiveSelf();
    Emit({0, "run_complete", TextAt("GameComplete/Best time value"), stars,
          data::PrefsManager::getTotalCash() - cashBefore_, TextAt("ControllerButton/Timer")});
    return;
  }
  if (shown("GameFailed")) {
    still();
    if (shown("GameFailed/RevivePanel")) {
      if (app_.UnscaledTime() < next_) return;
      if (hands_.Tap(kCanvas, "GameFailed/RevivePanel/ReviveNow")) {
        doing_ = "asked for a revive";
        Emit({0, "revive_asked", TextAt("GameFailed/FailedMsg"), 0, 0, {}});
      }
      return;
    }
    if (!ended_) {
      // Give a revive the time a video takes; without one the run is over.
      if (next_ == 0) next_ = app_.UnscaledTime() + 3.0;
      if (app_.UnscaledTime() < next_) return;
      ended_ = done_ = failed_ = true;
      Emit({0, "run_failed", TextAt("GameFailed/FailedMsg"), 0, 0, TextAt("ControllerButton/Timer")});
    }
    return;
  }
  if (shown("LoadingPanel")) return still();
  next_ = 0;
  Play(dt);
}

void OpenWorldBot::Play(double dt) {
  engine::Input& in = app_.GetInput();
  // Cleared before the early return below, so a missing hunter does not leave the bot walking on
  // last frame's axes.
  in.SetAxis(input::kHorizontal, 0);
  in.SetAxis(input::kVertical, 0);
  const std::optional<HunterView> me = SeeHunter();
  if (!me) return;
  const Vector3 feet = me->feet;
  const float yaw = me->yaw, pitch = me->pitch;
  const double now = app_.Time();
  kits::WeaponBehavior* weapon = me->weapon;
  if (const int shots = TendWeapon(weapon, lastBullets_, in); shots > 0) {
    shots_ += shots;
    lastShotAt_ = now;
  }
  // A new gun: the unlock message changes.
  if (const std::string unlock = TextAt("ControllerButton/WeaponSwitchText");
      !unlock.empty() && unlock != lastUnlock_) {
    // The text may stay up for many frames; remembering it counts one gun per message.
    lastUnlock_ = unlock;
    ++guns_;
    Emit({0, "gun_earned", unlock, 0, 0, {}});
  }
  standing_.Sweep([&](const std::string& kind, GameObject* object) {
    ++destroyed_;
    Emit({0, "item_destroyed", kind, 0, 0, {}});
    // Letting go here makes the choice below pick again in this same frame.
    if (target_ && target_.Get() == object) target_ = nullptr;
  });
  // Nothing shot for a while: a hint shows where the items are (the bot already knows; a
  // player would ask here).
  if (now - lastShotAt_ > kHintAfter && hands_.Shown(kCanvas, "ControllerButton/HintButton") &&
      !hands_.Shown(kCanvas, "ControllerButton/HintRunning") && hints_ < 3) {
    if (hands_.Tap(kCanvas, "ControllerButton/HintButton")) {
      ++hints_;
      // Restarts the twenty-second wait, so the next hint is not asked for on the following frame.
      lastShotAt_ = now;
      Emit({0, "hint_used", TextAt("ControllerButton/HintCount"), 0, 0, {}});
    }
  }

  GameObject* neighbour = nullptr;
  for (auto* ai : app_.Objects().FindObjectsOfType<kits::AIPatrol>())
    if (ai->State() != kits::AIState::Dead && ai->gameObject().ActiveInHierarchy())
      neighbour = &ai->gameObject();
  // With no neighbour out, a point a million metres off makes both distance tests below fail
  // without a special case.
  const Vector3 n = neighbour ? neighbour->transform().Position() : Vector3(1e6f);

  std::shared_ptr<nav::NavMesh> mesh = nav::Current(app_);
  const auto walkTo = [&](const Vector3& goal) { walk_.Toward(mesh, feet, goal, now, in, 4.0f); };
  const auto corner = [&]() -> Vector3 { return walk_.Corner(feet); };

  float wantYaw = yaw, wantPitch = -5.0f;
  bool fire = false;
  const bool skippedTarget = [&] {
    return std::any_of(skipped_.begin(), skipped_.end(),
                       [&](const auto& s) { return s.Get() == target_.Get(); });
  }();
  if (target_ && (skippedTarget || now - targetSince_ > kGiveUp)) {
    skipped_.push_back(target_);
    target_ = nullptr;
  }
  if (!target_) {
    // The nearest standing item, the neighbour's side last; ones given up on after the rest.
    float best = 1e9f;
    for (auto& item : standing_.Objects()) {
      if (!item) continue;
      const Vector3 at = item->transform().Position();
      float d = FlatDistance(at, feet);
      // Penalties order the choice: within 18 m of the neighbour adds 80, given up on adds 500. An
      // item 30 m away beside the neighbour scores 110, so it loses to a free one at 60 but beats
      // a skipped one at 40, which scores 540.
      if (FlatDistance(at, n) < kKeepAway * 1.5f) d += 80;
      if (std::any_of(skipped_.begin(), skipped_.end(), [&](const auto& s) { return s.Get() == item.Get(); }))
        d += 500;
      if (d < best) {
        best = d;
        target_ = item;
      }
    }
    targetSince_ = now;
    // Without the clear, the chosen item would still be on the skipped list and the check above
    // would drop it again next frame.
    if (target_ && best >= 500) skipped_.clear();  // every one tried: a new round
  }
  // Retreat outranks the target, and fire stays false meanwhile. The goal lies 10 m from the bot
  // on the line away from the neighbour; the 0.001 added to x keeps normalize from dividing by
  // zero when both stand on the same spot, where the goal becomes 10 m along +x.
  if (neighbour && FlatDistance(n, feet) < kKeepAway) {
    // Too near the neighbour: away from it first.
    const Vector3 away = feet + glm::normalize(Vector3(feet.x - n.x, 0, feet.z - n.z) + Vector3(1e-3f, 0, 0)) * 10.0f;
    walkTo(away);
    wantYaw = YawOf(corner() - feet);
    in.PressButton(input::kSprint);
    doing_ = "keeping away from the neighbour";
  } else if (GameObject* t = target_.Get()) {
    in.ReleaseButton(input::kSprint);
    Aim aim{wantYaw, wantPitch};
    doing_ = shooter_.Step(*t, *me, now, kShootFrom, walk_, mesh, 4.0f, in, aim);
    wantYaw = aim.yaw;
    wantPitch = aim.pitch;
    fire = aim.fire;
  } else {
    doing_ = "looking for items";
  }
  // firing_ carries the trigger state between frames, and InRun uses it to release fire when a
  // panel comes up mid-shot.
  TurnAndFire(in, Look{yaw, pitch, me->look->Sensitivity()}, wantYaw, wantPitch, dt, fire, weapon,
              firing_);
}

}  // namespace sim
