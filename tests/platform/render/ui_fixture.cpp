/*
 * Sets up a hidden window, the UI renderer and a root canvas for each test, and gives tests ways
 * to draw and read pixels. SetUp() has to succeed before Draw(), and Draw() fills the pixel buffer
 * that At(), IsBackdrop(), InkIn() and Save() read. Coordinates start at the lower left
 * throughout, matching both UI layout and GL's row order.
 */
#include "ui_fixture.h"

#include <epoxy/gl.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <cstdlib>

#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/screen.h"
#include "support/xvfb_display.h"

namespace ui_test {
namespace {

// A fixed seed keeps the App's random choices the same from run to run.
engine::AppOptions Options() {
  engine::AppOptions o;
  o.name = "ui";
  o.seed = 3;
  return o;
}

}  // namespace

std::vector<uint8_t> ReadFrame(int width, int height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
  // Packs rows without padding, as the buffer's size assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

void SavePng(const std::string& path, const std::vector<uint8_t>& bottom_first, int width,
             int height) {
  // PNG stores the top row first, so the bottom-first rows are flipped. The setting is global to
  // stb and stays on.
  stbi_flip_vertically_on_write(1);
  stbi_write_png(path.c_str(), width, height, 4, bottom_first.data(), width * 4);
}

UiFixture::UiFixture() : app_(Options()), scope_(app_) {}

void UiFixture::SetUp() {
  auto& display = test_support::XvfbDisplay::Shared();
  // A fatal failure in SetUp() makes gtest skip the test body, so tests need not check the window
  // or renderer again.
  ASSERT_TRUE(display.ok()) << display.error();
  std::string error;
  window_ = window::GlWindow::Open({.width = kWidth, .height = kHeight, .hidden = true, .vsync = false},
                                   &error);
  ASSERT_TRUE(window_) << error;
  ui_ = render::UiRenderer::Create({}, &error);
  ASSERT_TRUE(ui_) << error;
  engine::SetScreenSize(app_, kWidth, kHeight);
  canvas_ = &engine::CreateCanvas(app_, "Canvas");
}

void UiFixture::Draw() {
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(kBackdrop.r / 255.0f, kBackdrop.g / 255.0f, kBackdrop.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ui_->Draw(app_, kWidth, kHeight);
  pixels_ = ReadFrame(kWidth, kHeight);
}

Pixel UiFixture::At(int x, int y) const {
  // Pixel (160, 100) starts at byte (100 * 480 + 160) * 4 = 192640. The caller must keep x and y
  // inside the window.
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * kWidth + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

bool UiFixture::IsBackdrop(int x, int y) const {
  const Pixel p = At(x, y);
  // Allows 2 levels a channel for rounding when the colour goes through floats.
  return std::abs(p.r - kBackdrop.r) <= 2 && std::abs(p.g - kBackdrop.g) <= 2 &&
         std::abs(p.b - kBackdrop.b) <= 2;
}

int UiFixture::InkIn(int x0, int y0, int x1, int y1) const {
  int n = 0;
  // Clamping lets callers pass ranges that run past the window's edges.
  for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x)
      if (!IsBackdrop(x, y)) ++n;
  return n;
}

void UiFixture::Save(const std::string& name) const {
  SavePng(name, pixels_, kWidth, kHeight);
}

void UiFixture::Place(engine::GameObject& object, float x, float y, float w, float h) {
  engine::RectTransform& rt = engine::RectTransform::Of(object);
  // With both anchors at the parent's lower-left corner, sizeDelta is the whole size and the
  // position is a plain pixel offset.
  rt.anchorMin = rt.anchorMax = engine::Vector2(0);
  rt.pivot = engine::Vector2(0);
  rt.anchoredPosition = engine::Vector2(x, y);
  rt.sizeDelta = engine::Vector2(w, h);
}

}  // namespace ui_test
