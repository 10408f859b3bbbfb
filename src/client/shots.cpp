/*
 * Plays the game through in scripted sessions and writes what it shows as PNG files. Each session
 * drives a hidden client with a fresh profile, taps through the menus, waits on conditions and
 * takes pictures at chosen moments. Shot keeps the paths in the session's own list, which joins
 * the caller's only when the whole session has succeeded. The sessions run one after another, and
 * the first to fail ends the run with its reason in the error string they share.
 */
#include "client/shots.h"

#include <functional>
#include <memory>

#include <fmt/format.h>

#include "client/client_driver.h"
#include "client/game_client.h"
#include "common/records.h"
#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/world.h"
#include "platform/render/frame_capture.h"
#include "platform/window/gl_window.h"
#include "scenes/menu/menu_scene.h"
#include "sim/advert_hands.h"
#include "sim/hands.h"
#include "sim/level_bot.h"
#include "data/prefs_manager.h"

namespace client {

namespace {


// Where the shots go and the window they are drawn in.
struct Target {
  std::filesystem::path dir;
  int width, height;
};

// The profile is wiped before the client starts, so what an earlier run saved can't change which
// screens appear: the consent popup and the name prompt depend on it. The fixed seed replaces the
// one taken from the clock. This remove_all has no error code, so a folder that can't be removed
// throws.
ClientOptions SessionOptions(const Target& target, const std::string& tag, int bots) {
  ClientOptions o;
  o.width = target.width;
  o.height = target.height;
  o.profile = target.dir / fmt::format(".profile-{}", tag);
  std::filesystem::remove_all(o.profile);
  o.hidden = true;
  o.vsync = false;
  o.sound = false;
  o.bots = bots;
  o.seed = 7;
  return o;
}

// A driven client that writes what it shows as PNG files.
class Session : public ClientDriver {
 public:
  Session(const Target& target, const std::string& tag, int bots, std::string* error)
      : ClientDriver(SessionOptions(target, tag, bots), error), dir_(target.dir), error_(error) {}

  // Takes the name without its extension. The two frames move the game on a little, so the picture
  // is of a slightly later moment than the condition the caller waited for. A path is recorded
  // only after its file was written; on failure WritePng is given the session's error string.
  bool Shot(const std::string& name) {
    for (int i = 0; i < 2; ++i) Frame();  // animations and layout settle
    const std::vector<uint8_t> rgba = client().Capture();
    const std::filesystem::path path = dir_ / (name + ".png");
    if (!render::WritePng(path.string(), rgba, client().Window().width(),
                          client().Window().height(), error_))
      return false;
    written.push_back(path);
    return true;
  }
  // Hides the base method and passes the current mode, so a session for another mode must set the
  // field before calling this.
  bool FirstInRoom() { return ClientDriver::FirstInRoom(mode); }
  // The first run's consent popup, answered "no"; a later run moves on to the menu by itself.
  bool PastFirstScene(bool shoot) {
    auto inMenu = [&] { return app().Scenes().ActiveScene() == scenes::menu::kSceneName; };
    const auto reject = [&] { return hands().Find("ConsentCanvas", "adsConcentPopup/RejectConsent"); };
    // Waits for whichever comes first, the popup or the menu. The result is ignored because the
    // wait for the menu below decides success. The button is looked up anew on each call, so no
    // pointer to it is kept from one frame to the next.
    Until([&] { return inMenu() || sim::Hands::Shown(reject()); }, 10);
    if (sim::Hands::Shown(reject())) {
      if (shoot && !Shot("first_run_consent")) return false;
      hands().Tap(reject());
    }
    return Until(inMenu, 10) || Fail("never left the first scene");
  }
  // Through the menus to the online mode choice, showing each screen on the way when asked.
  bool ToModeChoice(bool shoot) {
    if (!PastFirstScene(shoot)) return false;
    // Called by the base walk with the name of each screen it reaches. A name without a picture
    // here returns true, as does every name when shooting is off, so only a failed picture gives
    // false.
    const auto screen = [&](const std::string& name) {
      if (!shoot) return true;
      if (name == "name") return Shot("menu_first_run_name");
      if (name == "modes") return Shot("menu_mode_selection");
      if (name == "gun shop") {
        if (!Shot("menu_online_gun_shop")) return false;
        // The open list is an extra: if the region control is missing or can't be tapped, its
        // picture is skipped and the walk goes on.
        auto* region = Find("OnlineMenu/Region");
        if (region && hands().Tap(region)) {
          Frame();
          if (!Shot("menu_region_dropdown_open")) return false;
          // Picking the region shown closes the list.
          if (auto* dropdown = region->GetComponent<engine::Dropdown>())
            hands().Tap(sim::Hands::DropdownEntry(*dropdown, "Europe"));
          Frame();
        }
        return true;
      }
      if (name == "home") {
        if (!Shot("menu_home")) return false;
        // Settings is a detour from the home screen, so Back is tapped to leave the walk where it
        // was.
        if (Tap("Home/Settings")) {
          if (!Shot("menu_settings")) return false;
          Tap("Settings/Back");
        }
      }
      return true;
    };
    if (!ClientDriver::ToModeChoice(screen)) return Fail("never reached the mode choice");
    return !shoot || Shot("menu_online_mode_choice");
  }
  // Gives false so that a caller can set the reason and leave in one statement.
  bool Fail(const std::string& why) {
    *error_ = why;
    return false;
  }
  // The match object and the local player may both be absent while a room is being joined, so the
  // pointer is tested before its fields and a missing player counts as not playing.
  bool Playing(common::RoundState side) {
    match::NetworkManager* m = Match();
    return m && m->state == common::GameState::Playing && m->roundState == side &&
           m->localPlayer.Get();
  }

