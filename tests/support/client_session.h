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

#include "client/client_driver.h"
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

class ClientSession : public client::ClientDriver {
 public:
  // Null (with a test failure) when there is no display or the client cannot start.
  // With `firstScene` the session stays on the consent popup of the first run.
  static std::unique_ptr<ClientSession> Start(const std::string& tag, int bots, int width = 960,
                                              int height = 540, bool firstScene = false) {
    auto& display = XvfbDisplay::Shared();
    EXPECT_TRUE(display.ok()) << display.error();
    if (!display.ok()) return nullptr;
    const std::filesystem::path profile = std::filesystem::temp_directory_path() /
                                          ("client_session_" + std::to_string(getpid()) + "_" + tag);
    std::filesystem::remove_all(profile);
    client::ClientOptions o;
    o.profile = profile;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = false;
    o.sound = false;
    o.bots = bots;
    o.seed = 7;
    std::string error;
    std::unique_ptr<ClientSession> s(new ClientSession(o, &error));
    EXPECT_TRUE(s->ok()) << error;
    if (!s->ok()) return nullptr;
    s->client().Links().program = "true";  // no browser in tests
    if (!firstScene && !PassFirstScene(s->client(), [&] { s->Frame(); })) return nullptr;
    return s;
  }
  ~ClientSession() override { std::filesystem::remove_all(profile_); }

  Picture Shot() {
    for (int i = 0; i < 2; ++i) Frame();  // layout settles
    Picture p;
    p.rgba = client().Capture();
    p.width = client().Window().width();
    p.height = client().Window().height();
    return p;
  }

 private:
  ClientSession(const client::ClientOptions& o, std::string* error)
      : client::ClientDriver(o, error), profile_(o.profile) {}
  std::filesystem::path profile_;
};

}  // namespace test_support
