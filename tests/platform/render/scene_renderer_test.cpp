#include <gtest/gtest.h>

#include "render_fixture.h"

namespace render_test {
namespace {

const engine::Color kRed(1, 0, 0, 1), kGreen(0, 1, 0, 1), kWhite(1, 1, 1, 1);

TEST_F(RenderTest, ClearsToTheSkyWithNothingInView) {
  Render();
  EXPECT_LE(Distance(At(10, 10), ToRgb(app_.State<engine::RenderSettings>().skyColor)), 3);
  EXPECT_EQ(renderer_->LastFrame().drawCalls, 0);
}

// Each box must show its colour where a pinhole camera puts its centre, and nowhere near the
// mirrored position, so that both axes keep their sense.
TEST_F(RenderTest, ABoxAppearsAtItsProjectedPixel) {
  struct Case {
    engine::Vector3 position;
    engine::Vector3 cameraEuler;  // degrees
  };
  const Case cases[] = {
      {{1.5f, 0.8f, 8}, {0, 0, 0}},
      {{-2.0f, -1.0f, 9}, {0, 0, 0}},
      {{4.0f, 1.0f, 2}, {0, 45, 0}},     // turned right
      {{1.5f, -3.0f, 5}, {30, 0, 0}},    // looking down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "box at " << c.position.x << "," << c.position.y << ","
                                      << c.position.z);
    camera_->transform().localRotation = engine::Euler(c.cameraEuler.x, c.cameraEuler.y, c.cameraEuler.z);
    auto& box = Box(c.position, engine::Vector3(0.6f), kRed);
    Render();
    EXPECT_LE(Distance(AtWorld(c.position), ToRgb(kRed)), 6);
    const auto& t = camera_->transform();
    engine::Vector3 local = glm::inverse(t.Rotation()) * c.position;
    engine::Vector3 mirrored = t.Rotation() * engine::Vector3(-local.x, -local.y, local.z);
    EXPECT_GT(Distance(AtWorld(mirrored), ToRgb(kRed)), 200);
    app_.Objects().Destroy(&box.gameObject());
    app_.Objects().FlushDestroyed();
  }
}

TEST_F(RenderTest, ADirectionalLightShadesFacesByTheirAngle) {
  Sun(engine::Vector3(0, 0, 1), false);  // travels away from the camera: lights the faces it sees
  auto& lit = Box({-1, 0, 6}, engine::Vector3(1), engine::Color(0.5f, 0.5f, 0.5f, 1), false);
  Render();
  const Rgb front = AtWorld({-1, 0, 5.5f});
  // albedo 0.5 x (ambient 0.3 + sun 1.0) = 0.65
  EXPECT_NEAR(front.r, 166, 6);
  // Turned by 45 degrees both faces in view meet the light at 45 degrees: 0.5 x (0.3 + 0.707).
  lit.gameObject().transform().localRotation = engine::Euler(0, 45, 0);
  Render();
  EXPECT_NEAR(AtWorld({-1, 0, 5.5f}).r, 128, 8);
}

}  // namespace
}  // namespace render_test
