/*
 * Checks where rectangles end up on screen, in pixels, and how a canvas derives its scale factor
 * from the screen size. The placement tests set anchors, pivot, offset, size and scale on a
 * rectangle and compare the four edges that come out. The scaling tests keep one canvas and change
 * the screen around it, reading the factor after each resize. Positions inside a canvas are in
 * canvas units, which the scale factor turns into pixels.
 */
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/screen.h"

namespace {

using engine::Rect;
using engine::Vector2;

// Holds no canvas, since the tests differ in how theirs is set up. The scaling tests replace this
// 800 x 600 screen with their own sizes.
class RectTransformTest : public testing_support::AppFixture {
 protected:
  void SetUp() override { engine::SetScreenSize(app(), 800, 600); }
};

// Compares edge by edge without stopping at the first mismatch, so a failure shows whether
// position or size is off.
void ExpectRect(const Rect& r, Vector2 min, Vector2 max) {
  EXPECT_FLOAT_EQ(r.min.x, min.x);
  EXPECT_FLOAT_EQ(r.min.y, min.y);
  EXPECT_FLOAT_EQ(r.max.x, max.x);
  EXPECT_FLOAT_EQ(r.max.y, max.y);
}

// One rectangle placed directly under a canvas. Everything but the expected corners and the plain
// factors is in canvas units or, for anchors and pivot, a fraction of a rectangle.
struct PlacementCase {
  const char* what;
  float scaleFactor;
  Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  float scale;
  Vector2 min, max;  // expected, screen pixels
};

TEST_F(RectTransformTest, ScreenRectFollowsAnchorsPivotScaleAndCanvasScaleFactor) {
  // Where the anchors coincide, sizeDelta is the size itself; where they span the parent, it is
  // added to the parent's size, so -20 on 800 leaves 780, centred as 10 to 790. At scale factor 2
  // the canvas measures only 400 x 300 units: the centre 200 plus the offset 10 gives 210, half
  // the width on either side gives 160 to 260, and doubling that gives 320 to 520 pixels.
  const PlacementCase cases[] = {
      {"centred",
       1,
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {100, 50},
       1,
       {350, 275},
       {450, 325}},
      {"offset",
       1,
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {10, -20},
       {100, 50},
       1,
       {360, 255},
       {460, 305}},
      {"bottom-left corner", 1, {0, 0}, {0, 0}, {0, 0}, {5, 5}, {100, 50}, 1, {5, 5}, {105, 55}},
      {"top-right pivot", 1, {1, 1}, {1, 1}, {1, 1}, {0, 0}, {100, 50}, 1, {700, 550}, {800, 600}},
      {"stretched with margins",
       1,
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {-20, -40},
       1,
       {10, 20},
       {790, 580}},
      {"scaled about the pivot",
       1,
       {.5f, .5f},
       {.5f, .5f},
       {0, 0},
       {0, 0},
       {100, 50},
       2,
       {400, 300},
       {600, 400}},
      {"scale factor 2",
       2,
       {.5f, .5f},
       {.5f, .5f},
       {.5f, .5f},
       {10, 0},
       {100, 50},
       1,
       {320, 250},
       {520, 350}},
      {"scale factor 2, corner",
       2,
       {0, 0},
       {0, 0},
       {0, 0},
       {10, 10},
       {100, 50},
       1,
       {20, 20},
       {220, 120}},
      {"scale factor 2, stretched",
       2,
       {0, 0},
       {1, 1},
       {.5f, .5f},
       {0, 0},
       {-20, 0},
       1,
       {20, 0},
       {780, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Canvas& canvas = engine::CreateCanvas(app(), "Canvas");
    canvas.scaleFactor = c.scaleFactor;
    engine::RectTransform& rt = engine::CreateRect(canvas.gameObject(), "Box");
    rt.anchorMin = c.anchorMin;
    rt.anchorMax = c.anchorMax;
    rt.pivot = c.pivot;
    rt.anchoredPosition = c.anchoredPosition;
    rt.sizeDelta = c.sizeDelta;
    rt.SetLocalScale(engine::Vector3(c.scale));
    // No frame runs between setting the fields and reading the rectangle, so it has to reflect the
    // new values at once.
    ExpectRect(rt.ScreenRect(), c.min, c.max);
    engine::Destroy(&canvas.gameObject());
  }
}

TEST_F(RectTransformTest, ChildrenNestInsideTheirParentsRectangleAndScale) {
  engine::Canvas& canvas = engine::CreateCanvas(app(), "Canvas");
  canvas.scaleFactor = 2;  // canvas is 400 x 300 units
  engine::RectTransform& panel = engine::CreateRect(canvas.gameObject(), "Panel");
  panel.anchorMin = panel.anchorMax = panel.pivot = Vector2(0);
  panel.sizeDelta = Vector2(100, 80);
  panel.anchoredPosition = Vector2(10, 20);
  panel.SetLocalScale(engine::Vector3(0.5f, 0.5f, 1));
  engine::RectTransform& child = engine::CreateRect(panel.gameObject(), "Child");
  child.anchorMin = Vector2(1, 1);  // the panel's top-right corner
  child.anchorMax = Vector2(1, 1);
  child.pivot = Vector2(1, 1);
  child.sizeDelta = Vector2(40, 20);

  // The size is in the child's own units, so neither the panel's scale of 0.5 nor the canvas
  // factor shows in it.
  EXPECT_FLOAT_EQ(child.Size().x, 40);
  // Panel: origin (20, 40) px, 100 x 80 units at 2 * 0.5 = 1 px per unit.
  ExpectRect(panel.ScreenRect(), {20, 40}, {120, 120});
  // At 1 pixel per unit the child is 40 x 20 pixels, hung by its top-right corner from the panel's
  // at (120, 120).
  ExpectRect(child.ScreenRect(), {80, 100}, {120, 120});

  // An object without a RectTransform takes its parent's rectangle.
  engine::Ref<engine::GameObject> plain = app().Objects().Create("Plain", &panel.transform());
  ExpectRect(engine::ScreenRectOf(*plain), {20, 40}, {120, 120});
}

// The match value weighs the two ratios as exponents: width ratio to the power (1 - match) times
// height ratio to the power match. At 1920 x 540 the ratios are 1 and 0.5, so 0 picks the width, 1
// the height, and 0.5 gives the square root of 0.5.
TEST_F(RectTransformTest, ScaleWithScreenSizeBlendsWidthAndHeightRatios) {
  struct Case {
    float screenW, screenH, match, expected;
  } cases[] = {
      {1920, 1080, 0, 1},
      {960, 540, 0, 0.5f},
      {1920, 540, 0, 1},
      {1920, 540, 1, 0.5f},
      {1920, 540, 0.5f, 0.70710677f},  // geometric mean of 1 and 0.5
  };
  engine::Canvas& canvas = engine::CreateCanvas(app(), "Canvas");
  canvas.uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  canvas.referenceResolution = Vector2(1920, 1080);
  for (const auto& c : cases) {
    canvas.matchWidthOrHeight = c.match;
    // Resizing recomputes the factor immediately, so the match value has to be set first. The last
    // three cases share one size, so this must also work when the size stays the same.
    engine::SetScreenSize(app(), c.screenW, c.screenH);
    EXPECT_FLOAT_EQ(canvas.scaleFactor, c.expected)
        << c.screenW << "x" << c.screenH << " match " << c.match;
  }
  // A change of mode or reference takes effect on the next frame.
  canvas.referenceResolution = Vector2(960, 540);  // ratios 2 and 1
  Frame();
  // Builds on the last case of the loop, a 1920 x 540 screen with match 0.5: the square root of 2
  // times 1.
  EXPECT_FLOAT_EQ(canvas.scaleFactor, 1.41421354f);
}

}  // namespace

namespace {

// Expand takes the smaller of the two ratios and Shrink the larger. For 640 x 480 they are 1/3 and
// 4/9, so Expand gives 1/3 and Shrink 4/9.
TEST_F(RectTransformTest, ExpandAndShrinkKeepTheReferenceInsideOrAroundTheScreen) {
  struct Case {
    engine::Canvas::ScreenMatchMode mode;
    float screenW, screenH, expected;
  } cases[] = {
      {engine::Canvas::ScreenMatchMode::Expand, 2560, 1080, 1},       // 21:9: height limits
      {engine::Canvas::ScreenMatchMode::Expand, 640, 480, 1.0f / 3},  // 4:3: width limits
      {engine::Canvas::ScreenMatchMode::Shrink, 2560, 1080, 2560.0f / 1920},
      {engine::Canvas::ScreenMatchMode::Shrink, 640, 480, 480.0f / 1080},
  };
  engine::Canvas& canvas = engine::CreateCanvas(app(), "Canvas");
  canvas.uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  canvas.referenceResolution = Vector2(1920, 1080);
  canvas.matchWidthOrHeight = 0.5f;  // ignored by both modes
  for (const auto& c : cases) {
    canvas.screenMatchMode = c.mode;
    engine::SetScreenSize(app(), c.screenW, c.screenH);
    EXPECT_NEAR(canvas.scaleFactor, c.expected, 1e-5f) << c.screenW << "x" << c.screenH;
    // Holds for Expand only: at 640 x 480 the reference becomes 640 x 360 pixels, while under
    // Shrink it would be about 853 wide and overflow the screen. The margin of 0.01 absorbs float
    // rounding.
    if (c.mode == engine::Canvas::ScreenMatchMode::Expand) {
      // The reference rectangle fits on screen.
      EXPECT_LE(1920 * canvas.scaleFactor, c.screenW + 0.01f);
      EXPECT_LE(1080 * canvas.scaleFactor, c.screenH + 0.01f);
    }
  }
}

}  // namespace
