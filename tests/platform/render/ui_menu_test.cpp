/*
 * Renders the menu's home screen once at 1280x720 and looks for the Play label's colour inside the
 * button. The window and renderer come first, then the menu device is stepped one frame and drawn,
 * and the pixels are read back. Layout rectangles and frame rows both start at the bottom, so the
 * button's rectangle indexes the frame directly.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/ui/text.h"
#include "platform/render/ui_renderer.h"
#include "platform/window/gl_window.h"
#include "support/menu_scene_fixture.h"
#include "support/xvfb_display.h"
#include "ui_fixture.h"

namespace {

// The real menu drawn: the Play button's label shows glyph pixels inside the button.
TEST(MenuDrawing, HomeScreenShowsItsButtonsLabels) {
  auto& display = test_support::XvfbDisplay::Shared();
  ASSERT_TRUE(display.ok()) << display.error();
  constexpr int kW = 1280, kH = 720;
  std::string error;
  auto window = window::GlWindow::Open({.width = kW, .height = kH, .hidden = true, .vsync = false}, &error);
  ASSERT_TRUE(window) << error;
  auto ui = render::UiRenderer::Create({}, &error);
  ASSERT_TRUE(ui) << error;

  menu_test::Device device;
  engine::App::Scope scope(device.app());
  engine::SetScreenSize(device.app(), kW, kH);
  device.Frame();
  glViewport(0, 0, kW, kH);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  ui->Draw(device.app(), kW, kH);
  const std::vector<uint8_t> frame = ui_test::ReadFrame(kW, kH);
  ui_test::SavePng("ui_menu.png", frame, kW, kH);

  engine::GameObject* play = device.Find("Home/Play");
  ASSERT_NE(play, nullptr);
  engine::Transform* label = play->transform().Find("Text");
  ASSERT_NE(label, nullptr);
  // The colour is read from the label itself, so restyling the menu does not break the test.
  const engine::Color ink = label->gameObject().GetComponent<engine::Text>()->color;
  const engine::Rect r = engine::ScreenRectOf(*play);
  int inked = 0;
  for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
    for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
      const uint8_t* p = &frame[(static_cast<size_t>(y) * kW + x) * 4];
      // Colour components run from 0 to 1 and are scaled to bytes; the margin of 40 lets in
      // slightly blended glyph edges.
      if (std::abs(p[0] - ink.r * 255) < 40 && std::abs(p[1] - ink.g * 255) < 40 &&
          std::abs(p[2] - ink.b * 255) < 40)
        ++inked;
    }
  EXPECT_GT(inked, 30) << "no label pixels in the Play button";
  // Bounds the batching: the whole menu has to fit in four draw calls.
  EXPECT_LE(ui->LastFrame().drawCalls, 4);
}

}  // namespace
