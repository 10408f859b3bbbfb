#pragma once
// Gets a freshly started client past its first scene: answers the consent popup of a first run
// (a later run moves on by itself) and waits for the menu. With `banners` false the in-process
// studio fills no banner, so pictures of the menu and the match show no advert at the bottom.
#include <gtest/gtest.h>

#include <functional>

#include "client/game_client.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/studio/studio_service.h"
#include "scenes/menu/menu_scene.h"
#include "sim/hands.h"

namespace test_support {

inline bool PassFirstScene(client::GameClient& client, const std::function<void()>& frame,
                           bool banners = false) {
  if (!banners && client.Studio()) client.Studio()->SetFill("A", "banner", 0.0);
  engine::App& app = client.App();
  auto inMenu = [&] { return app.Scenes().ActiveScene() == scenes::menu::kSceneName; };
  for (int i = 0; i < 30 * 6 && !inMenu(); ++i) {
    engine::GameObject* reject =
        sim::Hands(app).Find("ConsentCanvas", "adsConcentPopup/RejectConsent");
    if (sim::Hands::Shown(reject)) sim::Hands(app).Tap(reject);
    frame();
  }
  EXPECT_TRUE(inMenu()) << "the first scene led to the menu";
  return inMenu();
}

}  // namespace test_support
