// The control layout editor of the main menu, and the stored layout reaching the match scenes'
// controls at their start.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "support/menu_scene_fixture.h"
#include "data/stored_keys.h"
#include "data/ui_customization.h"
#include "platform/engine/settings/settings_store.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/ui/slider.h"
#include "scenes/capture/capture_scene.h"
#include "scenes/prophunt/prophunt_scene.h"
#include "scenes/settings/control_layout.h"

namespace {

using data::UICustomization;
using engine::Vector2;
using menu_test::Device;
using menu_test::DeviceOptions;

// Indices into both TouchControlSet and the editor's uiButtons, which must keep the same order;
// Real checks that by name.
constexpr int kFire = 0, kZoom = 2;

// The real control i the scene's editor acts on; `parent` is the object that must hold it.
engine::RectTransform& Real(engine::App& app, const std::string& parent, int i) {
  // Instance() answers for the app in scope, so the scope must be opened first. The returned
  // reference belongs to the loaded scene and must be fetched again after a load.
  engine::App::Scope scope(app);
  engine::RectTransform& c = *UICustomization::Instance()->uiButtons[i].controllButton;
  // The holder tells the scenes apart: ControlsPreview in the menu, ControllerButtons in a match.
  // These are EXPECT checks because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(c.gameObject().transform().Parent()->gameObject().name(), parent);
  EXPECT_EQ(c.gameObject().name(), scenes::TouchControlSet()[i].name);
  return c;
}
// The copy that is dragged in the editor, as opposed to the real control returned by Real.
engine::RectTransform& Twin(engine::App& app, int i) {
  engine::App::Scope scope(app);
  return *UICustomization::Instance()->uiButtons[i].dragableButton;
}
// The placement a control has without a stored layout, in canvas units, as anchoredPosition is.
Vector2 Factory(int i) {
  return {scenes::TouchControlSet()[i].x, scenes::TouchControlSet()[i].y};
}
// Reads child 0, which carries the opacity on a real control. On a twin child 0 is the marker, so
// a twin's opacity has to be read from child 1.
float Alpha(engine::RectTransform& control) {  // the kit animator's tint
  return control.gameObject().transform().GetChild(0).gameObject().GetComponent<engine::Image>()
      ->color.a;
}

void Load(Device& d, const std::string& scene) {
  engine::App::Scope scope(d.app());
  d.app().Scenes().LoadSceneNow(scene);
}

void RegisterMatchScenes(engine::App& app) {
  scenes::prophunt::Register(app);
  scenes::capture::Register(app);
}

// Gives each test a settings directory of its own process. Every Device made from options_ opens
// the store in that directory, so a second Device in the same test acts as a restart of the same
// installation.
class LayoutTest : public ::testing::Test {
 protected:
  LayoutTest()
      : dir_(std::filesystem::temp_directory_path() /
             ("prophunt_layout_test_" + std::to_string(getpid()))) {
    // Clears what an interrupted run with the same process id may have left, since the fresh
    // install test needs an empty store.
    std::filesystem::remove_all(dir_);
    options_.registerScenes = RegisterMatchScenes;
    // A local copy lets the lambda hold the path by value instead of a pointer to the fixture.
    const std::filesystem::path dir = dir_;
    options_.settings = [dir] { return engine::OpenSettingsStore(dir); };
  }
  ~LayoutTest() override { std::filesystem::remove_all(dir_); }

  // Opens the editor, drags the fire twin by `by` pixels, sets its size and opacity.
  void Edit(Device& d, Vector2 by, float size, float opacity) {
    // Starts from the home screen, which the tap on Controls needs. An ASSERT that fails in here
    // leaves only this function; the calling test goes on.
    d.Frame();
    d.Tap("Home/Controls");
    engine::App::Scope scope(d.app());
    UICustomization& e = *UICustomization::Instance();
    ASSERT_TRUE(e.drageableUICanvas->ActiveSelf());
    ASSERT_FALSE(d.menu().home_1->ActiveSelf());
    engine::RectTransform& twin = *e.uiButtons[kFire].dragableButton;
    // The drag is given in screen pixels. These equal canvas units only while the canvas scale
    // factor is 1, which lets the tests expect Factory plus the same offset.
    const Vector2 from = twin.ScreenRect().Center();
    engine::EventSystem::Of(d.app()).Drag(from, from + by);
    // Dragging also selects the control, and the sliders act on the selected one, so the drag has
    // to come before the two SetValue calls.
    EXPECT_EQ(e.index, kFire);
    e.buttonSize->SetValue(size);
    e.transparency->SetValue(opacity);
  }
  // Clicks the button component directly instead of sending a pointer to its place on the screen.
  void Press(Device& d, const std::string& button) {
    engine::App::Scope scope(d.app());
    engine::GameObject* canvas = d.app().Objects().Find("ControlEditorCanvas");
    canvas->transform().Find(button)->gameObject().GetComponent<engine::Button>()->Click();
  }

