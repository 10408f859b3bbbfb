/*
 * Plays the level mode one step per frame, from a hook in the App's Input phase. Act deals with
 * adverts first, then goes by the active scene: Menu taps its way to the level, and InLevel
 * answers the level's panels or, when none is up, hands over to Play. Play looks at the hunter,
 * the items and the neighbour, chooses between walking, hiding and shooting, and ends by turning
 * and firing through the App's input. No step waits inside a call; the members remember between
 * frames what was started, told or chosen, and `next_` spaces out the taps.
 */
#include "sim/level_bot.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "data/prefs_manager.h"
#include "offline/game_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/input.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/kits/ai_character.h"
#include "platform/kits/ai_patrol.h"
#include "platform/kits/fps_input.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/star_effect.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/nav/nav_geometry.h"
#include "platform/physics/collider.h"
#include "scenes/level/level_scene.h"
#include "scenes/menu/menu_scene.h"
#include "sim/advert_hands.h"
#include "sim/steering.h"

namespace sim {

namespace {

using engine::GameObject;
using engine::Vector3;
namespace input = kits::input;

constexpr float kShootFrom = 3.0f;    // metres from an item, flat
constexpr float kDanger = 6.0f;   // the neighbour this near: away, seen or not
constexpr float kSafe = 20.0f;    // farther than this it cannot see the bot
constexpr double kCalm = 3.0;     // seconds unseen before the bot goes back to work
constexpr const char* kLevelCanvas = "LevelCanvas";
constexpr const char* kMenuCanvas = "MenuCanvas";

}  // namespace

// The hook captures `this`, so the bot must stay at one address for as long as it is registered.
LevelBot::LevelBot(engine::App& app, LevelBotPlan plan)
    : app_(app), plan_(plan), hands_(app), rng_(plan.seed), level_(plan.level) {
  hook_ = app_.AddFrameHook(engine::FramePhase::Input, [this](engine::App&, double dt) { Act(dt); });
}

// Without this the App would go on calling a destroyed bot each frame.
LevelBot::~LevelBot() {
  app_.RemoveFrameHook(hook_);
}

// Looked up afresh on each call, because loading a level brings a new canvas.
engine::GameObject* LevelBot::Canvas() const {
  return app_.Objects().Find(kLevelCanvas);
}

// Fills in the time and the 1-based level, which is why callers pass 0 for both.
void LevelBot::Emit(LevelEvent e) {
  e.t = app_.Time();
  e.level = level_ + 1;
  // The callback is optional, and calling an empty std::function would throw.
  if (onEvent) onEvent(e);
}

void LevelBot::Act(double dt) {
  if (done_) return;
  engine::App::Scope scope(app_);
  // An advert lies over every scene: it is dealt with first, as a player would.
  if (const AdvertStep step = DealWithAdvert(hands_); step != AdvertStep::None) {
    doing_ = step == AdvertStep::Closed ? "closed an advert" : "watching an advert";
    return;
  }
  const std::string& scene = app_.Scenes().ActiveScene();
  if (scene == scenes::menu::kSceneName) return Menu();
  // The level scene can be active before its canvas is found; the bot then does nothing this
  // frame. The same goes for a scene that is neither menu nor level.
  if (scene == scenes::level::kSceneName && Canvas()) return InLevel(dt);
}

// Looks for the latest step first (gun shop, level list, mode choice, Play), so the furthest panel
// shown decides the tap. At most one tap is made per call, and a tap that fails is tried again at
// the next look.
void LevelBot::Menu() {
  if (app_.UnscaledTime() < next_) return;
  next_ = app_.UnscaledTime() + 0.4;  // a look and a tap, as a person does
  const std::string button = fmt::format("LevelSelection/LevelGrid/Level{}", level_ + 1);
  const char* start = "GunSelection/StartGame";
  if (hands_.Shown(kMenuCanvas, start)) {
    if (hands_.Tap(kMenuCanvas, start)) doing_ = "started the level from the gun shop";
  } else if (hands_.Shown(kMenuCanvas, "GunSelection")) {
    // The shop is open but its start button is not shown, so the bot steps to the next gun and
    // checks again 0.4 s later.
    if (hands_.Tap(kMenuCanvas, "GunSelection/NextGun")) doing_ = "looked for an owned gun";
  } else if (hands_.Shown(kMenuCanvas, button)) {
    if (hands_.Tap(kMenuCanvas, button)) doing_ = "picked level " + std::to_string(level_ + 1);
  } else if (hands_.Shown(kMenuCanvas, "ModeSelection/LevelMode")) {
    if (hands_.Tap(kMenuCanvas, "ModeSelection/LevelMode")) doing_ = "chose the level mode";
  } else if (hands_.Shown(kMenuCanvas, "Home/Play")) {
    if (hands_.Tap(kMenuCanvas, "Home/Play")) doing_ = "tapped Play";
  }
}

// The order of the tests matters: start, failed, complete, loading, and only then play. Each
// panel's branch returns, so the bot does not walk or shoot behind a panel.
void LevelBot::InLevel(double dt) {
  GameObject* canvas = Canvas();
  if (canvas != canvas_.Get()) {
    // A level scene loaded (the first, or again after Next Level): a look before the tap.
    canvas_ = canvas;
    next_ = app_.UnscaledTime() + 0.5;
  }
  const auto shown = [&](const std::string& path) { return hands_.Shown(kLevelCanvas, path); };
  engine::Input& in = app_.GetInput();
  // Lets go of the controls when a panel is up. Axes and buttons set by Play would otherwise stay
  // as they were, since Play is not called to change them; `firing_` limits the release to a
  // button that is held.
  const auto still = [&] {
    in.SetAxis(input::kHorizontal, 0);
    in.SetAxis(input::kVertical, 0);
    in.SetAxis(input::kMouseX, 0);
    in.SetAxis(input::kMouseY, 0);
    if (firing_) in.ReleaseButton(input::kFire);
    firing_ = false;
  };
  if (shown("ObjectiveLevel/StartButton")) {
    still();
    if (app_.UnscaledTime() < next_) return;
    next_ = app_.UnscaledTime() + 0.5;
    // Set before the tap is known to land: the tap may be repeated every half second, but the
    // level is announced and its state reset once.
    if (!started_) {
      // A new level: what a player reads on the start screen and sees standing about.
      started_ = true;
      ended_ = false;
      fleeing_ = false;
      target_ = nullptr;
      walk_.Clear();
      sightings_ = 0;
      // The level's pay is found by difference: 500 now and 650 at the end is reported as 150.
      cashBefore_ = data::PrefsManager::getTotalCash();
      // Taken before play starts, since Sweep in Play reports items missing from this set.
      standing_.Take(app_);
      std::string objective;
      if (engine::GameObject* t = hands_.Find(kLevelCanvas, "ObjectiveLevel/ObjectiveText"))
        if (auto* text = t->GetComponent<engine::Text>()) objective = text->text;
      Emit({0, "level_start", 0, {}, 0, 0, objective});
    }
    if (hands_.Tap(kLevelCanvas, "ObjectiveLevel/StartButton")) doing_ = "started the level";
    return;
  }
  if (!canvas) return;
  if (shown("GameFailed")) {
    still();
    if (!ended_) {
      ended_ = true;
      std::string msg;
      if (GameObject* t = hands_.Find(kLevelCanvas, "GameFailed/FailedMsg"))
        if (auto* text = t->GetComponent<engine::Text>()) msg = text->text;
      Emit({0, "level_failed", 0, {}, 0, 0, msg});
      // A failure ends the whole run, even when later levels were asked for.
      failed_ = true;
      done_ = true;
    }
    return;
  }
  if (shown("GameComplete")) {
    still();
    // The bottom buttons may show later than the panel itself; stars and cash are read only once
    // they do.
    if (!shown("GameComplete/BottomButton")) return;
    if (!ended_) {
      ended_ = true;
      int stars = 0;
      if (GameObject* s = hands_.Find(kLevelCanvas, "GameComplete/GameCompleteStar"))
        if (auto* effect = s->GetComponent<kits::StarEffect>()) stars = effect->Count();
      Emit({0, "level_complete", 0, {}, stars, data::PrefsManager::getTotalCash() - cashBefore_, {}});
      // With 10 levels, `level_` 9 is the last, as 9 + 1 >= 10.
      const bool last = !hands_.Find(kLevelCanvas, "GameComplete") ||
                        level_ + 1 >= static_cast<int>(scenes::level::Levels(scenes::menu::AssetsDir()).levels.size());
      if (!plan_.allLevels || last) {
        done_ = true;
        return;
      }
      next_ = app_.UnscaledTime() + 0.6;
    }
    if (app_.UnscaledTime() < next_) return;
    if (hands_.Tap(kLevelCanvas, "GameComplete/BottomButton/NextButton")) {
      doing_ = "tapped Next Level";
      // Moves on only when the tap landed. Until the next start screen clears `ended_`, the
      // completion is not told again.
      ++level_;
      started_ = false;
    }
    return;
  }
  if (shown("LoadingPanel")) return still();
  next_ = 0;
  Play(dt);
}

// Decides everything anew each frame: the move axes start at zero, so the bot walks only if a
// branch below calls walkTo this time.
void LevelBot::Play(double dt) {
  engine::Input& in = app_.GetInput();
  in.SetAxis(input::kHorizontal, 0);
  in.SetAxis(input::kVertical, 0);
  const std::optional<HunterView> me = SeeHunter();
  if (!me) return;
  const Vector3 feet = me->feet;
  const float yaw = me->yaw, pitch = me->pitch;
  const double now = app_.Time();
  kits::WeaponBehavior* weapon = me->weapon;
  shots_ += TendWeapon(weapon, lastBullets_, in);

  // Items seen gone since the last look.
  standing_.Sweep([&](const std::string& kind, GameObject* object) {
    Emit({0, "item_destroyed", 0, kind, 0, 0, {}});
    // Forgetting the target at once lets the choice below pick another item in the same frame.
    if (target_ && target_.Get() == object) target_ = nullptr;
  });

  // The neighbour, when it is out and standing.
  GameObject* neighbour = nullptr;
  for (auto* ai : app_.Objects().FindObjectsOfType<kits::AIPatrol>())
    if (ai->State() != kits::AIState::Dead) neighbour = &ai->gameObject();
  if (neighbour)
    if (auto* ai = neighbour->GetComponent<kits::AIPatrol>(); ai && ai->Sightings() > sightings_) {
      sightings_ = ai->Sightings();
      Emit({0, "neighbour_sighting", 0, {}, 0, 0, {}});
    }
  // With no neighbour the distance is so large that none of the nearness tests can pass.
  const float danger = neighbour ? glm::length(Flat(neighbour->transform().Position() - feet)) : 1e9f;

  std::shared_ptr<nav::NavMesh> mesh = nav::Current(app_);
  const auto walkTo = [&](const Vector3& goal) { walk_.Toward(mesh, feet, goal, now, in); };
  const auto corner = [&]() -> Vector3 { return walk_.Corner(feet); };

  float wantYaw = yaw, wantPitch = -5.0f;
  bool fire = false;
  if (plan_.careless) {
    // Stops within 0.8 m of the spot instead of chasing the exact point. `fire` stays false
    // throughout this branch.
    if (glm::length(Flat(plan_.standAt - feet)) > 0.8f) {
      walkTo(plan_.standAt);
      wantYaw = YawOf(Flat(corner() - feet));
      doing_ = "walking out into the open";
    } else {
      doing_ = "standing in the open";
    }
  } else {
    // Out of the neighbour's sight first: when it sees the bot, or could from where it is, the
    // bot makes for the nearest place it cannot see and waits there until it has gone.
    auto* ai = neighbour ? neighbour->GetComponent<kits::AIPatrol>() : nullptr;
    const Vector3 chest = feet + Vector3(0, 1.4f, 0);
    // A chase or an attack counts as being seen even while the line of sight is broken.
    const bool seen = ai && (ai->SeesTarget() || ai->State() == kits::AIState::Chase ||
                             ai->State() == kits::AIState::Attack);
    const bool exposed = ai && danger < kSafe && ai->CanSee(chest);
    // Nearer than 6 m the bot flees whatever the neighbour sees; between 6 and 20 m only a clear
    // view of its chest counts. Each new alarm also restarts the calm period, so fleeing ends only
    // after more than 3 s without one: last alarm just before 10.0, still hiding at 12.0, back to
    // work at 13.05.
    if (seen || exposed || danger < kDanger) {
      fleeing_ = true;
      calmSince_ = -1;
    } else if (fleeing_) {
      if (calmSince_ < 0) calmSince_ = now;
      if (now - calmSince_ > kCalm) fleeing_ = false;
    }
    // With no living neighbour or no mesh, the bot goes on with the items even while `fleeing_` is
    // still set.
    if (fleeing_ && ai && mesh) {
      // Choosing a place means a sort and many sight tests, so it is done at most every half
      // second; in between the bot keeps walking to the same `hide_`.
      if (hideAt_ < 0 || now - hideAt_ > 0.5) {
        hideAt_ = now;
        // Built once, on the first flight: 20 by 30 grid points, of which those on the mesh are
        // kept.
        if (places_.empty())
          for (float x = -24; x <= 24; x += 2.5f)
            for (float z = -50; z <= 24; z += 2.5f)
              if (mesh->IsOnMesh(Vector3(x, 0, z), 0.3f)) places_.push_back(Vector3(x, 0, z));
        const Vector3 n = neighbour->transform().Position();
        // Sorted by distance from the bot in a copy, so the first place that passes is also the
        // nearest one.
        std::vector<Vector3> near = places_;
        std::sort(near.begin(), near.end(), [&](const Vector3& a, const Vector3& b) {
          return glm::length(Flat(a - feet)) < glm::length(Flat(b - feet));
        });
        bool found = false;
        int looked = 0;
        for (const Vector3& p : near) {
          if (++looked > 60) break;
          // Not toward it, out of its reach and out of its sight.
          if (glm::length(Flat(p - n)) < std::max(kDanger, glm::length(Flat(feet - n)))) continue;
          if (ai->CanSee(p + Vector3(0, 1.4f, 0))) continue;
          hide_ = p;
          found = true;
          break;
        }
        if (!found) {
          // Nowhere hidden near: as far from it as the places go.
          float best = -1;
          // Searches all the places, not just the 60 looked at above.
          for (const Vector3& p : near)
            if (float d = glm::length(Flat(p - n)); d > best) {
              best = d;
              hide_ = p;
            }
        }
      }
      walkTo(hide_);
      wantYaw = YawOf(Flat(corner() - feet));
      in.PressButton(input::kSprint);
      doing_ = "hiding from the neighbour";
    } else {
      in.ReleaseButton(input::kSprint);
      // The nearest standing item, the neighbour's side last.
      if (!target_) {
        float bestD = 1e9f;
        for (auto& item : standing_.Objects()) {
          if (!item) continue;
          const Vector3 at = item->transform().Position();
          float d = glm::length(Flat(at - feet));
          // Half the item's distance from the neighbour is taken off, and the lowest score wins.
          // An item 10 m from the bot and 4 m from the neighbour scores 8; one at 12 m and 14 m
          // scores 5 and is shot first.
          if (neighbour) d -= 0.5f * glm::length(Flat(at - neighbour->transform().Position()));
          if (d < bestD) {
            bestD = d;
            target_ = item;
          }
        }
      }
      if (GameObject* t = target_.Get()) {
        Aim aim{wantYaw, wantPitch};
        doing_ = shooter_.Step(*t, *me, now, kShootFrom, walk_, mesh, 3.0f, in, aim);
        wantYaw = aim.yaw;
        wantPitch = aim.pitch;
        fire = aim.fire;
      } else {
        doing_ = "looking for items";
      }
    }
  }
  // All branches meet here, so fleeing or standing passes `fire` as false. `firing_` is shared
  // with InLevel, which releases the button when a panel comes up.
  TurnAndFire(in, Look{yaw, pitch, me->look->Sensitivity()}, wantYaw, wantPitch, dt, fire, weapon,
              firing_);
}

}  // namespace sim
