// The scene manager of "Prop Capture": back to the menu without a connection; going home only
// leaves the room, the controller shows its leave panel and the panel's button goes to the menu.
#include "capture_fixture.h"

#include "support/app_fixture.h"
#include "common/seams.h"
#include "offline/game_manager.h"
#include "offline/match_scene_managers.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"

namespace match::test {
namespace {

// Follows a client out of the match scene by each route the tests cover and checks where it ends
// up. A test registers a bare "MultiplayerMenu" in the client's own app, so that loading it shows
// in ActiveScene without the real menu. Several apps run side by side here, so calls through
// UIManager or GameManager instances are made inside an App::Scope that names the client. Leaving
// the room and loading the menu are checked as two separate steps, with the MenuButton click
// between them. One further test measures the score plates in screen pixels.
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
  // The redirect gets one more frame to take effect before the active scene is read.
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
    // The scope ends with this block, before StepUntil runs the clients again.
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
  // The menu is already registered, so a load started by leaving the room would succeed and show
  // up within these five seconds.
  Step(5);
  EXPECT_EQ(ann.app->Scenes().ActiveScene(), scenes::capture::kSceneName) << "nothing loaded";
  // Only bob himself is left in his list.
  EXPECT_EQ(M(bob).playerInfo.size(), 1u) << "bob saw ann leave";
  {
    engine::App::Scope scope(*ann.app);
    Named(ann, "MenuButton")->GetComponent<engine::Button>()->Click();
  }
  Step(0.1);
  EXPECT_EQ(ann.app->Scenes().ActiveScene(), "MultiplayerMenu");
}

// The two sides' points at the top, each on a dark plate that holds its figures, so red and
// blue read against the sky.
TEST_F(CaptureScene, EachSidesPointsStandOnADarkPlate) {
  Client& ann = Join("ann");
  Join("bob");
  ASSERT_TRUE(UntilRound(1, 45));
  CaptureManager& ma = M(ann);
  ASSERT_TRUE(Shown(ma.teamScorePanel));
  for (const engine::Ref<engine::Text>* score : {&ma.redTeamScore, &ma.blueTeamScore}) {
    ASSERT_TRUE(*score);
    engine::GameObject& text = (*score)->gameObject();
    // The plate is found by the text's own name plus "Plate", so renaming a score text means
    // renaming its plate too.
    engine::Transform* plate = ma.teamScorePanel->transform().Find(text.name() + "Plate");
    ASSERT_NE(plate, nullptr) << text.name();
    // Siblings are drawn in index order, so a plate with a higher index would cover the figures.
    EXPECT_LT(plate->GetSiblingIndex(), text.transform().GetSiblingIndex()) << "drawn under it";
    const engine::Color c = plate->gameObject().GetComponent<engine::Image>()->color;
    EXPECT_LT(c.r + c.g + c.b, 0.6f);
    EXPECT_GE(c.a, 0.5f);
    const engine::Rect r = engine::ScreenRectOf(plate->gameObject());
    const engine::Rect t = engine::ScreenRectOf(text);
    EXPECT_NEAR(r.Center().x, t.Center().x, 0.5f) << text.name();
    EXPECT_NEAR(r.Center().y, t.Center().y, 0.5f) << text.name();
    // Room for three figures of the score's size.
    const float px = (*score)->fontSize * text.GetComponentInParent<engine::Canvas>()->rootCanvas().scaleFactor;
    // px is the font size in screen pixels, the unit of the rectangles. Counting 0.6 of it per
    // figure, a size of 40 at scale 0.5 gives 20 px, so the plate must be at least 36 wide and 20
    // high.
    EXPECT_GE(r.Width(), 3 * 0.6f * px) << text.name();
    EXPECT_GE(r.Height(), px) << text.name();
  }
}

// Stands in for the menu's message popup and writes each message to a list that the test owns. The
// list is attached only after AddComponent returns, so a message that comes earlier finds null and
// is dropped.
struct PopupSeen : engine::Component, common::MessagePopup {
  std::vector<std::string>* shown = nullptr;
  void Awake() override { common::Provide<common::MessagePopup>(*this); }
  void showMessagePopUp(const std::string& heading, const std::string& text) override {
    if (shown) shown->push_back(heading + ": " + text);
  }
};

TEST_F(CaptureScene, ARoomOfElevenRoundsIsLeftAndTheMenuSaysWhy) {
  // This test makes its own room below, with the round count it wants to try, so it uses Add and
  // CreateRoom instead of Join.
  room_made_ = true;
  Client& ann = Add("ann");
  std::vector<std::string> popups;
  ann.app->Scenes().Register("MultiplayerMenu", [&popups](engine::App& app) {
    app.Objects().Create("Menu")->AddComponent<PopupSeen>().shown = &popups;
  });
  ASSERT_TRUE(ann.room().CreateRoom("big", room::RoomOptions{},
                                    {{"GameMode", room::Value("CaptureArea")},
                                     {"RoomTotalRounds", room::Value(int32_t{11})},
                                     {"RoomRoundTime", room::Value(int32_t{3})}}));
  // The manager's existence is tested first, so M(ann) is not evaluated before the scene has one.
  ASSERT_TRUE(StepUntil(
      [&] { return NetworkManager::InstanceOf(*ann.app) && Shown(M(ann).LeaveRoomPanel); }, 3));
  EXPECT_TRUE(ann.Logged("\"RoomTotalRounds\" is 11, outside 1..10; the match does not start"));
  EXPECT_FALSE(ann.room().InRoom());
  EXPECT_EQ(M(ann).timerRoutine, 0u);
  // The reason must outlast the scene change: it is held back here and shown once the menu
  // provides a popup.
  EXPECT_TRUE(popups.empty()) << "no popup in the match scene";
  {
    engine::App::Scope scope(*ann.app);
    Named(ann, "MenuButton")->GetComponent<engine::Button>()->Click();
  }
  Step(0.2);
  EXPECT_EQ(ann.app->Scenes().ActiveScene(), "MultiplayerMenu");
  ASSERT_EQ(popups.size(), 1u);
  // rfind from position 0 can match only at the start, so this checks the heading and leaves the
  // wording free.
  EXPECT_EQ(popups[0].rfind("OOPS: ", 0), 0u) << popups[0];
}

}  // namespace
}  // namespace match::test
