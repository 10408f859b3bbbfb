/*
 * Draws images and buttons through the shared fixture and reads single pixels back, so that what
 * is judged is the rendered picture. Each test places its widgets at fixed canvas coordinates,
 * calls Draw, then samples points chosen inside or just outside those rectangles. Pointer input
 * goes through the App's EventSystem before a Draw, and the release is followed by another Draw
 * before the pixel is read again.
 */
#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/event_system.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using WidgetDrawing = UiFixture;

// Sum of the channels: white gives 3 * 255 = 765, so a difference of 60 means about 20 per
// channel.
int Brightness(const Pixel& p) {
  return p.r + p.g + p.b;
}

TEST_F(WidgetDrawing, PanelsAndFilledImagesCoverTheirRectangles) {
  engine::Image& panel = engine::CreateImage(canvas(), "Panel");
  panel.color = engine::Color(1, 0, 0, 1);
  Place(panel.gameObject(), 20, 20, 200, 100);
  engine::Image& bar = engine::CreateImage(canvas(), "Health");
  bar.color = engine::Color(0, 1, 0, 1);
  bar.type = engine::Image::Type::Filled;
  // The bar spans x 240 to 440, so a quarter fill ends at 240 + 0.25 * 200 = 290: the sample at
  // 260 lies inside, the one at 320 outside.
  bar.fillAmount = 0.25f;
  Place(bar.gameObject(), 240, 20, 200, 40);
  Draw();
  const Pixel inside = At(120, 70);
  EXPECT_EQ(inside.r, 255);
  EXPECT_EQ(inside.g, 0);
  EXPECT_TRUE(IsBackdrop(230, 70));
  EXPECT_EQ(At(260, 40).g, 255);   // within the quarter filled
  EXPECT_TRUE(IsBackdrop(320, 40));  // past it
}

TEST_F(WidgetDrawing, EmojiSpriteHasColourPixels) {
  engine::Image& emote = engine::CreateImage(canvas(), "Emote", engine::Sprite{"emoji/laugh"});
  Place(emote.gameObject(), 100, 100, 96, 96);
  Draw();
  Save("ui_emoji.png");
  int coloured = 0;
  for (int y = 100; y < 196; ++y)
    for (int x = 100; x < 196; ++x) {
      const Pixel p = At(x, y);
      // Saturated: far from grey (the face is yellow).
      if (std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 80) ++coloured;
    }
  EXPECT_GT(coloured, 96 * 96 / 4);
}

TEST_F(WidgetDrawing, PressedButtonDiffersFromNormalAndDisabledIsDimmed) {
  auto make = [&](const char* name, float x) {
    engine::Button& b = engine::CreateButton(canvas(), name, "");
    b.targetGraphic->color = engine::Color(0.9f, 0.6f, 0.2f, 1);
    Place(b.gameObject(), x, 120, 120, 60);
    return &b;
  };
  engine::Button* normal = make("Normal", 20);
  engine::Button* pressed = make("Pressed", 180);
  engine::Button* disabled = make("Disabled", 340);
  (void)normal;
  disabled->interactable = false;
  // The centre of the second button: 180 + 120 / 2 and 120 + 60 / 2.
  engine::EventSystem::Of(app()).PointerDown(engine::Vector2(240, 150));
  ASSERT_TRUE(pressed->IsPressed());
  Draw();
  Save("ui_buttons.png");
  const Pixel n = At(80, 150), p = At(240, 150), d = At(400, 150);
  EXPECT_LT(Brightness(p), Brightness(n) - 60);
  EXPECT_LT(Brightness(d), Brightness(n) - 150);
  // Rounded corners: the very corner shows the backdrop.
  EXPECT_TRUE(IsBackdrop(20, 120));
  engine::EventSystem::Of(app()).PointerUp(engine::Vector2(240, 150));
  Draw();
  EXPECT_EQ(Brightness(At(240, 150)), Brightness(n));
}

}  // namespace
}  // namespace ui_test
