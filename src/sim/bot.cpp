/*
 * Plays the game through its user interface as a player would, driven by a frame hook that calls
 * Act in the input phase. Act picks what to do from what is on screen: an advert first, then the
 * match or leaving it, then the menu. Menu steps do at most one thing per call and set next_
 * through Did or Wait, which spaces actions out in unscaled time; match steps run every frame.
 * Begin must be called before anything happens.
 */
#include "sim/bot.h"

#include <string_view>

#include <fmt/format.h>

#include "common/game_mode.h"
#include "lobby/room_listing_item.h"
#include "platform/ads/ad_screen.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "scenes/menu/menu_scene.h"
#include "sim/advert_hands.h"

namespace sim {

namespace {

constexpr const char* kMenu = "MenuCanvas";
constexpr std::string_view kCaptureArea = common::NameOf(common::GameMode::CaptureArea);

template <class T>
T* ComponentOf(engine::GameObject* o) {
  return o ? o->GetComponent<T>() : nullptr;
}

// A missing object or component reads as empty text, so callers need no null check of their own.
std::string FieldText(engine::GameObject* o) {
  const auto* field = ComponentOf<engine::InputField>(o);
  return field ? field->text() : std::string();
}

std::string ChildText(engine::GameObject& o, const std::string& child) {
  engine::Transform* t = o.transform().Find(child);
  const auto* text = t ? t->gameObject().GetComponent<engine::Text>() : nullptr;
  return text ? text->text : std::string();
}

}  // namespace

Bot::Bot(engine::App& app, BotPlan plan)
    : app_(app), plan_(std::move(plan)), hands_(app), rng_(plan_.seed) {
  // The hook captures this, so the destructor has to remove it before the bot is gone.
  hook_ = app_.AddFrameHook(engine::FramePhase::Input, [this](engine::App&, double) { Act(); });
  gunPages_ = rng_.RangeInclusive(0, 4);
}

Bot::~Bot() {
  app_.RemoveFrameHook(hook_);
}

void Bot::Begin(double delay) {
  begun_ = true;
  next_ = app_.UnscaledTime() + delay;
}

// released_ stays set, so HeldAtJoin lets this join and later ones pass; next_ is what spreads the
// released bots' taps over time.
void Bot::ReleaseJoin(double delay) {
  released_ = true;
  atJoin_ = false;
  next_ = app_.UnscaledTime() + delay;
  doing_ = "about to join";
}

// Only records the wish; Act carries it out. leave_ goes from Tapping to Away when the menu scene
// appears, and back to None when a match scene is active again.
void Bot::Leave(bool comeBack, double backAfter) {
  leave_ = LeaveState::Tapping;
  comeBack_ = comeBack;
  backAfter_ = backAfter;
  next_ = app_.UnscaledTime();
}

// Tries Home before Pause, because Home lies on the pause panel: the first call usually opens the
// panel and a later one taps Home.
bool Bot::LeaveStep() {
  constexpr const char* kCanvas = "MatchCanvas";
  if (hands_.Tap(kCanvas, "GamePaused/HomeButton")) {
    Did("tapped Home to leave the match", 0.1, 0.2);
    return true;
  }
  if (hands_.Tap(kCanvas, "PauseButton")) {
    Did("tapped Pause to leave the match", 0.3, 0.8);
    return true;
  }
  Wait("looking for the way out of the match");
  return false;
}

// True means the bot is held and the caller must not tap. It looks again every 0.05 s, so atJoin_
// tells an outside coordinator that this bot is ready until ReleaseJoin clears it.
bool Bot::HeldAtJoin() {
  if (!plan_.holdJoin || released_) return false;
  atJoin_ = true;
  Wait("ready to join with the others", 0.05);
  return true;
}

// For an action that succeeded: the next one comes after a random think time between the two
// bounds. Wait uses a fixed time instead.
void Bot::Did(std::string what, double minThink, double maxThink) {
  doing_ = std::move(what);
  next_ = app_.UnscaledTime() + rng_.Uniform(minThink, maxThink);
}

void Bot::Wait(std::string what, double seconds) {
  doing_ = std::move(what);
  next_ = app_.UnscaledTime() + seconds;
}

void Bot::Act() {
  if (!begun_) return;
  // An advert lies over every scene: it is watched first.
  if (hands_.Shown(adnet::kScreenObject, "Backdrop")) {
    if (app_.UnscaledTime() >= next_) Advert();
    return;
  }
  if (app_.Scenes().ActiveScene() != scenes::menu::kSceneName) {
    if (leave_ == LeaveState::Tapping) {
      if (app_.UnscaledTime() >= next_) LeaveStep();
      return;
    }
    leave_ = LeaveState::None;  // back in a match
    return MatchStep();
  }
  // Reaching the menu while Tapping means the way out worked. backAfter_ then delays the first
  // menu step, and without comeBack_ the bot stays idle here.
  if (leave_ != LeaveState::None) {
    if (leave_ == LeaveState::Tapping) {
      leave_ = LeaveState::Away;
      rejoins_ = true;
      match_.reset();  // the next match scene has a body of its own
      Wait(comeBack_ ? "out of the match for a while" : "left the match", backAfter_);
      return;
    }
    if (!comeBack_) return;
  }
  if (app_.UnscaledTime() >= next_) MenuStep();
}

// Picking takes two calls: the first opens the list, the next taps the entry. True means something
// was tapped and the caller should end its step; false means the option is already chosen or no
// tap was possible.
bool Bot::Choose(engine::Dropdown* dropdown, const std::string& option) {
  if (!dropdown) return false;
  if (dropdown->IsExpanded()) {
    if (hands_.Tap(Hands::DropdownEntry(*dropdown, option))) {
      Did("picked " + option);
      return true;
    }
    return false;
  }
  // The empty check must come first, as value() indexes into options.
  if (dropdown->options.empty() || dropdown->options[dropdown->value()].text == option)
    return false;
  if (hands_.Tap(&dropdown->gameObject())) {
    Did("opened a list to pick " + option, 0.2, 0.5);
    return true;
  }
  return false;
}

// What a player does at each screen of the menu, the top-most screen first.
void Bot::MenuStep() {
  const auto shown = [&](const char* path) { return hands_.Shown(kMenu, path); };
  const auto tap = [&](const char* path, const char* what) {
    if (hands_.Tap(kMenu, path)) {
      Did(what);
      return true;
    }
    Wait(std::string("could not tap ") + path);
    return false;
  };

  if (shown("MessagePanel")) {
    tap("MessagePanel/Close", "closed a message");
    return;
  }
  if (shown("ErrorInConnection")) {
    tap("ErrorInConnection/Retry", "retried the connection");
    return;
  }
  // Checked before the creation form, so the panel is closed and the attempt counted before
  // CustomForm works out the next name.
  if (shown("FailRoomCreation")) {
    ++createAttempts_;  // the name is taken: the next try adds a number
    tap("FailRoomCreation/Close", "closed the failed room creation");
    return;
  }
  if (shown("LoadingConnectToMaster")) return Wait("connecting");
  if (shown("LoadingJoinRoom")) return Wait("joining a room");
  if (shown("LoadingSimpleGame")) return Wait("loading");

  if (shown("GetPlayerName")) {
    engine::GameObject* field = hands_.Find(kMenu, "GetPlayerName/PlayerName");
    if (FieldText(field) != plan_.name) {
      // If typing fails, next_ is left alone and the bot tries again on the next frame.
      if (hands_.Type(field, plan_.name)) Did("typed the name " + plan_.name, 0.8, 2.0);
      return;
    }
    tap("GetPlayerName/Save", "saved the name");
    return;
  }
  // Later panels of the menu canvas lie over earlier ones: the mode choice over the online
  // menu, the online menu over the home screen.
  if (shown("ModeSelection")) {
    tap("ModeSelection/Online", "tapped Online");
    return;
  }
  if (!shown("OnlineMenu")) {
    if (!askedForCash_ && shown("Home/Reward_cash")) {
      // Set before the tap, so a failed tap is not repeated and cannot keep the bot from Play.
      askedForCash_ = true;
      tap("Home/Reward_cash", "asked for free cash");
      return;
    }
    if (shown("Home")) tap("Home/Play", "tapped Play");
    return;
  }

  if (shown("OnlineMenu/CreateRoom")) {
    // A bot whose plan does not need this screen backs out of it; the room list below does the
    // same.
    if (plan_.custom && MakesRoom()) {
      if (!CustomForm()) Wait("filling the custom room form");
    } else {
      tap("OnlineMenu/CreateRoom/Back", "left the custom room screen");
    }
    return;
  }
  if (shown("OnlineMenu/RoomList")) {
    if (plan_.custom && !MakesRoom()) {
      if (!RoomRow()) Wait("looking for room " + plan_.roomName, 0.25);
    } else {
      tap("OnlineMenu/RoomList/Back", "left the room list");
    }
    return;
  }
  if (shown("OnlineMenu/PlayerList")) {
    tap("OnlineMenu/PlayerList/Back", "left the player list");
    return;
  }
  if (shown("OnlineMenu/GunSelectionMultiplayer")) {
    // Region goes first and its success skips Gun, so one step never does both.
    if (!Region() && !Gun()) Wait("in the gun shop");
    return;
  }
  if (shown("OnlineMenu/ModeSelectionMultiplayer")) {
    if (!ModeChoice()) Wait("choosing a mode");
    return;
  }
  Wait("connecting");
}

bool Bot::Advert() {
  if (DealWithAdvert(hands_) != AdvertStep::Closed) {
    Wait("watching an advert", 0.5);
    return false;
  }
  Did("closed an advert");
  return true;
}

bool Bot::Region() {
  auto* dropdown = ComponentOf<engine::Dropdown>(hands_.Find(kMenu, "OnlineMenu/Region"));
  return Choose(dropdown, plan_.regionName);
}

bool Bot::Gun() {
  const char* start = "OnlineMenu/GunSelectionMultiplayer/StartGame";
  // With gunPages_ at 2, the bot taps NextGun twice, then StartGame if it shows, and otherwise
  // keeps paging until it does.
  if (paged_ < gunPages_ || !hands_.Shown(kMenu, start)) {
    // Look at a few guns, then on to one that is owned (a shop guns start shows only then).
    if (!hands_.Tap(kMenu, "OnlineMenu/GunSelectionMultiplayer/NextGun")) return false;
    ++paged_;
    Did("looked at the next gun", 0.3, 0.8);
    return true;
  }
  if (!hands_.Tap(kMenu, start)) return false;
  Did("picked a gun");
  return true;
}

bool Bot::ModeChoice() {
  const char* button = "OnlineMenu/ModeSelectionMultiplayer/PropHunt";
  if (plan_.custom)
    button = MakesRoom() ? "OnlineMenu/ModeSelectionMultiplayer/CreateRoom"
                              : "OnlineMenu/ModeSelectionMultiplayer/Rooms";
  else if (plan_.mode == kCaptureArea)
    button = "OnlineMenu/ModeSelectionMultiplayer/CaptureArea";
  // Without a custom room this button is the join itself, so the hold belongs here. Custom joiners
  // are held in RoomRow instead, and room creators are not held.
  if (!plan_.custom && HeldAtJoin()) return true;
  if (!hands_.Tap(kMenu, button)) return false;
  Did(std::string("tapped ") + button);
  return true;
}

// Each call changes one thing and returns true, so the form fills over several steps and Create is
// tapped only when nothing before it acted. After one failed creation, "Den" becomes "Den #2".
bool Bot::CustomForm() {
  const std::string base = "OnlineMenu/CreateRoom/";
  const std::string name = createAttempts_ == 0
                               ? plan_.roomName
                               : fmt::format("{} #{}", plan_.roomName, createAttempts_ + 1);
  engine::GameObject* field = hands_.Find(kMenu, base + "RoomName");
  if (FieldText(field) != name) {
    if (!hands_.Type(field, name)) return false;
    Did("typed the room name " + name, 0.8, 2.0);
    return true;
  }
  const auto dropdown = [&](const char* n) {
    return ComponentOf<engine::Dropdown>(hands_.Find(kMenu, base + n));
  };
  const std::string mode = plan_.mode == kCaptureArea ? "Capture Area" : "Prop Hunt";
  if (Choose(dropdown("GameMode"), mode)) return true;
  if (Choose(dropdown("MaxPlayer"), std::to_string(plan_.players))) return true;
  if (Choose(dropdown("TotalRounds"), std::to_string(plan_.rounds))) return true;
  if (Choose(dropdown("RoundTime"), std::to_string(plan_.minutes))) return true;
  if (!hands_.Tap(kMenu, base + "Create")) return false;
  Did("created the room " + name);
  return true;
}

// Taps the first visible row that fits and is not full. The prefix test lets a plan for "Den" find
// "Den #2"; false makes MenuStep look again after 0.25 s.
bool Bot::RoomRow() {
  engine::GameObject* content = hands_.Find(kMenu, "OnlineMenu/RoomList/List/Content");
  if (!content) return false;
  for (engine::Transform* t : content->transform().Children()) {
    engine::GameObject& row = t->gameObject();
    if (!Hands::Shown(&row)) continue;
    const std::string name = ChildText(row, "RoomName");
    // The creator may have had to add a number to a taken name.
    if (name.rfind(plan_.roomName, 0) != 0 || ChildText(row, "RoomFull") == "Room Full") continue;
    // Held only once a fitting row exists, so being ready also means the room was seen.
    if (HeldAtJoin()) return true;
    if (!hands_.Tap(&row)) return false;
    Did("tapped the row of " + name);
    return true;
  }
  return false;
}

// Ignores next_, unlike the menu. The MatchBot is made on first use and kept until Act drops it
// after a leave.
void Bot::MatchStep() {
  // Input every frame, as thumbs on a screen give it.
  if (!match_) match_ = std::make_unique<MatchBot>(app_, rng_, plan_.mode == kCaptureArea);
  doing_ = "playing";
  match_->Think();
}

}  // namespace sim
