/*
 * Shows three adverts one after another on a single menu App and checks the pixels that come out.
 * Advert() builds a creative whose picture is decoded from a generated PNG, and the test's draw()
 * steps the app, renders into a hidden window and returns the frame. PictureInk() then counts
 * matching pixels inside the rectangle the layout reports. The order matters: the interstitial
 * goes up over the banner, and it is closed before the rewarded video is asked for.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "platform/ads/ad_screen.h"
#include "platform/ads/creative.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/ui/text.h"
#include "platform/render/ui_renderer.h"
#include "platform/studio/creative_images.h"
#include "platform/window/gl_window.h"
#include "support/menu_scene_fixture.h"
#include "support/xvfb_display.h"
#include "ui_fixture.h"

namespace {

// Window, UI screen size, viewport and read-back share this size, so a screen rectangle's
// coordinates index the frame's pixels directly.
constexpr int kW = 1280, kH = 720;

// EXPECT rather than ASSERT is used because gtest's fatal assertions need a function returning
// void; a failed decode is reported and the creative is still returned.
adnet::Creative Advert(const std::string& id, const std::string& title, int w, int h, int seconds) {
  adnet::Creative c;
  c.id = id;
  c.title = title;
  c.seconds = seconds;
  c.click = "https://studio.example/" + id;
  std::string why;
  EXPECT_TRUE(adnet::DecodePicture(studio::CreativePng(id, w, h), &c.picture, &why)) << why;
  return c;
}

// How many pixels of the frame inside `r` have the picture's colour at its centre texel.
int PictureInk(const std::vector<uint8_t>& frame, const engine::Rect& r, const adnet::Picture& p) {
  // The middle row comes first, then the middle column, at four bytes a texel: a 320x50 picture
  // gives (25 * 320 + 160) * 4 = 32640.
  const uint8_t* want = &p.rgba[(static_cast<size_t>(p.height / 2) * p.width + p.width / 2) * 4];
  int n = 0;
  // The frame's rows run bottom first, as UI y does, so no flip is needed. Nothing is clamped
  // here, so `r` has to lie within the frame.
  for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
    for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
      const uint8_t* q = &frame[(static_cast<size_t>(y) * kW + x) * 4];
      // The bytes promote to int before subtracting, so a difference may be negative until abs.
      // Each of the three channels must be within 50, and a match adds 1.
      n += std::abs(q[0] - want[0]) < 50 && std::abs(q[1] - want[1]) < 50 && std::abs(q[2] - want[2]) < 50;
    }
  return n;
}

// The banner along the bottom of the menu, an interstitial over it, then a rewarded video's
// countdown: each drawn with its downloaded picture.
TEST(AdvertDrawing, BannerInterstitialAndRewardedCountdown) {
  auto& display = test_support::XvfbDisplay::Shared();
  ASSERT_TRUE(display.ok()) << display.error();
  std::string error;
  // The renderer needs this window's GL context, so the window is opened first; being declared
  // first, it is also destroyed after the renderer.
  auto window = window::GlWindow::Open({.width = kW, .height = kH, .hidden = true, .vsync = false}, &error);
  ASSERT_TRUE(window) << error;
  auto ui = render::UiRenderer::Create({}, &error);
  ASSERT_TRUE(ui) << error;
  menu_test::Device device;
  engine::App& app = device.app();
  engine::App::Scope scope(app);
  engine::SetScreenSize(app, kW, kH);
  // Steps the app before drawing, so each call also moves app time on. The clear to black leaves
  // only UI pixels in the returned frame.
  auto draw = [&](const char* name) {
    device.Frame();
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ui->Draw(app, kW, kH);
    std::vector<uint8_t> frame = ui_test::ReadFrame(kW, kH);
    ui_test::SavePng(name, frame, kW, kH);
    return frame;
  };
  // Gives the first live match or null. Inactive objects and those waiting to be destroyed are
  // passed over, so a screen on its way out does not count as showing.
  auto find = [&](const std::string& name) -> engine::GameObject* {
    for (const auto& o : app.Objects().All())
      if (o->name() == name && o->ActiveInHierarchy() && !o->PendingDestroy()) return o.get();
    return nullptr;
  };

  const adnet::Creative banner = Advert("a_banner", "Crate Crusher", 320, 50, 30);
  adnet::ShowBanner(app, banner, {});
  std::vector<uint8_t> frame = draw("ui_advert_banner.png");
  engine::GameObject* root = find(adnet::kBannerObject);
  ASSERT_NE(root, nullptr);
  engine::Transform* strip = root->transform().Find(adnet::kScreenPicture);
  ASSERT_NE(strip, nullptr);
  const engine::Rect b = engine::ScreenRectOf(strip->gameObject());
  EXPECT_LE(b.min.y, 1.0f);          // on the bottom edge
  EXPECT_GE(b.Width(), kW - 1.0f);   // screen-wide
  // The threshold is a share of the strip's area, so it holds whatever height the banner is given.
  EXPECT_GT(PictureInk(frame, b, banner.picture), b.Width() * b.Height() * 0.2f);

  const adnet::Creative inter = Advert("b_interstitial", "Kettle Quest", 320, 200, 3);
  ASSERT_TRUE(adnet::ShowFullScreen(app, inter, adnet::ScreenKind::Interstitial, {}));
  frame = draw("ui_advert_interstitial.png");
  engine::GameObject* screen = find(adnet::kScreenObject);
  ASSERT_NE(screen, nullptr);
  const engine::Rect pic =
      engine::ScreenRectOf(screen->transform().Find(adnet::kScreenPicture)->gameObject());
  EXPECT_GT(PictureInk(frame, pic, inter.picture), pic.Width() * pic.Height() * 0.2f);
  EXPECT_EQ(find(adnet::kScreenClose), nullptr);
  // The interstitial lasts 3 seconds and has no close button just after it opens; 3.1 seconds
  // takes it past the end, where the button must exist.
  device.Advance(3.1);
  ASSERT_NE(find(adnet::kScreenClose), nullptr);
  find(adnet::kScreenClose)->GetComponent<engine::Button>()->Click();
  // Runs a frame between the click and the next full-screen advert, so work the click leaves for
  // that frame is done first.
  device.Frame();

  const adnet::Creative video = Advert("a_rewarded", "Teapot Tactics", 320, 200, 5);
  ASSERT_TRUE(adnet::ShowFullScreen(app, video, adnet::ScreenKind::Rewarded, {}));
  // Two of the five seconds pass here and draw() adds one more frame, so about three remain and
  // the label must read 3.
  device.Advance(2);
  frame = draw("ui_advert_rewarded.png");
  EXPECT_EQ(find(adnet::kScreenCountdown)->GetComponent<engine::Text>()->text, "Reward in 3");
  const engine::Rect count = engine::ScreenRectOf(*find(adnet::kScreenCountdown));
  // Only pixels with all three channels above 180 count, which leaves out the black clear colour
  // and dim surroundings.
  int lit = 0;  // the countdown's white glyphs
  for (int y = static_cast<int>(count.min.y); y < static_cast<int>(count.max.y); ++y)
    for (int x = static_cast<int>(count.min.x); x < static_cast<int>(count.max.x); ++x) {
      const uint8_t* q = &frame[(static_cast<size_t>(y) * kW + x) * 4];
      lit += q[0] > 180 && q[1] > 180 && q[2] > 180;
    }
  EXPECT_GT(lit, 100);
  ASSERT_NE(find(adnet::kScreenClose), nullptr);  // "Skip" from the start
}

}  // namespace
