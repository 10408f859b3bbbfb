/*
 * Opens a hidden window on the shared virtual display, clears it to a known colour and reads one
 * pixel back, which proves in one pass that the context was created and really draws.
 */
#include "platform/window/gl_window.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "support/xvfb_display.h"

namespace {

TEST(GlWindow, OpensACoreContextAndDrawsUnderXvfb) {
  auto& display = test_support::XvfbDisplay::Shared();
  ASSERT_TRUE(display.ok()) << display.error();
  std::string error;
  auto w = window::GlWindow::Open({.width = 320, .height = 200, .hidden = true, .vsync = false}, &error);
  ASSERT_TRUE(w) << error;
  // The version is ten times the major number plus the minor, so 33 stands for OpenGL 3.3.
  EXPECT_GE(epoxy_gl_version(), 33);
  EXPECT_EQ(w->width(), 320);
  glViewport(0, 0, 320, 200);
  glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char px[4] = {};
  glReadPixels(160, 100, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  EXPECT_EQ(px[0], 255);
  // Half of 255 is 127.5, which may be stored as 127 or 128, so a difference of 1 is allowed.
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_EQ(px[2], 0);
}

}  // namespace
