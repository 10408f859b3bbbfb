// The game client under Xvfb, driven only by real SDL events as a player gives them: clicks on
// the menus, typing, keys and the mouse in the match.
#include "client/game_client.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <memory>

#include "client/bot_fill.h"
#include "client/links.h"
#include "common/records.h"
#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"
#include "platform/engine/audio.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/world.h"
#include "platform/http/fetcher.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/room/app_client.h"
#include "platform/window/event_pump.h"
#include "platform/window/gl_window.h"
#include "players/player_hunter.h"
#include "sim/bot.h"
#include "scenes/menu/menu_scene.h"
#include "sim/hands.h"
#include "server/server_loop.h"
#include "platform/render/frame_capture.h"
#include "platform/engine/ui/text.h"
#include "support/scene_pixels.h"
#include "support/sdl_events.h"
#include "support/xvfb_display.h"

namespace {

// Game time moves by this fixed step whatever the wall clock does, so a wait of 2 seconds is about
// 60 frames.
constexpr double kDt = 1.0 / 30.0;
// The canvas that Find, Shown and Click search. Things on other canvases need sim::Hands with that
// canvas named.
constexpr const char* kMenu = "MenuCanvas";

// Input helpers only queue SDL events; the client takes them in a later Frame, so a test must run
// one before it looks at the outcome. A failed ASSERT inside a helper ends that helper, not the
// test that called it.
class GameClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& display = test_support::XvfbDisplay::Shared();
    ASSERT_TRUE(display.ok()) << display.error();
    // A profile folder of its own for each process and test, emptied first, so the client starts
    // as on a first run.
    profile_ = std::filesystem::temp_directory_path() /
               ("client_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(profile_);
  }
  void TearDown() override {
    // The bot devices go before the client, because their connector was taken from it.
    others_.clear();
    client_.reset();
    std::filesystem::remove_all(profile_);
  }
  // Starts a hidden client and brings it past the consent popup to the menu. It needs a fresh
  // profile, since it waits for that popup. The 960 x 540 size matters to the tests that click at
  // fixed points.
  void Start(int bots = 0, const std::string& server = "") {
    client::ClientOptions o;
    o.profile = profile_;
    o.width = 960;
    o.height = 540;
    o.hidden = true;
    o.vsync = false;
    o.sound = false;
    o.bots = bots;
    o.server = server;
    o.seed = 11;
    std::string error;
    client_ = client::GameClient::Start(o, &error);
    ASSERT_TRUE(client_) << error;
    client_->Links().program = "true";  // no browser in tests
    // The game opens on the consent popup of its first run; the answer leads to the menu.
    ASSERT_TRUE(Until([&] { return sim::Hands::Shown(ConsentButton()); }, 2));
    // The refusing button is the one clicked, so tests that begin here run with consent refused.
    ClickAt(ConsentButton());
    ASSERT_TRUE(Until([&] { return App().Scenes().ActiveScene() == scenes::menu::kSceneName; }, 3));
  }
  // The popup is on its own canvas, which the menu's Find does not search.
  engine::GameObject* ConsentButton() {
    return sim::Hands(App()).Find("ConsentCanvas", "adsConcentPopup/RejectConsent");
  }
  engine::App& App() { return client_->App(); }

