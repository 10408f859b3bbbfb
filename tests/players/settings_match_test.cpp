// The settings panel of the Prop Hunt scene: reached from the pause menu, and its quality
// buttons re-cull the local player's camera at once.
#include <gtest/gtest.h>

#include "players/match_players_fixture.h"
#include "data/distance_draw_by_layer.h"
#include "data/settings.h"
#include "offline/ui_manager.h"
#include "platform/engine/quality.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/slider.h"
#include "platform/kits/mouse_look.h"
#include "players/hunter_shot_hits.h"
#include "players/player_hunter.h"

namespace players::test {
namespace {

using SettingsMatchTest = PlayersMatchTest;

// Walks from the canvas to the panel to the button; an empty panel name means the button hangs
// directly under the canvas. A missing step turns into nullptr and ends in the one throw, so a
// wrong path fails with its name. The object found must carry a Button.
engine::Button& ButtonAt(engine::App& app, const std::string& panel, const std::string& name) {
  engine::GameObject* canvas = app.Objects().Find("MatchCanvas");
  engine::Transform* p = !canvas          ? nullptr
                         : panel.empty() ? &canvas->transform()
                                         : canvas->transform().Find(panel);
  engine::Transform* b = p ? p->Find(name) : nullptr;
  if (!b) throw std::runtime_error(panel + "/" + name + " missing");
  return *b->gameObject().GetComponent<engine::Button>();
}

TEST_F(SettingsMatchTest, QualityButtonsChangeTheLocalCameraCullDistancesAtOnce) {
  Client& ann = Join("Ann");
  Step(0.3);
  // The singleton lookups below take no app argument, so Ann's scope is opened first and held to
  // the end of the test.
  engine::App::Scope scope(*ann.app);
  data::DistanceDrawByLayer* draw = data::DistanceDrawByLayer::Instance();
  ASSERT_NE(draw, nullptr);
  auto* hunter = Local(ann)->GetComponent<PlayerHunter>();
  ASSERT_NE(hunter, nullptr);
  engine::Camera* cam = hunter->mainCamera->GetComponent<engine::Camera>();
  ASSERT_EQ(draw->camera.Get(), cam) << "the local hunter hands over its camera when it starts";
  EXPECT_EQ(cam->layerCullDistances[kPropLayer], 80) << "the stored default level, 1";

  // Pause, then Settings: the panel no button reached before.
  offline::UIManager& ui = *offline::UIManager::instance();
  // The clicks follow the player's path: PauseButton opens GamePaused, which holds the
  // SettingsButton. Each ASSERT stops the test if a panel stays closed, since the later clicks
  // rely on it.
  ButtonAt(*ann.app, "", "PauseButton").Click();
  ASSERT_TRUE(ui.gamePaused->ActiveSelf());
  ButtonAt(*ann.app, "GamePaused", "SettingsButton").Click();
  ASSERT_TRUE(ui.SettingPanel->ActiveSelf());
  EXPECT_FALSE(ui.controllerButton->ActiveSelf());
  // No Step or Frame runs between a quality click and its checks, so a distance applied only on
  // the next update would fail here. Level 1 gave 80, level 0 gives 40.
  ButtonAt(*ann.app, "SettingPanel", "QualityLow").Click();
  EXPECT_EQ(ann.app->Quality().GetQualityLevel(), 0);
  EXPECT_FALSE(ann.app->Quality().Preset().shadows);
  EXPECT_EQ(cam->layerCullDistances[kPropLayer], 40) << "in the same call, not a frame later";
  ButtonAt(*ann.app, "SettingPanel", "QualityHigh").Click();
  // A stored 0 means the layer has no distance of its own, so CullDistance falls back to the
  // camera's far plane.
  EXPECT_EQ(cam->layerCullDistances[kPropLayer], 0) << "high quality draws props to the far plane";
  EXPECT_EQ(cam->CullDistance(kPropLayer), cam->farClipPlane);
  ButtonAt(*ann.app, "SettingPanel", "BackButton").Click();
  EXPECT_FALSE(ui.SettingPanel->ActiveSelf());
  EXPECT_TRUE(ui.controllerButton->ActiveSelf());
}

// Bob joins second, so his hunter's copy starts on Ann's client when her camera is already handed
// over.
TEST_F(SettingsMatchTest, OnlyTheLocalPlayersCameraIsHandedOver) {
  Client& ann = Join("Ann");
  Client& bob = Join("Bob");
  Step(0.5);
  engine::App::Scope scope(*ann.app);
  auto* mine = Local(ann)->GetComponent<PlayerHunter>();
  EXPECT_EQ(data::DistanceDrawByLayer::Instance()->camera.Get(),
            mine->mainCamera->GetComponent<engine::Camera>())
      << "Bob's copy starting later on Ann's client must not take her camera";
  (void)bob;
}

TEST_F(SettingsMatchTest, TheSensitivitySliderChangesTheLookSpeedOnTheNextFrame) {
  Client& ann = Join("Ann");
  Step(0.3);
  kits::MouseLook* look = nullptr;
  engine::Slider* slider = nullptr;
  {
    engine::App::Scope scope(*ann.app);
    look = Local(ann)->GetComponent<PlayerHunter>()->fpsCamera->GetComponent<kits::MouseLook>();
    ASSERT_NE(look, nullptr);
    look->inputAllowed = true;
    engine::GameObject* canvas = ann.app->Objects().Find("MatchCanvas");
    slider = canvas->transform().Find("SettingPanel")->Find("SensitivitySlider")->gameObject()
                 .GetComponent<engine::Slider>();
  }
  // Feeds one frame a mouse movement of 1 and returns only that frame's change in yaw, which
  // equals the sensitivity. As the start is read anew on each call, the results are 3 and then 6,
  // not a running sum of 9.
  const auto turn = [&] {
    const float before = look->Yaw();
    ann.app->GetInput().SetAxis("Mouse X", 1);
    Frame();
    return look->Yaw() - before;
  };
  EXPECT_NEAR(turn(), 3.0f, 1e-3f) << "the slider's default, stored when the panel started";
  {
    // Only the slider is touched, not the MouseLook, so the second turn shows that the new value
    // finds its own way to the look.
    engine::App::Scope scope(*ann.app);
    slider->SetValue(6);
  }
  EXPECT_NEAR(turn(), 6.0f, 1e-3f);
}

}  // namespace
}  // namespace players::test
