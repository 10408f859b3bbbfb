#pragma once
// A hidden GL window under the test's Xvfb, an App with one root canvas the size of the window,
// and the UI renderer; Draw() renders a frame and keeps its pixels for the test to read.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/app.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/render/ui_renderer.h"
#include "platform/window/gl_window.h"

namespace ui_test {

struct Pixel {
  int r, g, b, a;
};

// The current frame, RGBA rows bottom first (as GL reads them).
std::vector<uint8_t> ReadFrame(int width, int height);
void SavePng(const std::string& path, const std::vector<uint8_t>& bottom_first, int width,
             int height);

class UiFixture : public ::testing::Test {
 protected:
  static constexpr int kWidth = 480;
  static constexpr int kHeight = 320;

  UiFixture();
  void SetUp() override;

  engine::App& app() { return app_; }
  engine::GameObject& canvas() { return canvas_->gameObject(); }
  render::UiRenderer& ui() { return *ui_; }

  // Clears to the backdrop, draws every canvas, reads the frame back.
  void Draw();
  // Pixel at (x, y), origin bottom-left as UI coordinates are.
  Pixel At(int x, int y) const;
  bool IsBackdrop(int x, int y) const;
  // Pixels in [x0, x1) x [y0, y1) that differ from the backdrop.
  int InkIn(int x0, int y0, int x1, int y1) const;
  // Writes the last frame as a PNG in the test's working folder, to look at.
  void Save(const std::string& name) const;

  // Places `object` with its lower-left corner at (x, y) and the given size, in pixels.
  static void Place(engine::GameObject& object, float x, float y, float w, float h);

  static constexpr Pixel kBackdrop{20, 30, 40, 255};

 private:
  engine::App app_;
  engine::App::Scope scope_;
  std::unique_ptr<window::GlWindow> window_;
  std::unique_ptr<render::UiRenderer> ui_;
  engine::Canvas* canvas_ = nullptr;
  std::vector<uint8_t> pixels_;
};

}  // namespace ui_test