  // Steps the client and then the bot devices by the same amount, so their game clocks stay
  // together. The result is the client's alone: false once it has ended.
  bool Frame() {
    const bool on = client_->Frame(kDt);
    for (auto& o : others_) o->app->Frame(kDt);
    return on;
  }
  // Frames until `done` (true) or `seconds` of game time passed (false).
  bool Until(const std::function<bool()>& done, double seconds) {
    // The condition is tested before each frame, so one that already holds costs no frame. The
    // test after the loop counts what the last frame brought.
    for (double t = 0; t < seconds; t += kDt) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  void FramesFor(double seconds) {
    for (double t = 0; t < seconds; t += kDt) Frame();
  }

  engine::GameObject* Find(const std::string& path) { return sim::Hands(App()).Find(kMenu, path); }
  bool Shown(const std::string& path) { return sim::Hands::Shown(Find(path)); }

  Uint32 Id() { return SDL_GetWindowID(client_->Window().sdl()); }
  void Button(Uint8 button, bool down, int x, int y) {
    ASSERT_TRUE(test_support::PushButton(Id(), button, down, x, y));
  }
  // A click at the centre of what is shown at `path`, then a frame.
  void Click(const std::string& path) {
    engine::GameObject* o = Find(path);
    ASSERT_TRUE(sim::Hands::Shown(o)) << path << " is not on screen";
    ClickAt(o);
  }
  void ClickAt(engine::GameObject* o) {
    ASSERT_TRUE(sim::Hands::Shown(o));
    const engine::Vector2 c = engine::ScreenRectOf(*o).Center();
    // The interface measures y upwards from the bottom and SDL downwards from the top, so in a
    // window 540 high a centre at y = 140 is clicked at 540 - 140 = 400.
    const int x = static_cast<int>(c.x), y = client_->Window().height() - static_cast<int>(c.y);
    // Press and release are both queued before the one frame, so the whole click is handled in it.
    Button(SDL_BUTTON_LEFT, true, x, y);
    Button(SDL_BUTTON_LEFT, false, x, y);
    Frame();
  }
  void Key(SDL_Scancode code, bool down) { ASSERT_TRUE(test_support::PushKey(Id(), code, down)); }
  void Type(const std::string& text) { ASSERT_TRUE(test_support::PushText(Id(), text)); }
  // Mouse look works from relative movement, so the position is left at 0, 0 and only the deltas
  // matter.
  void Look(int dx, int dy) { ASSERT_TRUE(test_support::PushMotion(Id(), 0, 0, dx, dy)); }

  // From the first screen to the online mode choice, as a player clicks through it.
  void ToModeChoice(const std::string& name) {
    const char* choice = "OnlineMenu/ModeSelectionMultiplayer";
    // Each step waits for a screen it knows and makes one move on it, so the walk works from
    // whichever screen the menu opens on. The limit of 40 steps stops it if the menu goes round
    // without arriving.
    for (int step = 0; step < 40 && !Shown(choice); ++step) {
      Until([&] { return Shown("GetPlayerName") || Shown("ModeSelection") || Shown("Home") ||
                         Shown("OnlineMenu/GunSelectionMultiplayer/StartGame") || Shown(choice); },
            10);
      // The wait may have ended because the choice itself appeared, and then nothing more is to be
      // clicked.
      if (Shown(choice)) break;
      if (Shown("GetPlayerName")) {
        // The click gives the field the focus, which the typed text needs in order to land there.
        Click("GetPlayerName/PlayerName");
        Type(name);
        // Lets the field take the text before Save is clicked.
        Frame();
        Click("GetPlayerName/Save");
      } else if (Shown("ModeSelection")) {
        Click("ModeSelection/Online");
      } else if (Shown("OnlineMenu/GunSelectionMultiplayer/StartGame")) {
        Click("OnlineMenu/GunSelectionMultiplayer/StartGame");
      } else if (Shown("Home") && !Shown("OnlineMenu")) {
        // Home can still be showing under the online menu. Play is not clicked then; the last
        // branch just lets a frame pass.
        Click("Home/Play");
      } else {
        Frame();
      }
    }
    // Covers both ways out of the loop, and reports the failure if the steps ran out.
    ASSERT_TRUE(Until([&] { return Shown(choice); }, 10)) << "never reached the mode choice";
  }

  std::filesystem::path profile_;
  std::unique_ptr<client::GameClient> client_;
  // Devices that bots play on, apart from the client's own bots; Frame steps them along with the
  // client.
  std::vector<std::unique_ptr<client::BotDevice>> others_;
};

TEST_F(GameClientTest, ANameTypedIntoTheFirstRunFieldIsStored) {
  Start();
  ToModeChoice("Robin");
  EXPECT_EQ(App().Settings().GetString("playerName"), "Robin");
}

TEST_F(GameClientTest, TheRefusedConsentIsStoredAndTheInProcessStudioServesTheBanner) {
  Start();
  // The default of -1 tells a stored refusal, 0, from an answer that was never stored.
  EXPECT_EQ(App().Settings().GetInt("isConsentYes", -1), 0);
  // A bounded wait on the worker's answers, each delivered by the frames after it.
  bool banner = false;
  for (int i = 0; i < 10 && !banner; ++i) {
    http::Fetcher::Of(App()).WaitAnswered(5.0);
    Frame();
    Frame();
    banner = sim::Hands::Shown(sim::Hands(App()).Find("AdvertBanner", "AdvertPicture"));
  }
  EXPECT_TRUE(banner);
}

TEST_F(GameClientTest, TheHunterTurnsMovesAndFiresFromTheKeyboardAndMouse) {
  Start();
  // Someone made the room before us: we join as the second player, a hunter.
  others_.push_back(
      std::make_unique<client::BotDevice>(client_->ServerConnector(), "Ava", "Europe", "PropHunt", 5, 0));
  // The bot must be in its room before the player chooses a mode, or the player might make the
  // room and not get the hunter's part.
  ASSERT_TRUE(Until([&] { return room::AppClient(*others_[0]->app).InRoom(); }, 60))
      << others_[0]->bot->Doing();

  ToModeChoice("Robin");
  Click("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  players::PlayerHunter* hunter = nullptr;
  kits::MouseLook* look = nullptr;
  bool sawHidingPanel = false;
  // The pointers are looked up anew on each frame, since the scene and the player object appear
  // during the wait. On success they hold what the last look found.
  ASSERT_TRUE(Until(
      [&] {
        auto* m = match::NetworkManager::InstanceOf(App());
        engine::GameObject* body = m ? m->localPlayer.Get() : nullptr;
        hunter = body ? body->GetComponent<players::PlayerHunter>() : nullptr;
        look = App().Objects().FindObjectOfType<kits::MouseLook>();
        // All of these must hold together: before the hunters' phase, or without a hunter on the
        // local player, there is nothing to steer yet.
        if (!m || m->state != common::GameState::Playing ||
            m->roundState != common::RoundState::Hunter || !hunter)
          return false;
        // Hunters wait behind the panel while the props hide.
        if (App().Objects().Find("WaitForPropsHidingPanel")) {
          // Noted on the way, because the panel is gone by the time the wait succeeds.
          sawHidingPanel = true;
          return false;
        }
        return look && look->IsActiveAndEnabled() && look->inputAllowed;
      },
      120))
      << "no hunter in play";
  EXPECT_TRUE(sawHidingPanel) << "the hunter waited behind the hiding panel first";
  // One more frame lets the event pump act on the look being enabled before the capture is
  // checked.
  Frame();
  ASSERT_TRUE(client_->Events().Captured()) << "playing captures the pointer";

  const float yaw = look->Yaw();
  Look(100, 0);
  Frame();
  // The turn is the pixels moved times the axis value of a pixel times the sensitivity, so the
  // check follows a change in either factor.
  EXPECT_NEAR(look->Yaw() - yaw, 100 * window::kMouseAxisPerPixel * look->Sensitivity(), 0.01f);

  const engine::Vector3 from = hunter->fpsPlayer->transform().Position();
  // A single press event is enough: the key counts as held through the frames until its release is
  // queued.
  Key(SDL_SCANCODE_W, true);
  FramesFor(1.0);
  Key(SDL_SCANCODE_W, false);
  Frame();
  const engine::Vector3 to = hunter->fpsPlayer->transform().Position();
  // Height is left out of the distance, so dropping or climbing does not count as walking.
  EXPECT_GT(glm::length(engine::Vector3(to.x - from.x, 0, to.z - from.z)), 1.0f) << "W walks";

  kits::PlayerWeapons* weapons = App().Objects().FindObjectOfType<kits::PlayerWeapons>();
  ASSERT_TRUE(weapons && weapons->CurrentWeapon());
  const int bullets = weapons->CurrentWeapon()->bulletsLeft;
  // The centre of the 960 x 540 window. The button stays down for 0.3 seconds, about 9 frames, so
  // the weapon has time to fire.
  Button(SDL_BUTTON_LEFT, true, 480, 270);
  FramesFor(0.3);
  Button(SDL_BUTTON_LEFT, false, 480, 270);
  Frame();
  EXPECT_LT(weapons->CurrentWeapon()->bulletsLeft, bullets) << "the left button fires";
  bool heard = false;
  // Reads what each source has played, not what is playing now, so a shot that has already ended
  // still counts.
  for (engine::AudioSource* a : App().Objects().FindObjectsOfType<engine::AudioSource>())
    for (const auto& played : a->History()) heard |= played.clip == "sfx/gunshot";
  EXPECT_TRUE(heard) << "the shot is heard";

  // Esc opens the pause panel (the pointer goes free); Esc again resumes.
  Key(SDL_SCANCODE_ESCAPE, true);
  Key(SDL_SCANCODE_ESCAPE, false);
  Frame();
  EXPECT_FALSE(client_->Events().Captured());
  EXPECT_TRUE(App().Objects().Find("ResumeButton")) << "paused";
  Key(SDL_SCANCODE_ESCAPE, true);
  Key(SDL_SCANCODE_ESCAPE, false);
  Frame();
  EXPECT_FALSE(App().Objects().Find("ResumeButton")) << "resumed";
  Button(SDL_BUTTON_LEFT, true, 480, 500);  // a click on the game view takes the pointer back
  Button(SDL_BUTTON_LEFT, false, 480, 500);
  Frame();
  EXPECT_TRUE(client_->Events().Captured());
}

TEST_F(GameClientTest, EscPausesAndResumesTheOfflineScenesWhosePauseReachesTheSettings) {
  struct Case {
    const char* canvas;
    const char* start;
    // Listed from the last screen back to the first, so a screen further on wins over an earlier
    // one still showing. NextGun is tapped only while StartGame is not shown.
    std::vector<std::string> menu;  // tapped, the first shown of them, until the run's start shows
  };
  const Case cases[] = {
      {"LevelCanvas", "ObjectiveLevel/StartButton",
       {"GunSelection/StartGame", "GunSelection/NextGun", "LevelSelection/LevelGrid/Level1",
        "ModeSelection/LevelMode",
        "Home/Play"}},
      {"OpenWorldCanvas", "ObjectiveLevel/Start", {"ModeSelection/OpenWorld", "Home/Play"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.canvas);
    Start();
    // Made after Start, because each case has a new client and so a new App.
    sim::Hands hands(App());
    // Looks on the canvas of the case's own scene, while the fixture's Shown looks on the menu's.
    const auto shown = [&](const std::string& path) { return sim::Hands::Shown(hands.Find(c.canvas, path)); };
    for (int step = 0; step < 20 && !shown(c.start); ++step) {
      Until([&] {
        // The name screen ends the wait too: it is not in the case's list, and without it the
        // first run would stall there.
        if (shown(c.start) || Shown("GetPlayerName")) return true;
        for (const std::string& path : c.menu)
          if (Shown(path)) return true;
        return false;
      }, 10);
      if (Shown("GetPlayerName")) {
        Click("GetPlayerName/PlayerName");
        Type("Robin");
        Frame();
        Click("GetPlayerName/Save");
        continue;
      }
      for (const std::string& path : c.menu)
        if (Shown(path)) {
          Click(path);
          // One tap a step, since it may change which screen is showing; the next step looks
          // again.
          break;
        }
    }
    ASSERT_TRUE(Until([&] { return shown(c.start); }, 20)) << "the run's start screen never showed";
    // An interstitial over the start screen is closed first, as a player closes it.
    const auto advert = [&] { return sim::Hands::Shown(hands.Find("AdvertScreen", "CloseAdvert")); };
    // Whether an advert appears is left open. If one does, it would take the click meant for the
    // start button, so it is closed first.
    if (App().Objects().Find("AdvertScreen")) {
      ASSERT_TRUE(Until(advert, 30)) << "the advert never offered its close button";
      ClickAt(hands.Find("AdvertScreen", "CloseAdvert"));
      ASSERT_TRUE(Until([&] { return !App().Objects().Find("AdvertScreen"); }, 2));
    }
    EXPECT_FALSE(client_->Events().Captured()) << "the pointer is free for the start screen";
    ClickAt(hands.Find(c.canvas, c.start));
    // Gives the scene about 15 frames to put its controls up after the start.
    FramesFor(0.5);
    ASSERT_TRUE(shown("ControllerButton/PauseButton")) << "started by a click";

    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Frame();
    EXPECT_TRUE(shown("GamePaused/ResumeButton")) << "Esc pauses";
    // Game time stands still while paused, yet frames go on, which is why the clicks on the panel
    // below still work.
    EXPECT_EQ(App().TimeScale(), 0.0f);
    EXPECT_FALSE(client_->Events().Captured()) << "the pointer is free for the pause panel";
    EXPECT_FALSE(shown("ControllerButton/ControllerButtons/FireButton"));
    ClickAt(hands.Find(c.canvas, "GamePaused/SettingsButton"));
    EXPECT_TRUE(shown("SettingPanel/SensitivitySlider")) << "the pause panel reaches the settings";
    ClickAt(hands.Find(c.canvas, "SettingPanel/BackButton"));
    EXPECT_FALSE(shown("SettingPanel"));
    EXPECT_TRUE(shown("GamePaused/ResumeButton")) << "back on the pause panel";
    // Going into the settings and back must not bring the controls up again while the run is still
    // paused.
    EXPECT_FALSE(shown("ControllerButton")) << "no controls while paused";
    ClickAt(hands.Find(c.canvas, "GamePaused/SettingsButton"));
    // Esc over the settings panel resumes the run and takes the panel away with the pause.
    Key(SDL_SCANCODE_ESCAPE, true);
    Key(SDL_SCANCODE_ESCAPE, false);
    Frame();
    EXPECT_FALSE(shown("GamePaused")) << "Esc again resumes";
    EXPECT_FALSE(shown("SettingPanel"));
    EXPECT_EQ(App().TimeScale(), 1.0f);
    EXPECT_TRUE(shown("ControllerButton/ControllerButtons/FireButton"));
    // The next case calls Start again, which waits for the consent popup, so the client must be
    // closed and its stored answer deleted.
    client_.reset();
    std::filesystem::remove_all(profile_);
  }
}

TEST_F(GameClientTest, PlayWithBotsFillsTheRoomThePlayerJoins) {
  Start();
  ToModeChoice("Robin");
  Click("OnlineMenu/ModeSelectionMultiplayer/PlayWithBots");
  // The toggle is looked up after the click and checked to be on, so a failure here is told from
  // one in filling the room.
  auto* toggle = Find("OnlineMenu/ModeSelectionMultiplayer/PlayWithBots")->GetComponent<engine::Toggle>();
  ASSERT_TRUE(toggle && toggle->isOn());
  Click("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  ASSERT_TRUE(Until([&] { return client_->Bots().Count() > 0; }, 30)) << "no bots came";
  const room::RoomInfo* info = room::AppClient(App()).CurrentRoom();
  ASSERT_TRUE(info);
  // The player takes one of the room's places, so a room for 8 would get 7 bots.
  EXPECT_EQ(client_->Bots().Count(), static_cast<int>(info->options.max_players) - 1);
  ASSERT_TRUE(Until(
      [&] {
        const room::RoomInfo* r = room::AppClient(App()).CurrentRoom();
        // The count covers the bots brought in, and the room's list those that have joined. They
        // meet, with one more for the player, when the last bot is in.
        return r && static_cast<int>(r->players.size()) == 1 + client_->Bots().Count();
      },
      90))
      << "the bots did not all join the player's room";
}

TEST_F(GameClientTest, BotsFromTheCommandLineJoinOnceThePlayerIsInARoom) {
  Start(2);
  // About 60 frames in the menu, time enough for bots that came too early to show up in the count.
  FramesFor(2);
  EXPECT_EQ(client_->Bots().Count(), 0) << "not before the player is in a room";
  ToModeChoice("Robin");
  Click("OnlineMenu/ModeSelectionMultiplayer/CaptureArea");
  ASSERT_TRUE(Until(
      [&] {
        const room::RoomInfo* r = room::AppClient(App()).CurrentRoom();
        // The player and the two bots asked for.
        return r && r->players.size() == 3;
      },
      90));
  EXPECT_EQ(client_->Bots().Count(), 2);
}

TEST_F(GameClientTest, ServerConnectsToThatServerAndBringsNoBotsUnasked) {
  prophunt_server::ServerConfig config;
  config.bind = "127.0.0.1";
  // Port 0 lets the system choose a free one; the address given to the client is built from
  // server->port().
  config.port = 0;
  std::string error;
  auto server = prophunt_server::ServerLoop::Create(config, &error);
  ASSERT_TRUE(server) << error;
  std::atomic<bool> stop{false};
  // The server must be serving before Start, because the client is given its address there. The
  // thread uses the server and the stop flag by reference, so it is joined before either goes.
  std::thread serving([&] { server->Run(stop); });
  Start(0, fmt::format("127.0.0.1:{}", server->port()));
  ToModeChoice("Robin");
  Click("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  // Real sockets: a frame takes real time here, so the wait is in frames of wall time too.
  const bool joined = Until([&] { return room::AppClient(App()).InRoom(); }, 60);
  // The checks after the thread has started are EXPECT, so a failure still reaches the join at the
  // end. Leaving with the thread unjoined would end the whole process.
  EXPECT_TRUE(joined);
  EXPECT_EQ(room::AppEmbeddedServer(App()), nullptr) << "no server of its own";
  EXPECT_TRUE(Until([&] { return server->Metrics().server.rooms == 1; }, 10))
      << "the room is on that server";
  EXPECT_GE(room::AppClient(App()).RoundTripSeconds(), 0.0);
  FramesFor(2);
  EXPECT_EQ(client_->Bots().Count(), 0) << "with --server, bots come only when asked";
  // The client closes first, while its server still runs; then the flag ends the serving loop and
  // the join returns.
  client_.reset();
  stop = true;
  serving.join();
}

// A master and a game server on 127.0.0.1, each on its own thread; the game server stops
// mid-match. The player leaves by the match's leave panel and the menu says so (drawn).
TEST_F(GameClientTest, TheMenuSaysTheConnectionWasLostWhenTheGameServerGoesMidMatch) {
  prophunt_server::ServerConfig config;
  config.bind = "127.0.0.1";
  config.port = 0;
  // Set before the game server's configuration is copied from this one, so both servers hold the
  // same key.
  config.token_key.assign(32, 'k');
  prophunt_server::ServerConfig game_config = config;
  game_config.game_server_id = 1;
  // The two servers need each other: the master is told the game server's port and instance, and
  // the game server reports to the master. The game server is made first with this pointer null,
  // and reports are dropped until it is filled in. It is atomic because the game server's thread
  // reads it.
  std::atomic<prophunt_server::ServerLoop*> master{nullptr};
  game_config.report = [&master](room::GameServerReport r) {
    if (auto* m = master.load()) m->Post(std::move(r));
  };
  std::string error;
  auto game = prophunt_server::ServerLoop::Create(game_config, &error);
  ASSERT_TRUE(game) << error;
  // Port 0 was asked for, so the address can be written only once the game server exists and its
  // real port is known.
  config.game_servers = {{1, fmt::format("127.0.0.1:{}", game->port()), game->instance()}};
  auto master_loop = prophunt_server::ServerLoop::Create(config, &error);
  ASSERT_TRUE(master_loop) << error;
  master = master_loop.get();
  std::atomic<bool> stop_master{false}, stop_game{false};
  std::thread serving_game([&] { game->Run(stop_game); });
  std::thread serving_master([&] { master_loop->Run(stop_master); });
  // The client is given just the master's address; the room count checked below shows that it was
  // led on to the game server.
  Start(0, fmt::format("127.0.0.1:{}", master_loop->port()));
  ToModeChoice("Robin");
  Click("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  // Mid-match: the scene loaded and its match controller running.
  EXPECT_TRUE(Until([&] { return match::NetworkManager::InstanceOf(App()) != nullptr; }, 60));
  EXPECT_TRUE(Until([&] { return game->Metrics().server.rooms == 1; }, 10)) << "on the game server";
  FramesFor(1.0);

  stop_game = true;
  // Joined before the wait begins, so the server's loop has ended while the master goes on
  // serving. No report can reach the master's pointer after this either.
  serving_game.join();
  engine::GameObject* leave = nullptr;
  EXPECT_TRUE(Until([&] {
    // Looked up on each frame, because the panel may appear during the wait. The pointer kept is
    // the one from the last look.
    leave = sim::Hands(App()).Find("MatchCanvas", "LeaveRoomPanel/MenuButton");
    return sim::Hands::Shown(leave);
  }, 20));
  EXPECT_EQ(room::AppClient(App()).RoomLeftCause(), room::DisconnectCause::GameServerLost);
  FramesFor(0.5);  // the panel laid out where the player sees it
  // The wait above does not end the test when it fails, so the button is checked again before it
  // is clicked.
  if (sim::Hands::Shown(leave)) ClickAt(leave);
  EXPECT_TRUE(Until([&] { return App().Scenes().ActiveScene() == scenes::menu::kSceneName; }, 20));
  EXPECT_TRUE(Until([&] { return Shown("ErrorInConnection/Text"); }, 5));
  // The menu comes back at the mode choice, not at Home, with the connection message showing.
  EXPECT_TRUE(Shown("ModeSelection"));
  EXPECT_FALSE(Shown("Home"));
  EXPECT_TRUE(room::AppClient(App()).IsConnectedAndReady()) << "still on the master";
  FramesFor(0.2);
  // Shown tells that the object is up, not that its words can be seen, so the window's own pixels
  // are taken. They are also written to a file, to be looked at after a failure.
  test_support::Picture p;
  p.rgba = client_->Capture();
  p.width = client_->Window().width();
  p.height = client_->Window().height();
  std::filesystem::create_directories("menu_shots");
  EXPECT_TRUE(render::WritePng("menu_shots/game_server_lost.png", p.rgba, p.width, p.height, &error))
      << error;
  if (engine::GameObject* text = Find("ErrorInConnection/Text")) {
    ASSERT_NE(text->GetComponent<engine::Text>(), nullptr);
    EXPECT_GT(test_support::TextInk(p, *text->GetComponent<engine::Text>(), 40).inside, 15)
        << "the panel's words are drawn";
  }
  // The client closes before the master stops, so it does not see a second lost connection.
  client_.reset();
  stop_master = true;
  serving_master.join();
}

TEST_F(GameClientTest, MissingContentStopsTheStartNamingTheFile) {
  const std::string missing = (profile_ / "no-assets-here").string();
  setenv("PROPHUNT_ASSETS", missing.c_str(), 1);
  // The fixture's Start is not used, since it demands a client and here there must be none.
  client::ClientOptions o;
  o.profile = profile_;
  o.hidden = true;
  o.sound = false;
  std::string error;
  EXPECT_FALSE(client::GameClient::Start(o, &error));
  // Cleared straight after the attempt, so tests later in this process find the real content
  // again.
  unsetenv("PROPHUNT_ASSETS");
  EXPECT_NE(error.find(missing), std::string::npos) << error;
  EXPECT_NE(error.find("regions.json"), std::string::npos) << error;
}

TEST_F(GameClientTest, QuitEndsTheLoopAndOnlyWebLinksLeave) {
  Start();
  // Start has set the link program to one that does nothing, so the accepted link opens no browser
  // and the log is what tells the two apart.
  App().GetApplication().OpenURL("file:///etc/passwd");
  App().GetApplication().OpenURL("https://example.org/privacy");
  // Opening links, refused or not, must not end the loop.
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(App().GetLog().Contains("refused to open \"file:///etc/passwd\"", engine::LogLevel::Warning));
  EXPECT_TRUE(App().GetLog().Contains("opened https://example.org/privacy"));
  App().GetApplication().Quit();
  // The frame after Quit returns false, which tells whoever runs the loop to stop.
  EXPECT_FALSE(Frame());
}

}  // namespace
