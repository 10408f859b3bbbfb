/*
 * Checks the debug overlay in two halves: the text built from a set of stats, and the pixels drawn
 * into a hidden GL window on a shared X display. The text test searches for fragments, so wording
 * around them may change. The drawing test takes one overlay through off, on and off again, so its
 * steps depend on their order.
 */
#include "platform/window/debug_overlay.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/gl_window.h"
#include "support/xvfb_display.h"

namespace {

window::OverlayStats Stats(bool connected, double rttMs, std::string room, int actor, bool master) {
  window::OverlayStats s;
  s.frameMs = 16;
  s.drawCalls = 42;
  s.connected = connected;
  s.roundTripMs = rttMs;
  s.room = std::move(room);
  s.actor = actor;
  s.master = master;
  return s;
}

TEST(OverlayText, SaysWhatIsKnownOfTheConnection) {
  // A round trip of -1 counts as unmeasured while 0 is a real reading. The newline in "actor 2\n"
  // proves that no suffix follows the number.
  struct Row {
    window::OverlayStats stats;
    std::vector<std::string> shows;
  } rows[] = {
      {Stats(false, -1, "", -1, false), {"frame 16.00 ms (62 fps)", "draw calls 42", "not connected"}},
      {Stats(true, -1, "", -1, false), {"round trip: not measured yet", "room: none"}},
      {Stats(true, 151, "Room: 7", 3, true), {"round trip 151 ms", "room Room: 7", "actor 3 (master)"}},
      {Stats(true, 0, "r", 2, false), {"round trip 0 ms", "actor 2\n"}},
  };
  for (const Row& r : rows) {
    const std::string text = window::OverlayText(r.stats);
    for (const std::string& s : r.shows) EXPECT_NE(text.find(s), std::string::npos) << s << " in\n" << text;
  }
  EXPECT_EQ(window::OverlayText(Stats(true, 5, "r", 2, false)).find("master"), std::string::npos);
}

// Pixels of the overlay's corner that are not the cleared black.
int LitPixels() {
  std::vector<unsigned char> px(200 * 100 * 4);
  // GL counts rows from the bottom, so y = 200 in the 300-high window starts the top 100 rows.
  glReadPixels(0, 300 - 100, 200, 100, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  int lit = 0;
  // Red, green and blue must sum to more than 60 of 765; alpha is left out because the clear sets
  // it to 1.
  for (size_t i = 0; i < px.size(); i += 4) lit += px[i] + px[i + 1] + px[i + 2] > 60;
  return lit;
}

TEST(DebugOverlay, DrawsOnlyWhileToggledOn) {
  auto& display = test_support::XvfbDisplay::Shared();
  ASSERT_TRUE(display.ok()) << display.error();
  std::string error;
  auto w = window::GlWindow::Open({.width = 400, .height = 300, .hidden = true, .vsync = false}, &error);
  ASSERT_TRUE(w) << error;
  auto overlay = window::DebugOverlay::Create(*w, &error);
  ASSERT_TRUE(overlay) << error;
  const window::OverlayStats stats = Stats(true, 20, "Room: 1", 1, true);
  auto frame = [&] {
    glViewport(0, 0, 400, 300);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    overlay->Draw(stats);
    return LitPixels();
  };
  EXPECT_EQ(frame(), 0) << "hidden until F3";
  overlay->Toggle();
  frame();  // ImGui lays a new window out over its first frame
  EXPECT_GT(frame(), 200) << "its panel and text in the top-left corner";
  overlay->Toggle();
  EXPECT_EQ(frame(), 0);
  // The first overlay is still alive here, so a second Create must fail and fill in the error.
  std::string again;
  EXPECT_FALSE(window::DebugOverlay::Create(*w, &again)) << "one overlay per process";
  EXPECT_FALSE(again.empty());
}

}  // namespace
