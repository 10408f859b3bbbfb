// The scene manager of "Prop Capture": back to the menu without a connection; going home only
// leaves the room, the controller shows its leave panel and the panel's button goes to the menu.
#include "capture_fixture.h"

#include "support/app_fixture.h"
#include "offline/game_manager.h"
#include "offline/match_scene_managers.h"
#include "platform/engine/ui/button.h"

namespace match::test {
namespace {

void RegisterMenu(engine::App& app) {
  app.Scenes().Register("MultiplayerMenu", [](engine::App& a) { a.Objects().Create("Menu"); });
}

class CaptureSceneOffline : public testing_support::AppFixture {};

TEST_F(CaptureSceneOffline, WithoutAConnectionTheSceneManagerSendsThePlayerToTheMenu) {
  scenes::capture::Register(app());
  RegisterMenu(app());
  data::Constants::currentGameMode() = common::GameMode::CaptureArea;
  app().Scenes().LoadSceneNow(scenes::capture::kSceneName);
  EXPECT_TRUE(Logged("Player was not connected goin menu"));
  EXPECT_EQ(offline::GameManager::instance(), nullptr) << "it does not register";
  Frame();
  EXPECT_EQ(app().Scenes().ActiveScene(), "MultiplayerMenu");
}

using CaptureScene = CaptureFixture;

TEST_F(CaptureScene, GoingHomeLeavesTheRoomAndTheLeavePanelLeadsToTheMenu) {
  Client& ann = Join("ann");
  Client& bob = Join("bob");
  ASSERT_TRUE(UntilRound(1, 45));
  CaptureManager& ma = M(ann);
  {
    engine::App::Scope scope(*ann.app);
    RegisterMenu(*ann.app);
    ASSERT_NE(dynamic_cast<offline::CaptureAreaManager*>(offline::GameManager::instance()),
              nullptr);
    offline::UIManager::instance()->GameHome();
  }
  ASSERT_TRUE(StepUntil([&] { return Shown(ma.LeaveRoomPanel); }, 1));
  EXPECT_FALSE(ann.room().InRoom());
  EXPECT_TRUE(Shown(ma.mapcam));
  EXPECT_FALSE(Shown(ma.HudPanel));
  {
    engine::App::Scope scope(*ann.app);
    EXPECT_FALSE(Shown(offline::UIManager::instance()->controllerButton));
  }
  Step(5);
  EXPECT_EQ(ann.app->Scenes().ActiveScene(), scenes::capture::kSceneName) << "nothing loaded";
  EXPECT_EQ(M(bob).playerInfo.size(), 1u) << "bob saw ann leave";
  {
    engine::App::Scope scope(*ann.app);
    Named(ann, "MenuButton")->GetComponent<engine::Button>()->Click();
  }
  Step(0.1);
  EXPECT_EQ(ann.app->Scenes().ActiveScene(), "MultiplayerMenu");
}

}  // namespace
}  // namespace match::test
