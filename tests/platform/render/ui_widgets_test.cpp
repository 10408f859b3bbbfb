#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/screen.h"
#include "ui_fixture.h"

namespace ui_test {
namespace {

using WidgetDrawing = UiFixture;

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

TEST_F(WidgetDrawing, EveryNamedSpriteDrawsInkInsideAndLeavesItsCornersClear) {
  const char* names[] = {"ui/circle",    "ui/knob",       "ui/ring",        "ui/checkmark",
                         "ui/round_win", "ui/round_lose", "ui/round_red",   "ui/round_blue",
                         "ui/icon_fire", "ui/icon_zoom",  "ui/icon_reload", "ui/icon_jump",
                         "ui/icon_pause", "emoji/cry",    "emoji/cool",     "emoji/angry"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    engine::Image& image = engine::CreateImage(canvas(), name, engine::Sprite{name});
    Place(image.gameObject(), 200, 100, 96, 96);
    Draw();
    EXPECT_GT(InkIn(200, 100, 296, 196), 96 * 96 / 20);
    EXPECT_TRUE(IsBackdrop(201, 101));
    EXPECT_TRUE(IsBackdrop(294, 194));
    image.gameObject().SetActive(false);
  }
  // A name the atlas lacks still shows its rectangle, tinted.
  engine::Image& unknown = engine::CreateImage(canvas(), "Unknown", engine::Sprite{"ui/nothing"});
  Place(unknown.gameObject(), 200, 100, 96, 96);
  Draw();
  EXPECT_EQ(InkIn(200, 100, 296, 196), 96 * 96);
}

// A window dragged down to a few pixels (or none) draws what fits and never fails.
TEST_F(WidgetDrawing, TinyAndEmptyScreensDrawWithoutFault) {
  engine::Text& text = engine::CreateText(canvas(), "Long", "words that cannot fit anywhere at all");
  text.resizeTextForBestFit = true;
  engine::CreateButton(canvas(), "Play", "Play");
  engine::CreateInputField(canvas(), "Name", "Name").ActivateInputField();
  for (const int side : {3, 1, 0}) {
    engine::SetScreenSize(app(), static_cast<float>(side), static_cast<float>(side));
    app().Frame(0.02);
    ui().Draw(app(), side, side);
    EXPECT_LE(ui().LastFrame().drawCalls, 1) << side;
  }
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
