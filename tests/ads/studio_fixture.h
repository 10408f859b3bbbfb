#pragma once
// One device against the real studio service on 127.0.0.1, in virtual time: the first scene and
// the menu registered, fill rates set per test. Waiting on the service is a bounded pump: wait
// for the worker's answers, then run a frame to deliver them.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "ads/ads_manager.h"
#include "data/stored_keys.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/http/fetcher.h"
#include "platform/studio/studio_service.h"
#include "scenes/first/first_scene.h"
#include "scenes/menu/menu_scene.h"

namespace ads_test {

inline studio::StudioConfig Fills(double a, double b, double c) {
  studio::StudioConfig config = studio::DefaultStudioConfig();
  const double fill[] = {a, b, c};
  for (int n = 0; n < 3; ++n)
    for (auto& [format, inv] : config.networks[studio::kNetworks[n]]) inv.fill = fill[n];
  return config;
}

class Device {
 public:
  explicit Device(studio::StudioConfig config = Fills(1, 1, 1), int consentKey = -1) {
    std::string error;
    service = studio::StudioService::Start(std::move(config), "127.0.0.1", 0, &error);
    EXPECT_TRUE(service) << error;
    app = std::make_unique<engine::App>();
    scope.emplace(*app);  // the test's calls run as the game's do, with this App current
    if (consentKey >= 0) app->Settings().SetInt(data::keys::isConsentYes, consentKey);
    app->Settings().SetString("playerName", "Tester");  // a returning player: the home panel shows
    http::Fetcher::Of(*app).SetAddress("127.0.0.1", service ? service->port() : 0);
    scenes::menu::RegisterMenuScene(*app);
    scenes::first::Register(*app, scenes::menu::kSceneName);
  }
  ~Device() {
    if (service) service->Release();
    scope.reset();
    app.reset();
  }

  void Start() {
    engine::App::Scope scope(*app);
    app->Scenes().LoadSceneNow(scenes::first::kSceneName);
    Frame();
  }
  void Frame() { app->Frame(1.0 / 60.0); }
  void Advance(double seconds) { app->Advance(seconds); }
  // Delivers every answer the worker has; false when the service kept it waiting 5 s.
  bool Settle() {
    for (int i = 0; i < 20; ++i) {
      if (!http::Fetcher::Of(*app).WaitAnswered(5.0)) return false;
      Frame();
      if (http::Fetcher::Of(*app).Pending() == 0) {
        Frame();
        if (http::Fetcher::Of(*app).Pending() == 0) return true;
      }
    }
    return false;
  }

  ads::AdsManager& ads() {
    engine::App::Scope scope(*app);
    ads::AdsManager* m = ads::AdsManager::Instance();
    EXPECT_NE(m, nullptr);
    return *m;
  }
  engine::GameObject* Shown(const std::string& name) {
    for (const auto& o : app->Objects().All())
      if (o->name() == name && o->ActiveInHierarchy() && !o->PendingDestroy()) return o.get();
    return nullptr;
  }
  std::string TextOf(const std::string& name) {
    engine::GameObject* o = Shown(name);
    auto* t = o ? o->GetComponent<engine::Text>() : nullptr;
    return t ? t->text : "<none>";
  }
  bool Click(const std::string& name) {
    engine::GameObject* o = Shown(name);
    auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
    if (!b) return false;
    engine::App::Scope scope(*app);
    b->Click();
    return true;
  }
  int Cash() { return app->Settings().GetInt(data::keys::PlayerTotalCash, 0); }
  bool Logged(const std::string& fragment) { return app->GetLog().Contains(fragment); }
  int RequestsOf(const std::string& network, const std::string& format) {
    int n = 0;
    for (const auto& r : service->Requests()) n += r.network == network && r.format == format;
    return n;
  }

  // The title of the full-screen advert, or "<none>".
  std::string ScreenTitle() {
    engine::GameObject* screen = Shown("AdvertScreen");
    engine::Transform* t = screen ? screen->transform().Find("AdvertTitle") : nullptr;
    return t ? t->gameObject().GetComponent<engine::Text>()->text : "<none>";
  }

  std::unique_ptr<studio::StudioService> service;
  std::unique_ptr<engine::App> app;
  std::optional<engine::App::Scope> scope;
};

}  // namespace ads_test
