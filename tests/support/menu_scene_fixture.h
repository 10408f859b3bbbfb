#pragma once
// Devices running the real menu scene in virtual time: one App each, optionally sharing one
// embedded room server, with the advert manager surviving scene changes (as the first
// scene leaves it) and helpers that act as a player does (taps, typing).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ads_manager.h"
#include "data/constants.h"
#include "lobby/network_connection_manager.h"
#include "menus/menu_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"
#include "platform/room/embedded.h"
#include "scenes/menu/menu_scene.h"

namespace menu_test {

// The object at `path` ("a/b/c", direct children step by step) under `root`, or null.
inline engine::GameObject* Child(engine::GameObject& root, const std::string& path) {
  engine::GameObject* at = &root;
  size_t start = 0;
  while (at && start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    engine::Transform* t = at->transform().Find(part);
    at = t ? &t->gameObject() : nullptr;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return at;
}

struct DeviceOptions {
  std::string name = "device";
  uint64_t seed = 11;
  bool storedName = true;     // a name stored before the menu opens
  room::Connector connector;  // empty: the App's own embedded server
  bool adsManager = true;
  // Registers other scenes first (the playable scenes the menu loads).
  std::function<void(engine::App&)> registerScenes;
  // Makes the App's stored settings; empty: in memory.
  std::function<std::unique_ptr<engine::SettingsStore>()> settings;
};

class Device {
 public:
  explicit Device(DeviceOptions o = {}) {
    engine::AppOptions options;
    options.name = o.name;
    options.seed = o.seed;
    if (o.settings) options.settings = o.settings();
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::App::Scope scope(*app_);
    if (o.connector) room::SetAppConnector(*app_, o.connector);
    if (o.storedName) app_->Settings().SetString("playerName", o.name);
    if (o.adsManager) {
      engine::Ref<engine::GameObject> ads = app_->Objects().Create("AdsManager");
      ads_ = &ads->AddComponent<ads::AdsManager>();
      ads_->nextSceneName.clear();  // the first scene has done its work
      app_->Objects().DontDestroyOnLoad(ads.Get());
    }
    if (o.registerScenes) o.registerScenes(*app_);
    scenes::menu::RegisterMenuScene(*app_);
    app_->Scenes().LoadSceneNow(scenes::menu::kSceneName);
  }

  engine::App& app() { return *app_; }
  room::Client& client() { return room::AppClient(*app_); }
  ads::AdsManager* ads() { return ads_.Get(); }

  menus::MenuManager& menu() {
    engine::App::Scope scope(*app_);
    menus::MenuManager* m = menus::MenuManager::instance();
    EXPECT_NE(m, nullptr) << "no menu in " << app_->Scenes().ActiveScene();
    return *m;
  }
  lobby::NetworkConnectionManager& ncm() {
    engine::App::Scope scope(*app_);
    lobby::NetworkConnectionManager* n = lobby::NetworkConnectionManager::instance();
    EXPECT_NE(n, nullptr);
    return *n;
  }

  void Frame(double dt = 0.05) { app_->Frame(dt); }
  void Advance(double seconds, double dt = 0.05) { app_->Advance(seconds, dt); }

  // Taps the centre of `object` as a player; fails the test unless `object` takes the tap.
  void Tap(engine::GameObject* object) {
    ASSERT_NE(object, nullptr);
    engine::App::Scope scope(*app_);
    engine::EventSystem& events = engine::EventSystem::Of(*app_);
    const engine::Vector2 at = engine::ScreenRectOf(*object).Center();
    // Who would take it is read before the tap: the tap may hide the button.
    ASSERT_EQ(engine::FindEventHandler<engine::IPointerClickHandler>(events.Raycast(at)), object)
        << object->name() << " would not take the tap";
    events.Tap(at);
  }
  void Tap(const std::string& path) { Tap(Find(path)); }

  // Replaces the text of `field` as a player would (tap, erase, type, enter).
  void Type(engine::InputField& field, const std::string& text) {
    engine::App::Scope scope(*app_);
    engine::EventSystem::Of(*app_).Tap(field.gameObject());
    while (!field.text().empty()) field.Backspace();
    field.Type(text + "\n");
  }

  // An object of the menu canvas by path, e.g. "Home/Play".
  engine::GameObject* Find(const std::string& path) {
    engine::GameObject* canvas = app_->Objects().Find("MenuCanvas");
    return canvas ? Child(*canvas, path) : nullptr;
  }
  bool Shown(const engine::Ref<engine::GameObject>& panel) {
    return panel && panel->ActiveInHierarchy();
  }
  bool Logged(const std::string& fragment) const { return app_->GetLog().Contains(fragment); }
  size_t LogCount(const std::string& fragment) const { return app_->GetLog().Count(fragment); }

 private:
  std::unique_ptr<engine::App> app_;
  engine::Ref<ads::AdsManager> ads_;
};

// The selected mode of the device (a per-App value).
inline common::GameMode ModeOf(Device& d) {
  engine::App::Scope scope(d.app());
  return data::Constants::currentGameMode();
}

// Several devices on one embedded server, stepped together.
class MenuNetwork {
 public:
  explicit MenuNetwork(room::LoopbackOptions link = {}) : server_(link, ServerOptions()) {}

  Device& Add(DeviceOptions o) {
    o.connector = server_.MakeConnector();
    devices_.push_back(std::make_unique<Device>(std::move(o)));
    return *devices_.back();
  }
  room::EmbeddedServer& server() { return server_; }

  // A bare room client on the same server (another device that is not running the menu),
  // serviced with the devices; it starts connecting at once.
  room::Client& AddRawClient(const std::string& nickname) {
    raw_.push_back(std::make_unique<room::Client>(server_.MakeConnector()));
    room::Client& c = *raw_.back();
    c.Settings().nickname = nickname;
    c.Settings().region = "eu";  // the first region of the assets
    c.ConnectUsingSettings();
    return c;
  }

  // One step of the server, then of every device and bare client.
  void Frame(double dt = 0.05) {
    now_ += dt;
    server_.Service(now_);
    for (auto& d : devices_) d->Frame(dt);
    for (auto& c : raw_) {
      c->Service(now_);
      c->SendOutgoingCommands();
    }
  }
  const std::vector<std::string>& ServerLog() const { return server_log_; }
  void Advance(double seconds, double dt = 0.05) {
    for (double t = 0; t < seconds - 1e-9; t += dt) Frame(dt);
  }
  // Steps until `done` holds; false after `max_seconds`.
  template <class F>
  bool Until(F done, double max_seconds = 5.0, double dt = 0.05) {
    for (double t = 0; t < max_seconds; t += dt) {
      if (done()) return true;
      Frame(dt);
    }
    return done();
  }

 private:
  room::ServerOptions ServerOptions() {
    room::ServerOptions options;
    options.log = [this](room::LogLevel, std::string_view line) { server_log_.emplace_back(line); };
    return options;
  }

  std::vector<std::string> server_log_;
  room::EmbeddedServer server_;
  std::vector<std::unique_ptr<Device>> devices_;
  std::vector<std::unique_ptr<room::Client>> raw_;
  double now_ = 0;
};

}  // namespace menu_test