  std::string mode = "PropHunt";
  std::vector<std::filesystem::path> written;

 private:
  std::filesystem::path dir_;
  std::string* error_;
};

// The menu, then Prop Hunt as the room's master: the sides' lists, a prop, the round's result, the
// leaderboard.
bool PropSession(const Target& target, std::vector<std::filesystem::path>& out,
                 std::string* error) {
  // Three bots are asked for here, as this session doesn't call FirstInRoom to have company in the
  // room.
  Session s(target, "prop", 3, error);
  if (!s.ok() || !s.ToModeChoice(true)) return false;
  s.Tap("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  // The sides' lists at the end of the lobby countdown.
  if (s.Until([&] { return s.InWorld("TeamPanel"); }, 120) && !s.Shot("prophunt_team_list"))
    return false;
  if (!s.Until([&] { return s.Playing(common::RoundState::Prop); }, 120))
    return s.Fail("the player never played a prop");
  if (!s.Shot("prophunt_prop_hiding")) return false;
  // This wait's result is ignored, so the picture is taken even if the panel is still up when the
  // limit runs out.
  s.Until([&] { return !s.InWorld("WaitForPropsHidingPanel"); }, 40);
  if (!s.Shot("prophunt_prop_in_play")) return false;
  // A round lasts its room's minutes and the hiding time; the first result is the round's.
  if (!s.Until([&] { return s.InWorld("WinnerPanel"); }, 400))
    return s.Fail("the round never ended");
  if (!s.Shot("prophunt_round_result")) return false;
  if (!s.Until([&] { return s.InWorld("Leaderboard"); }, 30))
    return s.Fail("no leaderboard after the round");
  if (!s.Shot("prophunt_leaderboard")) return false;
  out.insert(out.end(), s.written.begin(), s.written.end());
  return true;
}

// Prop Hunt joined second: a hunter behind the hiding panel, then hunting.
bool HunterSession(const Target& target, std::vector<std::filesystem::path>& out,
                   std::string* error) {
  Session s(target, "hunter", 0, error);
  if (!s.ok()) return false;
  // Comes before the menus, so the room already has its first player when this client taps the
  // mode.
  s.FirstInRoom();
  if (!s.ToModeChoice(false)) return false;
  s.Tap("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  // Both conditions are needed: the hunter's side alone would also hold after the panel has gone,
  // and the picture is meant to show the panel.
  if (!s.Until([&] { return s.Playing(common::RoundState::Hunter) && s.InWorld("WaitForPropsHidingPanel"); },
               120))
    return s.Fail("the player never waited as a hunter");
  if (!s.Shot("prophunt_hunter_behind_hiding_panel")) return false;
  if (!s.Until([&] { return !s.InWorld("WaitForPropsHidingPanel"); }, 40))
    return s.Fail("the hiding time never ended");
  if (!s.Shot("prophunt_hunter_in_play")) return false;
  out.insert(out.end(), s.written.begin(), s.written.end());
  return true;
}

// Capture Area, also joined second. One picture in play is enough, so the wait below accepts
// either side where the Prop Hunt sessions ask for a particular one through Playing.
bool CaptureSession(const Target& target, std::vector<std::filesystem::path>& out,
                    std::string* error) {
  Session s(target, "capture", 0, error);
  if (!s.ok()) return false;
  // Must precede FirstInRoom, which reads this field; otherwise the default "PropHunt" would be
  // used.
  s.mode = "CaptureArea";
  s.FirstInRoom();
  if (!s.ToModeChoice(false)) return false;
  s.Tap("OnlineMenu/ModeSelectionMultiplayer/CaptureArea");
  if (!s.Until([&] {
        match::NetworkManager* m = s.Match();
        return m && m->state == common::GameState::Playing && m->localPlayer.Get();
      }, 120))
    return s.Fail("the player never played Capture Area");
  s.Until([&] { return !s.InWorld("WaitForPropsHidingPanel"); }, 40);
  if (!s.Shot("capture_area_in_play")) return false;
  out.insert(out.end(), s.written.begin(), s.written.end());
  return true;
}

// The level mode on a device that has played up to `level` (0-based): the level list, the
// level's start screen, the bot at work on it (a car burning on the street), and the end panel.
bool LevelShots(const Target& target, std::vector<std::filesystem::path>& out,
                std::string* error, const int level, const std::string& tag) {
  // The profile's tag is "level" whatever the `tag` argument, which only prefixes the picture
  // names. A second call therefore wipes the first one's profile and starts as a first run again.
  Session s(target, "level", 0, error);
  if (!s.ok() || !s.PastFirstScene(false)) return false;
  {
    // The prefs calls take no app, so the scope makes this session's app the current one for them.
    // For level 7 the loop completes levels 0 to 6 with 1, 2, 3, 1, 2, 3 and 1 stars, then level 7
    // is unlocked. This is done before the level list is opened.
    engine::App::Scope scope(s.app());
    for (int i = 0; i < level; ++i) {
      data::PrefsManager::setLevelCompleteStatus(i, data::PrefsManager::completed);
      data::PrefsManager::setLevelsStars(i, 1 + i % 3);
    }
    data::PrefsManager::setLevelCompleteStatus(level, data::PrefsManager::unLocked);
  }
  // Either screen may come first, so the name is typed only if its prompt is showing.
  s.Until([&] { return s.Shown("GetPlayerName") || s.Shown("Home/Play"); }, 20);
  if (s.Shown("GetPlayerName")) {
    s.hands().Type(s.Find("GetPlayerName/PlayerName"), "Robin");
    s.Tap("GetPlayerName/Save");
  }
  s.Until([&] { return s.Shown("Home/Play"); }, 20);
  s.Tap("Home/Play");
  s.Tap("ModeSelection/LevelMode");
  if (!s.Until([&] { return s.Shown("LevelSelection/LevelGrid"); }, 10)) return s.Fail("no level list");
  if (!s.Shot(tag + "_selection")) return false;
  sim::LevelBotPlan plan;
  plan.level = level;
  sim::LevelBot bot(s.app(), plan);
  bool burning = false;
  // The callback only sets a flag; the picture is taken later, from the session's own loop. The
  // flag is declared before the bot, so it outlives the callback that refers to it.
  bot.onEvent = [&](const sim::LevelEvent& e) {
    if (e.kind == "item_destroyed" && e.item == "sedan") burning = true;
  };
  const auto inLevel = [&] { return s.app().Objects().Find("LevelCanvas") != nullptr; };
  if (!s.Until([&] { return inLevel() && sim::Hands(s.app()).Shown("LevelCanvas", "ObjectiveLevel"); }, 30))
    return s.Fail("the level never loaded");
  if (!s.Shot(tag + "_objective")) return false;
  if (!s.Until([&] { return !sim::Hands(s.app()).Shown("LevelCanvas", "ObjectiveLevel"); }, 10))
    return s.Fail("the level never started");
  for (int i = 0; i < 40; ++i) s.Frame();
  if (!s.Shot(tag + "_in_play")) return false;
  // Finishing also ends this wait, because a level may have no sedan destroyed. `burning` then
  // stays false and the car's picture is skipped.
  if (!s.Until([&] { return burning || bot.Done(); }, 200)) return s.Fail("the bot never finished the level");
  for (int i = 0; i < 25; ++i) s.Frame();  // the fire, then the burnt shell and its tyres
  if (burning && !s.Shot(tag + "_car_burning")) return false;
  if (!s.Until([&] { return bot.Done(); }, 200)) return s.Fail("the bot never finished the level");
  // A lost level is still a valid picture: the session succeeds and the file is named, for
  // example, level_street_failed.png.
  if (!s.Shot(tag + (bot.Failed() ? "_failed" : "_complete"))) return false;
  out.insert(out.end(), s.written.begin(), s.written.end());
  return true;
}

bool LevelSession(const Target& target, std::vector<std::filesystem::path>& out,
                  std::string* error) {
  // The street's sedan and barrels, then the kitchen and living room.
  return LevelShots(target, out, error, 7, "level_street") &&
         LevelShots(target, out, error, 10, "level_house");
}

}  // namespace

// The open world: the start screen, the town in play, and a hint's markers over the items.
bool OpenWorldSession(const Target& target, std::vector<std::filesystem::path>& out,
                      std::string* error) {
  Session s(target, "openworld", 0, error);
  if (!s.ok() || !s.PastFirstScene(false)) return false;
  // Each pass answers one screen, the name prompt before the home screen, until the mode list
  // shows. Running out of the 40 passes isn't reported here; the wait for the open world's canvas
  // fails instead.
  for (int step = 0; step < 40 && !s.Shown("ModeSelection"); ++step) {
    s.Until([&] { return s.Shown("GetPlayerName") || s.Shown("ModeSelection") || s.Shown("Home"); },
            10);
    if (s.Shown("GetPlayerName")) {
      s.hands().Type(s.Find("GetPlayerName/PlayerName"), "Robin");
      s.Tap("GetPlayerName/Save");
    } else if (s.Shown("Home") && !s.Shown("ModeSelection")) {
      s.Tap("Home/Play");
    }
  }
  s.Tap("ModeSelection/OpenWorld");
  if (!s.Until([&] { return s.InWorld("OpenWorldCanvas"); }, 20))
    return s.Fail("the open world never loaded");
  // A condition that is never true makes Until a plain pause of the given length while the game
  // keeps running. The same form is used below.
  s.Until([] { return false; }, 1);
  // An interstitial over the start screen is closed as a player closes it.
  s.Until([&] {
    sim::Hands hands = s.hands();
    return sim::DealWithAdvert(hands) == sim::AdvertStep::Closed || !s.InWorld("AdvertScreen");
  }, 15);
  // The step above can end on the closing tap, so this waits for the advert itself to be gone
  // before the start screen is pictured.
  s.Until([&] { return !s.InWorld("AdvertScreen"); }, 2);
  if (!s.Shot("openworld_start")) return false;
  s.hands().Tap("OpenWorldCanvas", "ObjectiveLevel/Start");
  s.Until([] { return false; }, 2);
  if (!s.Shot("openworld_play")) return false;
  s.hands().Tap("OpenWorldCanvas", "ControllerButton/ObjectiveButton");
  s.Until([] { return false; }, 0.3);
  if (!s.Shot("openworld_objective_list")) return false;
  // The second tap on the objective button puts the list away, so it doesn't cover the hint's
  // markers.
  s.hands().Tap("OpenWorldCanvas", "ControllerButton/ObjectiveButton");
  s.hands().Tap("OpenWorldCanvas", "ControllerButton/HintButton");
  s.Until([] { return false; }, 0.5);
  if (!s.Shot("openworld_hint")) return false;
  out.insert(out.end(), s.written.begin(), s.written.end());
  return true;
}

// Returns the paths of all pictures, or an empty list with *error set. After a failure, pictures
// and profiles already on disk stay there.
std::vector<std::filesystem::path> WriteShots(const std::filesystem::path& dir, int width,
                                              int height, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *error = fmt::format("cannot make {}: {}", dir.string(), ec.message());
    return {};
  }
  std::vector<std::filesystem::path> written;
  // The list holds plain function pointers, so a new session needs exactly this signature.
  for (auto session : {PropSession, HunterSession, CaptureSession, LevelSession, OpenWorldSession})
    if (!session(Target{dir, width, height}, written, error)) return {};
  // These must match the tags given to Session, or a profile stays among the pictures. Errors are
  // ignored here, as the pictures are already complete.
  for (const char* tag : {"level", "prop", "hunter", "capture", "openworld"})
    std::filesystem::remove_all(dir / fmt::format(".profile-{}", tag), ec);
  return written;
}

}  // namespace client