  std::filesystem::path dir_;
  DeviceOptions options_;
};

TEST_F(LayoutTest, AFreshInstallShowsTheFactoryPlacementAndReadsNoKey) {
  Device d(options_);
  Load(d, scenes::prophunt::kSceneName);
  engine::App::Scope scope(d.app());
  for (int i = 0; i < static_cast<int>(scenes::TouchControlSet().size()); ++i) {
    engine::RectTransform& c = Real(d.app(), "ControllerButtons", i);
    EXPECT_EQ(c.anchoredPosition, Factory(i)) << i;
    EXPECT_EQ(c.localScale(), engine::Vector3(1)) << i;
    EXPECT_EQ(Alpha(c), 1.0f) << i;
  }
  // Loading the scene must not write a layout either: a key stored here would make the
  // installation look customised.
  EXPECT_FALSE(d.app().Settings().HasKey(data::keys::ControlPositionX(0)));
}

TEST_F(LayoutTest, ASavedLayoutReachesTheMenuAtOnceAndEveryMatchSceneAfterARestart) {
  // The block below ends the first Device before the second one opens the same directory, so what
  // the second shows can come only from the stored file.
  const Vector2 by(-300, 120);
  {
    Device d(options_);
    Edit(d, by, 1.5f, 0.4f);
    Press(d, "Save");
    engine::App::Scope scope(d.app());
    engine::RectTransform& preview = Real(d.app(), "ControlsPreview", kFire);
    EXPECT_EQ(preview.anchoredPosition, Factory(kFire) + by) << "canvas scale factor 1";
    EXPECT_FLOAT_EQ(preview.localScale().x, 1.5f);
    EXPECT_FLOAT_EQ(Alpha(preview), 0.4f);
    EXPECT_TRUE(d.menu().home_1->ActiveSelf());
    // The current scene reloaded: loaded from the store again.
    Load(d, scenes::menu::kSceneName);
    EXPECT_EQ(Real(d.app(), "ControlsPreview", kFire).anchoredPosition, Factory(kFire) + by);
  }
  Device again(options_);  // same profile directory: the SQLite file
  for (const char* scene : {scenes::prophunt::kSceneName, scenes::capture::kSceneName}) {
    Load(again, scene);
    engine::App::Scope scope(again.app());
    engine::RectTransform& fire = Real(again.app(), "ControllerButtons", kFire);
    EXPECT_EQ(fire.anchoredPosition, Factory(kFire) + by) << scene;
    EXPECT_FLOAT_EQ(fire.localScale().x, 1.5f) << scene;
    EXPECT_FLOAT_EQ(Alpha(fire), 0.4f) << scene;
    // Only the fire control was edited, so this catches an offset applied to the wrong control.
    EXPECT_EQ(Real(again.app(), "ControllerButtons", kZoom).anchoredPosition, Factory(kZoom))
        << scene << ": an unmoved control stays where it was";
  }
}

TEST_F(LayoutTest, ResetWithoutSaveStoresTheFactoryLayoutForTheNextScene) {
  Device d(options_);
  Edit(d, Vector2(-200, 0), 1.8f, 0.3f);
  Press(d, "Save");
  // Saving has closed the editor, so Edit can open it again. The store now holds the first edit,
  // at 200 to the left and size 1.8, while this second one is not saved.
  Edit(d, Vector2(-100, 0), 0.6f, 0.5f);
  // Reset has to replace the saved edit in the store by itself: the next scene must show neither
  // the first edit nor the second, and Save is not pressed again.
  Press(d, "Reset");
  {
    engine::App::Scope scope(d.app());
    EXPECT_TRUE(UICustomization::Instance()->drageableUICanvas->ActiveSelf()) << "still open";
  }
  Load(d, scenes::prophunt::kSceneName);
  engine::App::Scope scope(d.app());
  engine::RectTransform& fire = Real(d.app(), "ControllerButtons", kFire);
  EXPECT_EQ(fire.anchoredPosition, Factory(kFire));
  EXPECT_EQ(fire.localScale(), engine::Vector3(1));
  EXPECT_EQ(Alpha(fire), 1.0f);
}

TEST_F(LayoutTest, ExitPutsTheTwinBackButKeepsItsSize) {
  Device d(options_);
  Edit(d, Vector2(-200, -50), 1.7f, 0.5f);
  Press(d, "Exit");
  engine::RectTransform& twin = Twin(d.app(), kFire);
  EXPECT_EQ(twin.anchoredPosition, Factory(kFire));
  EXPECT_FLOAT_EQ(twin.localScale().x, 1.7f);
  // The fallback of 0 makes a missing key pass as well: either way no layout counts as stored.
  EXPECT_EQ(d.app().Settings().GetInt(data::keys::IsPositionChanged, 0), 0);
  EXPECT_TRUE(d.menu().home_1->ActiveSelf());
}

TEST_F(LayoutTest, TwinsStayOnScreenAndTappableAndTheLockedOneAboveY190) {
  Device d(options_);
  // Each value is beyond a limit: the drag leaves the canvas on two sides, and size and opacity
  // are below their minimums. The checks expect the nearest allowed value each time.
  Edit(d, Vector2(5000, -5000), 0.01f, 0.0f);  // far off the bottom right, tiny, invisible
  engine::App::Scope scope(d.app());
  engine::RectTransform& twin = Twin(d.app(), kFire);
  // The canvas's own rectangle serves as the screen. All four edges of the twin are compared, so a
  // twin that only partly sticks out fails too.
  const engine::Rect screen =
      engine::RectTransform::Of(*d.app().Objects().Find("ControlEditorCanvas")).ScreenRect();
  const engine::Rect r = twin.ScreenRect();
  EXPECT_GE(r.min.x, screen.min.x);
  EXPECT_LE(r.max.x, screen.max.x);
  EXPECT_GE(r.min.y, screen.min.y);
  EXPECT_LE(r.max.y, screen.max.y);
  EXPECT_FLOAT_EQ(twin.localScale().x, UICustomization::kMinScale);
  EXPECT_FLOAT_EQ(Alpha(twin), 1.0f) << "child 0 is the marker; opacity is on child 1";
  EXPECT_FLOAT_EQ(twin.gameObject().transform().GetChild(1).gameObject()
                      .GetComponent<engine::Image>()->color.a,
                  UICustomization::kMinOpacity);

  engine::RectTransform& zoom = Twin(d.app(), kZoom);  // locked
  const Vector2 from = zoom.ScreenRect().Center();
  // Pulls the locked twin 600 pixels down, past its lower limit; it must stop exactly at 190.
  engine::EventSystem::Of(d.app()).Drag(from, from + Vector2(0, -600));
  EXPECT_EQ(zoom.anchoredPosition.y, 190.0f);
}

TEST_F(LayoutTest, ALayoutFromAnOlderVersionWithFewerControlsKeepsTheNewOnesAtTheFactoryPlace) {
  {
    // The store is written before any Device exists and closed at the end of the block, so the
    // scene finds the values as left by an earlier run.
    auto store = engine::OpenSettingsStore(dir_);
    // Marks a layout as stored. Without this flag the values below would not be expected to apply.
    store->SetInt(data::keys::IsPositionChanged, 1);
    for (int i = 0; i < 2; ++i) {  // an older version had two controls
      // Control 0 goes to (0, -100) and control 1 to (100, -100).
      store->SetFloat(data::keys::ControlPositionX(i), 100.0f * i);
      store->SetFloat(data::keys::ControlPositionY(i), -100);
      for (auto key : {data::keys::ControlScaleX(i), data::keys::ControlScaleY(i),
                       data::keys::ControlScaleZ(i)})
        store->SetFloat(key, 1.2f);
      store->SetFloat(data::keys::ControlTransparency(i), 0.8f);
    }
    store->Save();
  }
  Device d(options_);
  Load(d, scenes::prophunt::kSceneName);
  engine::App::Scope scope(d.app());
  EXPECT_EQ(Real(d.app(), "ControllerButtons", 1).anchoredPosition, Vector2(100, -100));
  EXPECT_FLOAT_EQ(Alpha(Real(d.app(), "ControllerButtons", 1)), 0.8f);
  // Controls 2 and 3 have no keys. They must fall back to the factory placement one by one, not
  // take zeros or undo what was loaded for the first two.
  for (int i = 2; i < 4; ++i) {
    engine::RectTransform& c = Real(d.app(), "ControllerButtons", i);
    EXPECT_EQ(c.anchoredPosition, Factory(i)) << i;
    EXPECT_EQ(c.localScale(), engine::Vector3(1)) << i;
    EXPECT_EQ(Alpha(c), 1.0f) << i;
  }
  EXPECT_TRUE(d.Logged("control 2 has no stored layout; factory placement kept"));
}

TEST_F(LayoutTest, ASavedLayoutLoadsAtItsPlacesOnAScreenSmallerThanTheReference) {
  const Vector2 by(-300, 120);
  {
    Device d(options_);
    // Size and opacity stay at 1, so only the position differs from the factory layout.
    Edit(d, by, 1, 1);
    Press(d, "Save");
  }
  Device d(options_);
  // Half of 1920 by 1080 in each direction. Positions are kept in canvas units, so the expected
  // numbers do not change: the offset of -300 units is simply drawn as 150 pixels.
  engine::SetScreenSize(d.app(), 960, 540);  // the canvas is drawn at half size
  Load(d, scenes::prophunt::kSceneName);
  engine::App::Scope scope(d.app());
  for (int i = 0; i < static_cast<int>(scenes::TouchControlSet().size()); ++i)
    EXPECT_EQ(Real(d.app(), "ControllerButtons", i).anchoredPosition,
              Factory(i) + (i == kFire ? by : Vector2(0)))
        << i << ": loaded before the canvas followed the screen, it must not be squeezed";
}

TEST_F(LayoutTest, BadStoredValuesAreClampedWithALogLine) {
  {
    auto store = engine::OpenSettingsStore(dir_);
    store->SetInt(data::keys::IsPositionChanged, 1);
    // NaN has no nearest allowed value, as every ordering comparison with it is false, so the
    // factory x is expected here. The scale of -3 and the opacity of 7 can be clamped and go to
    // the nearest limit.
    store->SetFloat(data::keys::ControlPositionX(0), std::numeric_limits<float>::quiet_NaN());
    store->SetFloat(data::keys::ControlPositionY(0), 0);
    store->SetFloat(data::keys::ControlScaleX(0), -3);
    store->SetFloat(data::keys::ControlTransparency(0), 7);
    store->Save();
  }
  Device d(options_);
  Load(d, scenes::prophunt::kSceneName);
  engine::App::Scope scope(d.app());
  engine::RectTransform& fire = Real(d.app(), "ControllerButtons", kFire);
  EXPECT_EQ(fire.anchoredPosition.x, Factory(kFire).x);
  EXPECT_FLOAT_EQ(fire.localScale().x, UICustomization::kMinScale);
  EXPECT_FLOAT_EQ(Alpha(fire), 1.0f);
  // The text spells out 0.5, the value of kMinScale, so a change to that constant needs a change
  // here too.
  EXPECT_TRUE(d.Logged("stored scaleX of control 0 was -3; using 0.5"));
  EXPECT_TRUE(d.Logged("stored Transparency of control 0 was 7; using 1"));
}

}  // namespace

namespace {

TEST_F(LayoutTest, OnACanvasScaledTwiceTenPixelsMoveTheTwinFiveUnits) {
  Device d(options_);
  d.Frame();
  engine::App::Scope scope(d.app());
  engine::RectTransform& twin = Twin(d.app(), kFire);
  // The drag handler sits on child 1 of the twin, the same child that shows the opacity.
  auto* drag = twin.gameObject().transform().GetChild(1).gameObject().GetComponent<data::DragWindow>();
  ASSERT_NE(drag, nullptr);
  drag->canvas->scaleFactor = 2;
  twin.anchoredPosition = Vector2(0, 0);  // mid-screen, clear of the screen's edges
  engine::PointerEventData data;
  data.delta = Vector2(-10, 0);
  // Called directly with only a delta, so no hit test takes part. The pixels are divided by the
  // scale factor: -10 / 2 gives -5 units.
  drag->OnDrag(data);
  EXPECT_EQ(twin.anchoredPosition, Vector2(-5, 0));
}

}  // namespace
