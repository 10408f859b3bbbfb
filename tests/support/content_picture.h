#pragma once
// A hidden window under the test binary's own Xvfb, the daylight of the match scenes and a main
// camera: pictures of content are drawn, written to a folder under the working directory for
// people to look at, and read back at the projected pixel of a world point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"
#include "platform/render/frame_capture.h"
#include "platform/render/scene_renderer.h"
#include "platform/window/gl_window.h"
#include "scenes/content/house.h"
#include "support/xvfb_display.h"

namespace scenes::content {

struct Rgb {
  int r, g, b;
};

class ContentPictureBase : public ::testing::Test {
 protected:
  static constexpr int kWidth = 480, kHeight = 320;

  explicit ContentPictureBase(std::string folder) : folder_(std::move(folder)) {}

  void SetUp() override {
    auto& display = test_support::XvfbDisplay::Shared();
    ASSERT_TRUE(display.ok()) << display.error();
    std::string error;
    window_ = window::GlWindow::Open(
        {.width = kWidth, .height = kHeight, .hidden = true, .vsync = false}, &error);
    ASSERT_TRUE(window_) << error;
    renderer_ = render::SceneRenderer::Create(&error);
    ASSERT_TRUE(renderer_) << error;
    BuildDaylight(app_, nullptr);
    camera_ = &app_.Objects().Create("Camera")->AddComponent<engine::Camera>();
    camera_->gameObject().SetTag("MainCamera");
  }
  void TearDown() override {
    renderer_.reset();
    window_.reset();
  }

  void Look(const Vector3& from, const Vector3& at) {
    camera_->transform().localPosition = from;
    camera_->transform().LookAt(at);
  }

  void Render(const std::string& name) {
    renderer_->Draw(app_, kWidth, kHeight);
    pixels_ = render::ReadPixels(kWidth, kHeight);
    std::filesystem::create_directories(folder_);
    std::string error;
    EXPECT_TRUE(render::WritePng(folder_ + "/" + name + ".png", pixels_, kWidth, kHeight, &error))
        << error;
  }

  // The colour at the pixel `world` projects to (through the main camera, upright).
  Rgb At(const Vector3& world) const {
    const auto& t = camera_->transform();
    const Vector3 p = glm::inverse(t.Rotation()) * (world - t.Position());
    EXPECT_GT(p.z, 0) << "behind the camera";
    const float f = std::tan(glm::radians(camera_->fieldOfView) * 0.5f);
    const float aspect = static_cast<float>(kWidth) / kHeight;
    const int x = std::clamp(static_cast<int>((p.x / (p.z * f * aspect) * 0.5f + 0.5f) * kWidth), 0,
                             kWidth - 1);
    const int y =
        std::clamp(static_cast<int>((0.5f - p.y / (p.z * f) * 0.5f) * kHeight), 0, kHeight - 1);
    const uint8_t* px = &pixels_[(static_cast<size_t>(y) * kWidth + x) * 4];
    return {px[0], px[1], px[2]};
  }

  engine::App app_;
  engine::App::Scope scope_{app_};
  std::unique_ptr<window::GlWindow> window_;
  std::unique_ptr<render::SceneRenderer> renderer_;
  engine::Camera* camera_ = nullptr;
  std::vector<uint8_t> pixels_;

 private:
  std::string folder_;
};

}  // namespace scenes::content
