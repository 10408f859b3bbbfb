/*
 * Draws single UI controls in the fixture's 480x320 window and judges them by their pixels. A test
 * builds a control under the root canvas, places it in pixels, calls Draw() and then reads that
 * frame through InkIn() or At(). Those readers see only the last frame drawn, so a change to a
 * control shows up after another Draw(). Where a control's parts look alike, the test recolours
 * one so it can be counted alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/event_system.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using engine::Vector2;
using ControlDrawing = UiFixture;

// The list needs 90 pixels for its three rows. A drop-down at y 240 has that room below; one at y
// 20 does not, so its list must open upwards.
TEST_F(ControlDrawing, OpenDropdownListIsDrawnBelowItOrAboveNearTheBottomEdge) {
  struct Case {
    float y;     // the drop-down's bottom
    bool below;  // where its list must show
  };
  for (const Case c : {Case{240, true}, Case{20, false}}) {
    SCOPED_TRACE(c.y);
    engine::Dropdown& d = engine::CreateDropdown(canvas(), "Mode", {"Prop Hunt", "Capture Area", "Both"});
    Place(d.gameObject(), 160, c.y, 160, 30);
    Draw();
    // Both sides must be bare while the list is closed, otherwise later ink could not be put down
    // to the list. The box is 30 high, and the bounds keep 2 pixels clear of its edges.
    const int closed_below = InkIn(160, 0, 320, static_cast<int>(c.y) - 2);
    const int closed_above = InkIn(160, static_cast<int>(c.y) + 32, 320, 320);
    EXPECT_EQ(closed_below + closed_above, 0);
    d.Show();
    ASSERT_TRUE(d.IsExpanded());
    Draw();
    if (c.below) Save("ui_dropdown.png");
    // Three rows of 30 on the chosen side, the other side untouched.
    const int list_below = InkIn(160, static_cast<int>(c.y) - 90, 320, static_cast<int>(c.y) - 2);
    // For y 20 this covers rows 52 to 139: 88 rows of 160 pixels make 14080, and the list must
    // fill more than 12800. Parts of a range beyond the window are cut off by InkIn().
    const int list_above = InkIn(160, static_cast<int>(c.y) + 32, 320, static_cast<int>(c.y) + 120);
    if (c.below) {
      EXPECT_GT(list_below, 160 * 80);
      EXPECT_EQ(list_above, 0);
    } else {
      EXPECT_GT(list_above, 160 * 80);
      EXPECT_EQ(InkIn(160, 0, 320, static_cast<int>(c.y) - 2), 0);
    }
    // Clears the canvas for the next case, whose first check expects nothing drawn around its own
    // drop-down.
    d.Hide();
    d.gameObject().SetActive(false);
    app().Frame(0.02);
  }
}

TEST_F(ControlDrawing, FocusedInputFieldShowsTheCaretAfterTheTextAndAnEmptyOneItsPlaceholder) {
  engine::InputField& field = engine::CreateInputField(canvas(), "Name", "Enter your name");
  Place(field.gameObject(), 100, 140, 280, 40);
  field.textComponent->fontSize = 20;
  Draw();
  const int placeholder_ink = InkIn(100, 140, 380, 180);
  field.SetTextWithoutNotify("Ann");
  app().Frame(0.02);
  Draw();
  // Copies the field's pixels because the next Draw() replaces the fixture's frame. They are
  // stored three bytes a pixel, row by row from the bottom, 280 * 40 * 3 = 33600 bytes.
  const std::vector<uint8_t> unfocused = [&] {
    std::vector<uint8_t> px;
    for (int y = 140; y < 180; ++y)
      for (int x = 100; x < 380; ++x) {
        const Pixel p = At(x, y);
        px.insert(px.end(), {static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.g), static_cast<uint8_t>(p.b)});
      }
    return px;
  }();
  EXPECT_GT(placeholder_ink, 0);
  field.ActivateInputField();
  ASSERT_TRUE(field.isFocused());
  Draw();
  Save("ui_input.png");
  // The caret: a thin upright bar of changed pixels just right of the text.
  int changed = 0, min_x = 1000, max_x = -1, min_y = 1000, max_y = -1;
  // Runs on across rows in the order the copy was made, so `i` stays on the same pixel as (x, y).
  size_t i = 0;
  for (int y = 140; y < 180; ++y)
    for (int x = 100; x < 380; ++x, i += 3) {
      const Pixel p = At(x, y);
      // The three channel differences are summed, and a total of 60 or less is taken as no change.
      if (std::abs(p.r - unfocused[i]) + std::abs(p.g - unfocused[i + 1]) + std::abs(p.b - unfocused[i + 2]) > 60) {
        ++changed;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
    }
  EXPECT_GT(changed, 12);
  // The extremes are inclusive, so this allows a bar up to 4 columns wide, and the next line asks
  // for at least 15 rows.
  EXPECT_LE(max_x - min_x, 3);
  EXPECT_GE(max_y - min_y, 14);
  EXPECT_GT(min_x, 110);  // after "Ann", not at the field's start
  EXPECT_LT(max_x, 180);
}

TEST_F(ControlDrawing, ToggleShowsItsCheckMarkOnlyWhileOn) {
  engine::Toggle& toggle = engine::CreateToggle(canvas(), "Music", "Music", true);
  Place(toggle.gameObject(), 100, 100, 200, 40);
  // A green of its own lets the check mark be counted apart from the box behind it; 0.8 comes out
  // near 204, well over the 120 that green() asks for.
  toggle.graphic->color = engine::Color(0, 0.8f, 0, 1);
  const engine::Rect box = engine::ScreenRectOf(toggle.targetGraphic->gameObject());
  auto green = [&] {
    int n = 0;
    for (int y = static_cast<int>(box.min.y); y < static_cast<int>(box.max.y); ++y)
      for (int x = static_cast<int>(box.min.x); x < static_cast<int>(box.max.x); ++x) {
        const Pixel p = At(x, y);
        if (p.g > 120 && p.r < 100 && p.b < 100) ++n;
      }
    return n;
  };
  Draw();
  Save("ui_toggle.png");
  EXPECT_GT(green(), 20);
  // No app frame runs in between, so the new state has to show in the very next draw.
  toggle.SetIsOn(false);
  Draw();
  EXPECT_EQ(green(), 0);
}

TEST_F(ControlDrawing, SliderDrawsTrackFillAndHandleAtItsValue) {
  engine::Slider& slider = engine::CreateSlider(canvas(), "Volume", 0, 1, 0.25f);
  Place(slider.gameObject(), 40, 150, 400, 24);
  slider.fillRect->gameObject().GetComponent<engine::Image>()->color = engine::Color(1, 0.5f, 0, 1);
  slider.UpdateVisuals();
  auto handle_x = [&] { return engine::ScreenRectOf(slider.handleRect->gameObject()).Center().x; };
  auto orange = [&](int x) {
    // Row 162 is the middle of the slider, which spans y 150 to 174.
    const Pixel p = At(x, 162);
    return p.r > 200 && p.g > 90 && p.g < 170 && p.b < 60;
  };
  Draw();
  Save("ui_slider.png");
  // The slider runs from x 40 to 440, so a value of 0.25 puts the handle near 140. That leaves x
  // 80 on the fill and x 300 on the track; at 0.75 the handle is near 340 and x 300 turns orange.
  EXPECT_NEAR(handle_x(), 40 + 400 * 0.25f, 12);
  EXPECT_TRUE(orange(80));    // fill up to the value
  EXPECT_FALSE(orange(300));  // track beyond it
  // Not orange is not enough: this tells the track from bare background.
  EXPECT_FALSE(IsBackdrop(300, 162));
  slider.SetValue(0.75f);
  Draw();
  EXPECT_TRUE(orange(300));
}

TEST_F(ControlDrawing, ScrolledListShowsALaterRowAndClipsRowsOutsideItsViewport) {
  engine::ScrollRect& view = engine::CreateScrollView(canvas(), "Rooms");
  Place(view.gameObject(), 100, 60, 240, 160);  // 4 rows of 40 visible
  for (int i = 0; i < 12; ++i) {
    engine::Button& row = engine::CreateButton(view.content->gameObject(), "Row " + std::to_string(i), "");
    engine::RectTransform& rt = engine::RectTransform::Of(row.gameObject());
    // Anchored along the content's top edge with the pivot at the top, a row takes the content's
    // width and its offset counts downwards. Row 9 lies 360 to 396 pixels down, outside the first
    // 160 on view.
    rt.anchorMin = Vector2(0, 1);
    rt.anchorMax = Vector2(1, 1);
    rt.pivot = Vector2(0.5f, 1);
    rt.sizeDelta = Vector2(0, 36);
    rt.anchoredPosition = Vector2(0, -40.0f * static_cast<float>(i));
    row.targetGraphic->color = i == 9 ? engine::Color(0, 0.9f, 0.9f, 1) : engine::Color(0.8f, 0.8f, 0.8f, 1);
  }
  auto cyan_in_view = [&] {
    int n = 0;
    for (int y = 60; y < 220; ++y)
      for (int x = 100; x < 340; ++x) {
        const Pixel p = At(x, y);
        if (p.r < 60 && p.g > 180 && p.b > 180) ++n;
      }
    return n;
  };
  Draw();
  EXPECT_EQ(cyan_in_view(), 0);
  EXPECT_EQ(InkIn(0, 0, 480, 58), 0);  // later rows below the view are clipped
  // The pointer position must be over the list, which covers x 100 to 340 and y 60 to 220.
  engine::EventSystem::Of(app()).Scroll(Vector2(200, 140), Vector2(0, -8));  // to the end
  Draw();
  Save("ui_scroll.png");
  EXPECT_GT(cyan_in_view(), 200 * 30);  // row 9 shows
  EXPECT_EQ(InkIn(0, 222, 480, 320), 0);  // the first rows, now above the view, are clipped
  EXPECT_EQ(InkIn(0, 0, 480, 58), 0);
  // Twelve rows and their clipping must still batch, not cost a call each.
  EXPECT_LE(ui().LastFrame().drawCalls, 2);
}

}  // namespace
}  // namespace ui_test
