// A quality change through the settings panel changes what the renderer draws: a prop beyond
// its layer's distance at the new level disappears.
#include <gtest/gtest.h>

#include "render_fixture.h"
#include "data/distance_draw_by_layer.h"
#include "data/settings.h"

namespace render_test {
namespace {

TEST_F(RenderTest, AQualityChangeHidesAPropBeyondItsLayersNewDistance) {
  constexpr int kPropLayer = 22;
  auto& draw = app_.Objects().Create("DistanceDrawByLayer")->AddComponent<data::DistanceDrawByLayer>();
  draw.layerSetting = {{"Props", kPropLayer, {15, 40, 0}}};
  draw.SetCamera(camera_);
  auto& settings = app_.Objects().Create("Settings")->AddComponent<data::Settings>();
  auto& prop = Box({0, 0, 25}, engine::Vector3(3), engine::Color(1, 0, 0, 1));
  prop.gameObject().SetLayer(kPropLayer);
  const Rgb sky = ToRgb(app_.State<engine::RenderSettings>().skyColor);

  Render();  // level 1: props out to 40
  EXPECT_LE(Distance(AtWorld({0, 0, 23.4f}), ToRgb(engine::Color(1, 0, 0, 1))), 6);
  settings.ChangeQualityLevel(0);  // props out to 15
  Render();
  EXPECT_LE(Distance(AtWorld({0, 0, 23.4f}), sky), 6);
  settings.ChangeQualityLevel(2);  // the far plane
  Render();
  EXPECT_LE(Distance(AtWorld({0, 0, 23.4f}), ToRgb(engine::Color(1, 0, 0, 1))), 6);
}

}  // namespace
}  // namespace render_test
