// HUD pieces: navigation markers placed over or at the edge toward their targets, floating
// damage text rising and fading at a world point, and the pain panel's fade.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "platform/engine/camera.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/ui/text.h"
#include "platform/kits/floating_text.h"
#include "platform/kits/hud_navigation_element.h"
#include "platform/kits/hud_navigation_system.h"
#include "platform/kits/pain_fade.h"

namespace {

using engine::Vector2;
using engine::Vector3;

class KitsHudTest : public testing_support::AppFixture {
 protected:
  // A 1920x1080 screen; camera at the origin facing +Z with a 60-degree view.
  void SetUp() override {
    canvas_ = &engine::CreateCanvas(app(), "HUD");
    engine::GameObject& cam = *Create("PlayerCamera");
    camera_ = &cam.AddComponent<engine::Camera>();
    camera_->fieldOfView = 60;
  }
  // The rectangle covers the whole canvas, so anchored positions inside it can be read as offsets
  // from the screen's centre. It serves as the marker panel, the floating text layer and the pain
  // panel.
  engine::GameObject& FullScreen(const std::string& name) {
    engine::RectTransform& r = engine::CreateRect(canvas_->gameObject(), name);
    r.StretchToParent();
    return r.gameObject();
  }
  // Wires up what the navigation needs before its first frame: a tagged object, a panel for the
  // markers, the camera to project with and the player's transform. That transform is the camera's
  // own, so targets are measured from the origin.
  kits::HUDNavigationSystem& System() {
    engine::GameObject& go = *Create("HUD Navigation");
    go.SetTag("HudNavigation");
    auto& system = go.AddComponent<kits::HUDNavigationSystem>();
    system.markerPanel = &FullScreen("Offscreen");
    system.ChangePlayerCamera(camera_);
    system.ChangePlayerController(&camera_->transform());
    return system;
  }
  kits::HUDNavigationElement& Target(Vector3 at) {
    engine::GameObject& go = *Create("Item");
    go.transform().localPosition = at;
    return go.AddComponent<kits::HUDNavigationElement>();
  }
  // For UI objects only: the RectTransform is used without a check for null.
  static Vector2 Anchored(const engine::GameObject& o) {
    return o.GetComponent<engine::RectTransform>()->anchoredPosition;
  }

