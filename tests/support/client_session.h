#pragma once
// The whole game client in a hidden window on the test binary's own Xvfb, stepped in virtual
// time, with bots in the room when asked; taps go through the App's UI as a player's do, and
// Picture() draws the present frame and reads it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/bot_fill.h"
#include "client/game_client.h"
#include "client/links.h"
#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"
#include "platform/window/gl_window.h"
#include "sim/hands.h"
#include "support/scene_pixels.h"
#include "support/first_scene.h"
#include "support/xvfb_display.h"

namespace test_support {

class ClientSession {
 public:
  static constexpr double kDt = 1.0 / 30.0;
  static constexpr const char* kMenu = "MenuCanvas";

  // Null (with a test failure) when there is no display or the client cannot start.
  // With `firstScene` the session stays on the consent popup of the first run.
  static std::unique_ptr<ClientSession> Start(const std::string& tag, int bots, int width = 960,
                                              int height = 540, bool firstScene = false) {
    auto& display = XvfbDisplay::Shared();
    EXPECT_TRUE(display.ok()) << display.error();
    if (!display.ok()) return nullptr;
    std::unique_ptr<ClientSession> s(new ClientSession());
    s->profile_ = std::filesystem::temp_directory_path() /
                  ("client_session_" + std::to_string(getpid()) + "_" + tag);
    std::filesystem::remove_all(s->profile_);
    client::ClientOptions o;
    o.profile = s->profile_;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = false;
    o.sound = false;
    o.bots = bots;
    o.seed = 7;
    std::string error;
    s->client_ = client::GameClient::Start(o, &error);
    EXPECT_TRUE(s->client_) << error;
    if (!s->client_) return nullptr;
    s->client_->Links().program = "true";  // no browser in tests
    if (!firstScene && !PassFirstScene(*s->client_, [&] { s->Frame(); })) return nullptr;
    return s;
  }
  ~ClientSession() {
    others_.clear();
    client_.reset();
    std::filesystem::remove_all(profile_);
  }

  client::GameClient& client() { return *client_; }
  engine::App& app() { return client_->App(); }
  sim::Hands hands() { return sim::Hands(app()); }

  void Frame() {
    client_->Frame(kDt, false);
    for (auto& o : others_) o->app->Frame(kDt);
  }
  bool Until(const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds; t += kDt) {
      if (done()) return true;
      Frame();
    }
    return done();
  }
  engine::GameObject* Find(const std::string& path) { return hands().Find(kMenu, path); }
  bool Shown(const std::string& path) { return sim::Hands::Shown(Find(path)); }
  bool InWorld(const char* name) { return app().Objects().Find(name) != nullptr; }
  bool Tap(const std::string& path) {
    const bool tapped = hands().Tap(kMenu, path);
    for (int i = 0; i < 3; ++i) Frame();
    return tapped;
  }
  Picture Shot() {
    for (int i = 0; i < 2; ++i) Frame();  // layout settles
    Picture p;
    p.rgba = client_->Capture();
    p.width = client_->Window().width();
    p.height = client_->Window().height();
    return p;
  }
  // A device that reaches the room first, so the player joins second.
  void FirstInRoom(const std::string& mode) {
    others_.push_back(
        std::make_unique<client::BotDevice>(client_->ServerConnector(), "Ava", "Europe", mode, 5, 0));
    Until([&] { return room::AppClient(*others_.back()->app).InRoom(); }, 60);
  }
  // Names the player and walks the menus to the online mode choice.
  bool ToModeChoice() {
    const char* choice = "OnlineMenu/ModeSelectionMultiplayer";
    for (int step = 0; step < 40 && !Shown(choice); ++step) {
      Until([&] {
        return Shown("GetPlayerName") || Shown("ModeSelection") || Shown("Home") || Shown(choice) ||
               Shown("OnlineMenu/GunSelectionMultiplayer/StartGame");
      }, 10);
      if (Shown(choice)) break;
      if (Shown("GetPlayerName")) {
        hands().Type(Find("GetPlayerName/PlayerName"), "Robin");
        Tap("GetPlayerName/Save");
      } else if (Shown("ModeSelection")) {
        Tap("ModeSelection/Online");
      } else if (Shown("OnlineMenu/GunSelectionMultiplayer/StartGame")) {
        Tap("OnlineMenu/GunSelectionMultiplayer/StartGame");
      } else if (Shown("Home") && !Shown("OnlineMenu")) {
        Tap("Home/Play");
      } else {
        Frame();
      }
    }
    return Until([&] { return Shown(choice); }, 10);
  }
  match::NetworkManager* Match() { return match::NetworkManager::InstanceOf(app()); }

 private:
  ClientSession() = default;
  std::filesystem::path profile_;
  std::unique_ptr<client::GameClient> client_;
  std::vector<std::unique_ptr<client::BotDevice>> others_;
};

}  // namespace test_support
