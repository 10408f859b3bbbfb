#pragma once
// A hidden window under the test binary's own Xvfb, a renderer, and an App with a camera at the
// origin looking along +Z; helpers to place boxes and to find where a point lands on screen.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/quality.h"
#include "platform/engine/render/light.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/render/render_settings.h"
#include "platform/engine/world.h"
#include "platform/window/gl_window.h"
#include "platform/render/frame_capture.h"
#include "platform/render/primitives.h"
#include "platform/render/scene_renderer.h"
#include "support/xvfb_display.h"

namespace render_test {

struct Rgb {
  int r, g, b;
};

inline int Distance(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

inline Rgb ToRgb(const engine::Color& c) {
  return {static_cast<int>(std::lround(c.r * 255)), static_cast<int>(std::lround(c.g * 255)),
          static_cast<int>(std::lround(c.b * 255))};
}

class RenderTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;

  void SetUp() override {
    auto& display = test_support::XvfbDisplay::Shared();
    ASSERT_TRUE(display.ok()) << display.error();
    std::string error;
    window_ = window::GlWindow::Open(
        {.width = kWidth, .height = kHeight, .hidden = true, .vsync = false}, &error);
    ASSERT_TRUE(window_) << error;
    renderer_ = render::SceneRenderer::Create(&error);
    ASSERT_TRUE(renderer_) << error;
    auto& look = app_.State<engine::RenderSettings>();
    look.skyColor = engine::Color(0.1f, 0.2f, 0.9f, 1);
    look.ambientLight = engine::Color(0.3f, 0.3f, 0.3f, 1);
    camera_ = &app_.Objects().Create("camera")->AddComponent<engine::Camera>();
    camera_->gameObject().SetTag("MainCamera");
    box_ = render::MakeBox();
  }
  void TearDown() override {
    renderer_.reset();
    window_.reset();
  }

  engine::MeshRenderer& Box(const engine::Vector3& position, const engine::Vector3& scale,
                            const engine::Color& color, bool unlit = true) {
    auto& r = render::PlaceMesh(app_.Objects(), box_, position, scale, color);
    r.material.unlit = unlit;
    return r;
  }

  engine::Light& Sun(const engine::Vector3& direction, bool shadows) {
    auto object = app_.Objects().Create("sun");
    object->transform().LookAt(direction);  // from the origin: forward is the travel direction
    auto& light = object->AddComponent<engine::Light>();
    light.shadows = shadows;
    return light;
  }

  // Draws a frame of w x h and reads it back (top row first).
  const std::vector<uint8_t>& Render(int w = kWidth, int h = kHeight) {
    renderer_->Draw(app_, w, h);
    pixels_ = render::ReadPixels(w, h);
    width_ = w;
    height_ = h;
    return pixels_;
  }
  Rgb At(int x, int y) const {
    const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
    return {p[0], p[1], p[2]};
  }
  // Where a world point lands, worked out from the camera's pose and a pinhole with +X right,
  // +Y up and +Z ahead; x, y in pixels from the top left.
  bool Project(const engine::Vector3& world, int* x, int* y) const {
    const auto& t = camera_->transform();
    const engine::Vector3 p = glm::inverse(t.Rotation()) * (world - t.Position());
    if (p.z <= 0) return false;
    const float f = std::tan(glm::radians(camera_->fieldOfView) * 0.5f);
    const float aspect = static_cast<float>(width_) / static_cast<float>(height_);
    const float nx = p.x / (p.z * f * aspect), ny = p.y / (p.z * f);
    *x = static_cast<int>((nx * 0.5f + 0.5f) * width_);
    *y = static_cast<int>((0.5f - ny * 0.5f) * height_);
    return *x >= 0 && *x < width_ && *y >= 0 && *y < height_;
  }
  Rgb AtWorld(const engine::Vector3& world) const {
    int x = 0, y = 0;
    EXPECT_TRUE(Project(world, &x, &y)) << "off screen";
    return At(std::clamp(x, 0, width_ - 1), std::clamp(y, 0, height_ - 1));
  }
  engine::App app_;
  engine::App::Scope scope_{app_};
  std::unique_ptr<window::GlWindow> window_;
  std::unique_ptr<render::SceneRenderer> renderer_;
  engine::Camera* camera_ = nullptr;
  engine::MeshHandle box_;
  std::vector<uint8_t> pixels_;
  int width_ = kWidth, height_ = kHeight;
};

}  // namespace render_test
