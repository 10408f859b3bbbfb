#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/event_system.h"
#include "support/app_fixture.h"

namespace {

using engine::Vector2;

// A 300x200 view at the screen's centre (1920x1080) holding `rows` rows of 40, stacked down
// from the content's top as the room list stacks them.
class ScrollRectTest : public testing_support::AppFixture {
 protected:
  ScrollRectTest() : canvas_(engine::CreateCanvas(app(), "Canvas")) {}

  engine::ScrollRect& View(int rows) {
    engine::ScrollRect& view = engine::CreateScrollView(canvas_.gameObject(), "Rooms");
    for (int i = 0; i < rows; ++i) {
      engine::Button& row = engine::CreateButton(view.content->gameObject(), "Row " + std::to_string(i), "");
      engine::RectTransform& rt = engine::RectTransform::Of(row.gameObject());
      rt.anchorMin = Vector2(0, 1);
      rt.anchorMax = Vector2(1, 1);
      rt.pivot = Vector2(0.5f, 1);
      rt.sizeDelta = Vector2(0, 40);
      rt.anchoredPosition = Vector2(0, -40.0f * static_cast<float>(i));
      row.onClick.AddListener([this, i] { clicked_.push_back(i); });
      rows_.push_back(&row.gameObject());
    }
    return view;
  }
  engine::EventSystem& events() { return engine::EventSystem::Of(app()); }
  float Top(int row) const { return engine::ScreenRectOf(*rows_[row]).max.y; }

  static constexpr float kViewTop = 540 + 100;
  static constexpr float kViewBottom = 540 - 100;
  engine::Canvas& canvas_;
  std::vector<engine::GameObject*> rows_;
  std::vector<int> clicked_;
};

TEST_F(ScrollRectTest, WheelScrollsAndTheContentStaysClampedAtBothEnds) {
  engine::ScrollRect& view = View(10);  // 400 tall in a 200 view: 200 of travel
  EXPECT_FLOAT_EQ(Top(0), kViewTop);
  EXPECT_FLOAT_EQ(view.verticalNormalizedPosition(), 1);

  EXPECT_EQ(events().Scroll(Vector2(960, 540), Vector2(0, -1)), &view.gameObject());
  EXPECT_FLOAT_EQ(Top(0), kViewTop + 40);  // one notch down shows later rows

  for (int i = 0; i < 20; ++i) events().Scroll(Vector2(960, 540), Vector2(0, -1));
  EXPECT_FLOAT_EQ(Top(0), kViewTop + 200);  // no further than the last row's bottom
  EXPECT_FLOAT_EQ(engine::ScreenRectOf(*rows_[9]).min.y, kViewBottom);
  EXPECT_FLOAT_EQ(view.verticalNormalizedPosition(), 0);

  for (int i = 0; i < 20; ++i) events().Scroll(Vector2(960, 540), Vector2(0, 1));
  EXPECT_FLOAT_EQ(Top(0), kViewTop);  // nor past the first
  // Outside the view the wheel reaches nothing.
  EXPECT_EQ(events().Scroll(Vector2(100, 100), Vector2(0, -1)), nullptr);
}

TEST_F(ScrollRectTest, DraggingARowScrollsWithoutClickingItAndATapStillClicks) {
  View(10);
  events().Drag(Vector2(960, 600), Vector2(960, 700), 5);
  EXPECT_FLOAT_EQ(Top(0), kViewTop + 100);
  EXPECT_TRUE(clicked_.empty());
  // Row 3 now spans 140 down from its unscrolled top; tap its centre.
  events().Tap(engine::ScreenRectOf(*rows_[3]).Center());
  EXPECT_EQ(clicked_, std::vector<int>{3});
}

TEST_F(ScrollRectTest, RowsScrolledOutOfTheViewTakeNoTaps) {
  engine::ScrollRect& view = View(10);
  // Row 6 hangs below the view unscrolled; after scrolling to the end row 0 sits above it.
  EXPECT_EQ(events().Tap(engine::ScreenRectOf(*rows_[6]).Center()), nullptr);
  view.SetVerticalNormalizedPosition(0);
  EXPECT_EQ(events().Tap(engine::ScreenRectOf(*rows_[0]).Center()), nullptr);
  EXPECT_TRUE(clicked_.empty());
  events().Tap(engine::ScreenRectOf(*rows_[6]).Center());
  EXPECT_EQ(clicked_, std::vector<int>{6});
}

TEST_F(ScrollRectTest, ShortContentStaysAtTheTopAndGrowingContentBecomesScrollable) {
  engine::ScrollRect& view = View(2);
  events().Scroll(Vector2(960, 540), Vector2(0, -3));
  EXPECT_FLOAT_EQ(Top(0), kViewTop);
  EXPECT_FLOAT_EQ(view.verticalNormalizedPosition(), 1);
  // Rows arriving later (a room list update) extend the travel.
  for (int i = 2; i < 8; ++i) {
    engine::Button& row = engine::CreateButton(view.content->gameObject(), "Late", "");
    engine::RectTransform& rt = engine::RectTransform::Of(row.gameObject());
    rt.anchorMin = Vector2(0, 1);
    rt.anchorMax = Vector2(1, 1);
    rt.pivot = Vector2(0.5f, 1);
    rt.sizeDelta = Vector2(0, 40);
    rt.anchoredPosition = Vector2(0, -40.0f * static_cast<float>(i));
  }
  view.SetVerticalNormalizedPosition(0);
  EXPECT_FLOAT_EQ(Top(0), kViewTop + 120);  // 320 tall, 200 shown
}

TEST_F(ScrollRectTest, ChildrenOfTheContentAreClippedToTheViewportAndTheFrameIsNot) {
  engine::ScrollRect& view = View(10);
  engine::Rect clip;
  ASSERT_TRUE(engine::ClipRectOf(*rows_[7], &clip));
  EXPECT_FLOAT_EQ(clip.min.y, kViewBottom);
  EXPECT_FLOAT_EQ(clip.max.y, kViewTop);
  // A label inside a row is clipped too; the view's own background is not.
  ASSERT_TRUE(engine::ClipRectOf(rows_[7]->transform().Find("Text")->gameObject(), &clip));
  EXPECT_FALSE(engine::ClipRectOf(view.gameObject(), &clip));
  view.SetEnabled(false);
  EXPECT_FALSE(engine::ClipRectOf(*rows_[7], &clip));
}

}  // namespace
