/*
 * Loads small match scenes and follows calls from the UI through the scene's manager to time
 * scale, audio, panels, room and scene changes. The fixture registers the scenes, BuildMatchScene
 * fills them with a UIManager and one manager type, and the tests call the UI's methods in place
 * of button presses. The scene managers differ in what a pause stops and in whether going home
 * loads the menu. Kit reports are tested without a scene, through a manager that records the
 * failures it is told of.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/app_fixture.h"
#include "data/constants.h"
#include "offline/game_manager.h"
#include "offline/match_scene_managers.h"
#include "offline/ui_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/scene.h"
#include "platform/kits/flow_reports.h"
#include "platform/room/app_client.h"

namespace {

using engine::GameObject;
using engine::Ref;
using offline::GameManager;
using offline::UIManager;

// A playable scene with a panel holder and one scene manager of type M.
template <class M>
void BuildMatchScene(engine::App& app) {
  auto& world = app.Objects();
  auto canvas = world.Create("Canvas");
  auto make = [&](const char* name, bool active) {
    auto o = world.Create(name, &canvas->transform());
    o->SetActive(active);
    return o;
  };
  auto ui_obj = world.Create("UIManager");
  auto& ui = ui_obj->AddComponent<UIManager>();
  ui.controllerButton = make("controllerButton", true);
  ui.gamePaused = make("gamePaused", false);
  ui.SettingPanel = make("SettingPanel", false);
  ui.loadingPanel = make("loadingPanel", false);
  auto manager_obj = world.Create("GameManager");
  auto& source = manager_obj->AddComponent<engine::AudioSource>();
  (void)source;
  auto& manager = manager_obj->AddComponent<M>();
  // The manager's object is its own audio object, so the clicks land on the source added above,
  // where Clicks() counts them.
  manager.audioObj = manager_obj;
  manager.buttonSFX = engine::AudioClip{"click", 0.1f};
}

class SceneFlowTest : public testing_support::AppFixture {
 protected:
  SceneFlowTest() {
    // Scenes are built at load time, so a test can still change the game mode or the room before
    // the managers wake.
    app().Scenes().Register("PropHuntScene", BuildMatchScene<offline::PropHuntManager>);
    app().Scenes().Register("PropSettingsScene", BuildMatchScene<offline::PropSettings>);
    app().Scenes().Register("CaptureScene", BuildMatchScene<offline::CaptureAreaManager>);
    app().Scenes().Register("MultiplayerMenu", [](engine::App& a) { a.Objects().Create("Menu"); });
  }
  UIManager& ui() { return *UIManager::instance(); }
  // Counts what the audio source has played since the scene was built, so the figure covers pause
  // and resume together.
  size_t Clicks() {
    auto* source = GameManager::instance()->audioObj->GetComponent<engine::AudioSource>();
    return source->History().size();
  }
};

TEST_F(SceneFlowTest, PropHuntPauseSilencesButKeepsTimeRunning) {
  app().Scenes().LoadSceneNow("PropHuntScene");
  ui().GamePaused();
  EXPECT_TRUE(ui().gamePaused->ActiveSelf());
  EXPECT_FALSE(ui().controllerButton->ActiveSelf());
  EXPECT_TRUE(app().Audio().paused);
  EXPECT_EQ(app().TimeScale(), 1.0f);
  ui().GameResume();
  EXPECT_FALSE(ui().gamePaused->ActiveSelf());
  EXPECT_TRUE(ui().controllerButton->ActiveSelf());
  EXPECT_FALSE(app().Audio().paused);
  EXPECT_EQ(Clicks(), 1u);
}

TEST_F(SceneFlowTest, PropSettingsPauseStopsTimeAndResumesWithoutClick) {
  app().Scenes().LoadSceneNow("PropSettingsScene");
  ui().GamePaused();
  EXPECT_EQ(app().TimeScale(), 0.0f);
  EXPECT_TRUE(app().Audio().paused);
  ui().GameResume();
  EXPECT_EQ(app().TimeScale(), 1.0f);
  EXPECT_FALSE(app().Audio().paused);
  EXPECT_EQ(Clicks(), 0u);
}

TEST_F(SceneFlowTest, HomeFromPausedSceneLoadsMenuAfterThreeSecondsAndNinetyPercent) {
  app().Scenes().SetLoadFrames(10);  // 0.9 is reached 10 frames after the load starts
  app().Scenes().LoadSceneNow("PropSettingsScene");
  ui().GamePaused();
  // Called while time stands still: the 3 s wait runs in game time and would not end if the scale
  // stayed at 0.
  ui().GameHome();
  EXPECT_EQ(app().TimeScale(), 1.0f);  // restored before the wait starts
  EXPECT_TRUE(ui().loadingPanel->ActiveSelf());
  Advance(2.9, 0.1);
  EXPECT_EQ(app().Scenes().ActiveScene(), "PropSettingsScene");
  Advance(0.1, 0.1);  // 3 s: the background load starts
  // Activation is held until the load stands at 0.9.
  const engine::AsyncOperation* load = app().Scenes().BackgroundLoad();
  ASSERT_NE(load, nullptr);
  int frames = 0;
  while (load->Progress() < 0.9f) {
    // Caps the loop, so that a load that stalls fails the test instead of hanging it.
    ASSERT_LT(frames++, 20);
    EXPECT_EQ(app().Scenes().ActiveScene(), "PropSettingsScene") << "frame " << frames;
    EXPECT_FALSE(load->allowSceneActivation) << "frame " << frames;
    Frame(0.1);
    // Checked before the loop reads load again: once the operation is replaced or finished, the
    // pointer must not be used.
    ASSERT_EQ(app().Scenes().BackgroundLoad(), load) << "frame " << frames;
  }
  EXPECT_GE(frames, 8);
  EXPECT_FALSE(load->allowSceneActivation);
  EXPECT_EQ(app().Scenes().ActiveScene(), "PropSettingsScene");
  Advance(0.3, 0.1);
  EXPECT_EQ(app().Scenes().ActiveScene(), "MultiplayerMenu");
  // 3 s of waiting, at least 8 load frames of 0.1 s and the last 0.3 s give 4.1 or more.
  EXPECT_GE(app().Time(), 4.0);
}

TEST_F(SceneFlowTest, CaptureAreaPauseAndResumeChangeNothing) {
  data::Constants::currentGameMode() = common::GameMode::Level;  // offline: no connection check
  app().Scenes().LoadSceneNow("CaptureScene");
  ASSERT_NE(GameManager::instance(), nullptr);
  ui().GamePaused();
  ui().GameResume();
  EXPECT_FALSE(ui().gamePaused->ActiveSelf());
  EXPECT_FALSE(app().Audio().paused);
  ui().GameHome();
  // Longer than the 3 s after which going home from PropSettingsScene starts to load the menu.
  Advance(5.0);
  EXPECT_EQ(app().Scenes().ActiveScene(), "CaptureScene");  // home only leaves the room
}

TEST_F(SceneFlowTest, CaptureAreaWithoutConnectionGoesBackToMenu) {
  // Set before the load, because the manager checks the connection for this mode as it wakes.
  data::Constants::currentGameMode() = common::GameMode::CaptureArea;
  app().Scenes().LoadSceneNow("CaptureScene");
  EXPECT_EQ(GameManager::instance(), nullptr);
  EXPECT_TRUE(Logged("Player was not connected goin menu"));
  // The manager gives up while the scene is loading, so the switch to the menu is looked for a
  // frame later.
  Frame();
  EXPECT_EQ(app().Scenes().ActiveScene(), "MultiplayerMenu");
}

TEST_F(SceneFlowTest, HomeLeavesTheRoomAndConnectedCaptureAreaRegisters) {
  room::Client& client = room::AppClient(app());
  // Offline mode creates the room on the spot, which is enough for the manager to count as
  // connected.
  client.SetOfflineMode(true);
  ASSERT_TRUE(client.CreateRoom("solo", room::RoomOptions{}));
  ASSERT_TRUE(client.InRoom());
  data::Constants::currentGameMode() = common::GameMode::CaptureArea;
  app().Scenes().LoadSceneNow("CaptureScene");
  ASSERT_NE(GameManager::instance(), nullptr);  // connected: it registers
  ui().GameHome();
  // No frame has run since GameHome: the room is left within the call itself.
  EXPECT_FALSE(client.InRoom());
  Advance(5.0);
  EXPECT_EQ(app().Scenes().ActiveScene(), "CaptureScene");

  ASSERT_TRUE(client.CreateRoom("solo2", room::RoomOptions{}));
  app().Scenes().LoadSceneNow("PropHuntScene");
  ui().GameHome();
  EXPECT_FALSE(client.InRoom());
  Advance(5.0);
  EXPECT_EQ(app().Scenes().ActiveScene(), "MultiplayerMenu");
}

TEST_F(SceneFlowTest, SettingsPanelSwapsWithControls) {
  app().Scenes().LoadSceneNow("PropHuntScene");
  GameManager::instance()->GameSettings(true);
  EXPECT_TRUE(ui().SettingPanel->ActiveSelf());
  EXPECT_FALSE(ui().controllerButton->ActiveSelf());
  GameManager::instance()->GameSettings(false);
  EXPECT_FALSE(ui().SettingPanel->ActiveSelf());
  EXPECT_TRUE(ui().controllerButton->ActiveSelf());
}

// Records what the kit's reports turn into.
struct RecordingManager : GameManager {
  void GameFailed(const std::string& msg, bool isActive, int type) override {
    failures.push_back({msg, isActive, type});
  }
  struct Failure {
    std::string msg;
    bool isActive;
    int type;
  };
  std::vector<Failure> failures;
};

TEST_F(SceneFlowTest, KitReportsBecomeGameFlowCalls) {
  Create("ui")->AddComponent<UIManager>();
  auto& manager = Create("manager")->AddComponent<RecordingManager>();
  auto* receiver = kits::GetFlowReceiver(app());
  ASSERT_NE(receiver, nullptr);
  receiver->LocalPlayerDied();
  auto neighbour = Create("neighbour");
  receiver->AiCharacterKilled(*neighbour);
  auto pickup = Create("pickup");
  receiver->WeaponDropped(*pickup);
  // Two, not three: a dropped weapon is kept in weaponDroped and is no failure. The argument sets
  // checked below are the ones OpenWorldTest passes to GameFailed by hand, where type 0 can bring
  // a revive offer and type 1 does not.
  ASSERT_EQ(manager.failures.size(), 2u);
  EXPECT_EQ(manager.failures[0].msg, "oops..Stay Away from neighbour");
  EXPECT_FALSE(manager.failures[0].isActive);
  EXPECT_EQ(manager.failures[0].type, 0);
  EXPECT_EQ(manager.failures[1].msg, "You killed the Neighbour");
  EXPECT_TRUE(manager.failures[1].isActive);
  EXPECT_EQ(manager.failures[1].type, 1);
  EXPECT_EQ(manager.weaponDroped.Get(), pickup.Get());
}

TEST_F(SceneFlowTest, CloseDemoQuits) {
  Create("quit")->AddComponent<offline::closedemo>().CloseDemo();
  // Quitting only sets a flag on the application, so the test process lives on.
  EXPECT_TRUE(app().GetApplication().quitRequested);
}

}  // namespace