  engine::Canvas* canvas_ = nullptr;
  engine::Camera* camera_ = nullptr;
};

// Target, showOnscreen and scaleFactor are the input, the rest is expected. `at` is not looked at
// when the marker should be hidden.
struct MarkerCase {
  const char* name;
  Vector3 target;
  bool showOnscreen;
  float scaleFactor;
  bool shown, offscreen, arrow;
  Vector2 at;  // anchored position, canvas units from the centre
};
void PrintTo(const MarkerCase& c, std::ostream* os) {
  *os << c.name;
}

class KitsMarkerTest : public KitsHudTest, public testing::WithParamInterface<MarkerCase> {};

TEST_P(KitsMarkerTest, Placement) {
  const MarkerCase& c = GetParam();
  canvas_->scaleFactor = c.scaleFactor;
  kits::HUDNavigationSystem& system = System();
  // The padding is in canvas units. At scale 1 the half width of 960 less 40 gives 920, and the
  // half height of 540 gives 500. At scale 2 the canvas is 480 units from centre to side, which
  // gives 440.
  system.borderPadding = 40;
  kits::HUDNavigationElement& element = Target(c.target);
  element.showOnscreen = c.showOnscreen;
  Frame();
  // A marker object exists after the first frame even for a target whose marker stays hidden, so
  // visibility is checked on the object and not by its absence.
  ASSERT_TRUE(element.Marker());
  engine::GameObject& marker = *element.Marker();
  EXPECT_EQ(marker.ActiveSelf(), c.shown);
  EXPECT_EQ(element.IsOffscreen(), c.offscreen);
  if (!c.shown) return;
  EXPECT_NEAR(Anchored(marker).x, c.at.x, 0.05f);
  EXPECT_NEAR(Anchored(marker).y, c.at.y, 0.05f);
  EXPECT_EQ(marker.transform().Find("Arrow")->gameObject().ActiveSelf(), c.arrow);
}

// On screen: x = 960 * 2 / (10 tan 30° * 16/9) = 187.06, y = 540 * 1 / (10 tan 30°) = 93.53.
INSTANTIATE_TEST_SUITE_P(
    Kits, KitsMarkerTest,
    testing::Values(
        MarkerCase{"InFrontHiddenUnlessAskedFor", {0, 0, 10}, false, 1, false, false, false, {}},
        MarkerCase{
            "OnScreenOverTheTarget", {2, 1, 10}, true, 1, true, false, false, {187.06f, 93.53f}},
        MarkerCase{"RightEdge", {100, 0, 10}, false, 1, true, true, true, {920, 0}},
        MarkerCase{"LeftEdge", {-100, 0, 10}, false, 1, true, true, true, {-920, 0}},
        MarkerCase{"TopEdge", {0, 100, 10}, false, 1, true, true, true, {0, 500}},
        // Behind and to the left: the mirrored projection is flipped back to the left.
        MarkerCase{"BehindLeftPointsLeft", {-5, 0, -10}, false, 1, true, true, true, {-920, 0}},
        MarkerCase{
            "ScaledCanvasUsesCanvasUnits", {100, 0, 10}, false, 2, true, true, true, {440, 0}}),
    [](const testing::TestParamInfo<MarkerCase>& info) { return std::string(info.param.name); });

// Phone-like windows from the smallest to a wide one: a marker is big enough to pick out and
// its distance reads, light on its dark plate, under the marker and clear of it.
struct WindowCase {
  const char* name;
  float width, height;
};
class KitsMarkerSizeTest : public KitsHudTest, public testing::WithParamInterface<WindowCase> {};

TEST_P(KitsMarkerSizeTest, MarkerAndDistanceAreLegible) {
  const WindowCase& c = GetParam();
  // In this mode the scale factor follows the window size. Font sizes are in canvas units, so the
  // checks below multiply them by the scale factor before comparing with pixels.
  canvas_->uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  canvas_->screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
  engine::SetScreenSize(app(), c.width, c.height);
  kits::HUDNavigationSystem& system = System();
  // One target in view and one far to the side, so that both the on-screen marker and the edge
  // marker are measured in each window.
  kits::HUDNavigationElement& ahead = Target({2, 1, 10});
  ahead.showOnscreen = true;
  kits::HUDNavigationElement& aside = Target({100, 0, 10});  // at the right edge
  Frame();
  for (kits::HUDNavigationElement* e : {&ahead, &aside}) {
    engine::GameObject& marker = *e->Marker();
    ASSERT_TRUE(marker.ActiveSelf());
    const engine::Rect icon = engine::ScreenRectOf(marker);
    EXPECT_GE(icon.Width(), 22) << "marker px";
    EXPECT_GE(icon.Height(), 22) << "marker px";
    engine::GameObject& label = marker.transform().Find("Distance")->gameObject();
    engine::GameObject& plate = marker.transform().Find("DistancePlate")->gameObject();
    ASSERT_TRUE(label.ActiveSelf());
    ASSERT_TRUE(plate.ActiveSelf());
    const auto& text = *label.GetComponent<engine::Text>();
    EXPECT_GE(text.fontSize * canvas_->scaleFactor, 11) << "label glyphs px";
    // The three channels add up to 3 for white, so 2.7 asks for an average above 0.9. The plate's
    // limit of 0.6 asks for an average below 0.2.
    EXPECT_GT(text.color.r + text.color.g + text.color.b, 2.7f) << "light figures";
    const engine::Color back = plate.GetComponent<engine::Image>()->color;
    EXPECT_LT(back.r + back.g + back.b, 0.6f);
    EXPECT_GE(back.a, 0.5f);
    // The plate holds the figures and lies below the marker without covering it.
    const engine::Rect r = engine::ScreenRectOf(plate);
    // Estimates the text width at 0.6 of the font size per character: a label such as "10m" needs
    // 1.8 font sizes.
    const float glyphs = 0.6f * text.fontSize * canvas_->scaleFactor * text.text.size();
    EXPECT_GE(r.Width(), glyphs) << text.text;
    EXPECT_GE(r.Height(), text.fontSize * canvas_->scaleFactor);
    // Screen y grows upwards here, so the plate's top edge has to be at or below the marker's
    // bottom edge.
    EXPECT_LE(r.max.y, icon.min.y) << "the plate lies over the marker";
    EXPECT_NEAR(r.Center().x, icon.Center().x, 0.5f);
  }
  (void)system;
}

// The first two windows are 16:9; the third is wider, about 2.37:1, and shows that the sizes do
// not depend on one aspect ratio.
INSTANTIATE_TEST_SUITE_P(
    Kits, KitsMarkerSizeTest,
    testing::Values(WindowCase{"Smallest800x450", 800, 450}, WindowCase{"Hd1280x720", 1280, 720},
                    WindowCase{"Wide2560x1080", 2560, 1080}),
    [](const testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST_F(KitsHudTest, DistanceLabelAndMaxDistance) {
  kits::HUDNavigationSystem& system = System();
  kits::HUDNavigationElement& element = Target({0, 0, 12.6f});
  element.showOnscreen = true;
  Frame();
  auto* label =
      element.Marker()->transform().Find("Distance")->gameObject().GetComponent<engine::Text>();
  // Fractions are dropped, not rounded: 12.6 m reads as 12m.
  EXPECT_EQ(label->text, "12m");
  // The limit is held against the real distance. 12.6 is beyond 12 although the label says 12, so
  // the marker goes.
  element.maxDistance = 12;
  Frame();
  EXPECT_FALSE(element.Marker()->ActiveSelf());
  (void)system;
}

TEST_F(KitsHudTest, CrowdedMarkersKeepTheNearestLabelAndOneEdgeMarker) {
  kits::HUDNavigationSystem& system = System();
  // Listed farthest first: the order they became active must not decide.
  std::vector<kits::HUDNavigationElement*> ahead = {&Target({0.1f, 0, 30}), &Target({0, 0, 10}),
                                                    &Target({0.05f, 0, 20}), &Target({3, 0, 10})};
  // The first three targets project almost onto the centre of the screen and pile up. The fourth
  // lands about 281 units to the right, since 960 * 3 / (10 tan 30° * 16/9) = 280.6, clear of the
  // others.
  for (auto* e : ahead) e->showOnscreen = true;
  // Both targets behind lie in the same direction, with x half of z, so they would claim the same
  // spot on the left edge. They are about 13.4 m and 11.2 m away, and the nearer one keeps the
  // marker.
  kits::HUDNavigationElement& behind_far = Target({-6, 0, -12});
  kits::HUDNavigationElement& behind_near = Target({-5, 0, -10});
  Frame();
  // Reads the label's own active flag, since in a pile the label may be off while its marker stays
  // on.
  const auto label = [](kits::HUDNavigationElement* e) {
    return e->Marker()->transform().Find("Distance")->gameObject().ActiveSelf();
  };
  for (auto* e : ahead) EXPECT_TRUE(e->Marker()->ActiveSelf()) << "every item ahead keeps its marker";
  EXPECT_TRUE(label(ahead[1])) << "the nearest of the pile";
  EXPECT_FALSE(label(ahead[0]));
  EXPECT_FALSE(label(ahead[2]));
  EXPECT_TRUE(label(ahead[3])) << "an item off to the side is no part of the pile";
  EXPECT_TRUE(behind_near.Marker()->ActiveSelf());
  EXPECT_FALSE(behind_far.Marker()->ActiveSelf()) << "one edge marker points that way already";
  // The near one moves to the other side: the far one's edge marker comes back.
  behind_near.transform().localPosition = Vector3(5, 0, -10);
  // The two now point to opposite edges, so they no longer compete for a place. The choice is made
  // anew each frame, not fixed once a marker has been hidden.
  Frame();
  EXPECT_TRUE(behind_far.Marker()->ActiveSelf());
  (void)system;
}

TEST_F(KitsHudTest, SystemOffTargetHiddenOrGoneHideTheMarker) {
  kits::HUDNavigationSystem& system = System();
  kits::HUDNavigationElement& element = Target({100, 0, 10});
  Frame();
  // The same marker object is followed through the whole test. The Ref shows that it is hidden and
  // shown again, not rebuilt, and at the end that it is destroyed.
  engine::Ref<engine::GameObject> marker = element.Marker();
  ASSERT_TRUE(marker->ActiveSelf());

  system.EnableSystem(false);
  Frame();
  EXPECT_FALSE(marker->ActiveSelf());
  system.EnableSystem(true);
  Frame();
  EXPECT_TRUE(marker->ActiveSelf());

  element.gameObject().SetActive(false);  // a hint ended: the item's marker object is hidden
  Frame();
  EXPECT_FALSE(marker->ActiveSelf());
  // The list of elements holds active ones only: deactivating the item takes it out, and
  // activating it again brings its marker back.
  EXPECT_TRUE(kits::HUDNavigationSystem::Elements(app()).empty());
  element.gameObject().SetActive(true);
  Frame();
  EXPECT_TRUE(marker->ActiveSelf());

  // Without a camera nothing can be projected, so the marker is hidden instead of being left at
  // its last place.
  system.ChangePlayerCamera(nullptr);
  Frame();
  EXPECT_FALSE(marker->ActiveSelf());
  // The camera is put back first, so that the last check is about the lost target alone.
  system.ChangePlayerCamera(camera_);

  engine::Destroy(&element.gameObject());
  // Two frames are allowed for the item to go and for its marker to follow.
  Frame();
  Frame();
  EXPECT_FALSE(marker);
}

TEST_F(KitsHudTest, FloatingTextRisesFadesAndGoes) {
  engine::GameObject& layer = FullScreen("FloatingTexts");
  auto& manager = layer.AddComponent<kits::FloatingTextManager>();
  manager.targetCamera = camera_;
  // The style is changed in place before the text is added. `at` throws if the manager has no
  // style of that name, so the default one must exist as soon as the component is added.
  kits::FloatingTextStyle& style = manager.styles.at("default");
  style.lifetime = 1.0f;
  style.fadeTime = 0.5f;
  style.riseSpeed = 100.0f;
  // The string is shown as given, without rounding. The point straight ahead of the camera
  // projects to the centre, hence the starting height of 0.
  engine::Ref<engine::GameObject> text = manager.Add("16.66667", {0, 0, 10}, "default");
  ASSERT_TRUE(text);
  auto* label = text->GetComponent<engine::Text>();
  EXPECT_EQ(label->text, "16.66667");
  EXPECT_FLOAT_EQ(label->color.a, 1.0f);
  EXPECT_NEAR(Anchored(*text).y, 0.0f, 1e-3f);

  Advance(0.7, 0.1);
  // 0.7 s at 100 units a second is a rise of 70.
  EXPECT_NEAR(Anchored(*text).y, 70.0f, 0.5f);
  EXPECT_NEAR(label->color.a, 0.6f, 0.02f);  // 0.3 s left of a 0.5 s fade
  // The total is now 1.1 s, past the lifetime of 1 s. The label pointer died with the text, so
  // from here only the Ref and the manager's list are read.
  Advance(0.4, 0.1);
  EXPECT_FALSE(text);
  EXPECT_TRUE(manager.Texts().empty());
}

TEST_F(KitsHudTest, FloatingTextUnknownStyleOrBehindTheCamera) {
  engine::GameObject& layer = FullScreen("FloatingTexts");
  auto& manager = layer.AddComponent<kits::FloatingTextManager>();
  manager.targetCamera = camera_;
  // An unknown style gives back an empty Ref and a log line; it does not fall back on the default
  // style.
  EXPECT_FALSE(manager.Add("5", {0, 0, 10}, "fancy"));
  EXPECT_TRUE(Logged("unknown style \"fancy\""));
  // A point behind the camera still yields a text object, but an inactive one, so the caller gets
  // a valid Ref and nothing appears on screen.
  engine::Ref<engine::GameObject> behind = manager.Add("5", {0, 0, -10});
  ASSERT_TRUE(behind);
  EXPECT_FALSE(behind->ActiveSelf());
}

TEST_F(KitsHudTest, PainFlashRestartsAndStopsWhenHidden) {
  engine::GameObject& panel = FullScreen("PainFade");
  engine::Image& image = panel.AddComponent<engine::Image>();
  auto& pain = panel.AddComponent<kits::PainFade>();
  pain.FadeIn(engine::Color(1, 1, 1, 1.05f), 0.5f);
  Advance(0.3, 0.1);
  // The fade is linear from the given alpha: 1.05 * (1 - 0.3 / 0.5) = 0.42. An alpha cut to 1 at
  // the start would give 0.40 and fail, so the excess over 1 has to be kept.
  EXPECT_NEAR(image.color.a, 0.42f, 1e-3f);
  pain.FadeIn(engine::Color(1, 1, 1, 0.8f), 0.5f);  // a new hit restarts the flash
  // The new colour shows at once, before any frame runs, and its fade counts from zero: after 0.1
  // s alpha is 0.8 * (1 - 0.1 / 0.5) = 0.64.
  EXPECT_FLOAT_EQ(image.color.a, 0.8f);
  Advance(0.1, 0.1);
  EXPECT_NEAR(image.color.a, 0.64f, 1e-3f);
  // Hiding the panel ends the flash for good. Had it gone on, alpha 0.2 s later would be 0.8 * (1
  // - 0.3 / 0.5) = 0.32 instead of 0.
  panel.SetActive(false);
  panel.SetActive(true);
  Advance(0.2, 0.1);
  EXPECT_FLOAT_EQ(image.color.a, 0.0f);
}

}  // namespace
