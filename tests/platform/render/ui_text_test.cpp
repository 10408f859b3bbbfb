/*
 * Checks text drawing by where its ink falls in the fixture's window. A test sets a label's style,
 * places it, draws, and then expects ink inside the rectangle and bare backdrop beyond it. Labels
 * share one canvas within a test, so one that is done with must be hidden before a check that its
 * ink would spoil.
 */
#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using TextDrawing = UiFixture;

TEST_F(TextDrawing, GlyphPixelsLieInsideTheTextRectangleAndNoneFarOutside) {
  engine::Text& text = engine::CreateText(canvas(), "Title", "Prop Hunt: hide!");
  text.color = engine::Color(1, 1, 1, 1);
  text.fontSize = 28;
  text.alignment = engine::TextAnchor::MiddleCenter;
  Place(text.gameObject(), 100, 120, 280, 60);
  Draw();
  Save("ui_text.png");
  const int inside = InkIn(100, 120, 380, 180);
  EXPECT_GT(inside, 400);  // real glyphs, not a speck
  // Nothing beyond a couple of pixels of antialiasing outside the rectangle.
  EXPECT_EQ(InkIn(0, 0, 480, 116), 0);
  // The rectangle covers x 100 to 380 and y 120 to 180, and each outer region starts 4 pixels away
  // from it.
  EXPECT_EQ(InkIn(0, 184, 480, 320), 0);
  EXPECT_EQ(InkIn(0, 0, 96, 320), 0);
  EXPECT_EQ(InkIn(384, 0, 480, 320), 0);
}

TEST_F(TextDrawing, AlignmentMovesTheInkAndWrappingKeepsItInside) {
  struct Case {
    engine::TextAnchor anchor;
    int x0, x1;  // where the ink must be, of a 400-wide box at x 40
  };
  for (const Case& c : {Case{engine::TextAnchor::MiddleLeft, 40, 200},
                        Case{engine::TextAnchor::MiddleRight, 280, 440}}) {
    engine::Text& text = engine::CreateText(canvas(), "Label", "Ready");
    text.color = engine::Color(1, 1, 0, 1);
    text.fontSize = 24;
    text.alignment = c.anchor;
    Place(text.gameObject(), 40, 140, 400, 40);
    Draw();
    EXPECT_GT(InkIn(c.x0, 130, c.x1, 190), 100) << static_cast<int>(c.anchor);
    // Looks at the half of the box the text must avoid: x 240 to 440 for left alignment, 40 to 240
    // for right.
    EXPECT_EQ(InkIn(c.x0 == 40 ? 240 : 40, 130, c.x0 == 40 ? 440 : 240, 190), 0)
        << static_cast<int>(c.anchor);
    // Hidden so its ink does not land in the next label's empty half.
    text.gameObject().SetActive(false);
  }

  engine::Text& wrapped = engine::CreateText(canvas(), "Wrapped",
                                             "a long line of words that cannot fit on one row");
  wrapped.color = engine::Color(1, 1, 1, 1);
  wrapped.fontSize = 20;
  Place(wrapped.gameObject(), 40, 40, 160, 260);
  Draw();
  Save("ui_text_wrap.png");
  // The box ends at x 200, so ink from 204 on would mean the line ran past it.
  EXPECT_EQ(InkIn(204, 0, 480, 320), 0);  // broke into lines instead of running on
  EXPECT_GT(InkIn(40, 40, 200, 240), 300);  // several rows
}

TEST_F(TextDrawing, BestFitShrinksTextToItsRectangle) {
  engine::Text& text = engine::CreateText(canvas(), "Fit", "Capture Area");
  text.color = engine::Color(1, 1, 1, 1);
  text.fontSize = 80;
  // Overflow lets text leave its box sideways, so only best fit, choosing a size from 8 to 80, can
  // hold it within the 150 pixels.
  text.horizontalOverflow = engine::Text::Overflow::Overflow;
  text.resizeTextForBestFit = true;
  text.resizeTextMinSize = 8;
  text.resizeTextMaxSize = 80;
  Place(text.gameObject(), 100, 100, 150, 40);
  Draw();
  EXPECT_GT(InkIn(100, 100, 250, 140), 150);
  EXPECT_EQ(InkIn(254, 0, 480, 320), 0);
  EXPECT_EQ(InkIn(0, 144, 480, 320), 0);
}

}  // namespace
}  // namespace ui_test
