#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/window/gl_window.h"

namespace {

// Its own binary: once a window has opened, video stays up for the process.
TEST(GlWindow, NoDisplayIsAClearError) {
  setenv("DISPLAY", ":9999", 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::string error;
  auto w = window::GlWindow::Open({.hidden = true}, &error);
  EXPECT_FALSE(w);
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
}

// Without a display SDL would draw off screen, unseen: that is no display either.
TEST(GlWindow, AnUnreachableDisplayIsNotAnInvisibleWindow) {
  setenv("DISPLAY", ":9999", 1);
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("WAYLAND_DISPLAY");
  std::string error;
  auto w = window::GlWindow::Open({.hidden = true}, &error);
  EXPECT_FALSE(w);
  EXPECT_NE(error.find("no display"), std::string::npos) << error;
  EXPECT_NE(error.find(":9999"), std::string::npos) << error;
}

}  // namespace
