/*
 * Checks how a table of draw distances, with a row per layer and an entry per quality level, ends
 * up in a camera's layerCullDistances. The fixture creates the camera and the component without
 * connecting them, so a test fills layerSetting first and then calls SetCamera, which applies the
 * entries of the stored level. The parameterised cases take the same path with levels, distances
 * and layers out of range, and look at the log as well as the distance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/app_fixture.h"
#include "data/distance_draw_by_layer.h"
#include "data/settings.h"
#include "data/stored_keys.h"
#include "platform/engine/quality.h"

namespace {

using data::DistanceDrawByLayer;

class DrawDistanceTest : public testing_support::AppFixture {
 protected:
  DrawDistanceTest() {
    cam_ = &Create("Camera")->AddComponent<engine::Camera>();
    draw_ = &Create("DistanceDrawByLayer")->AddComponent<DistanceDrawByLayer>();
  }
  engine::Camera* cam_;
  DistanceDrawByLayer* draw_;
};

TEST_F(DrawDistanceTest, ACameraSetBeforeAnyQualityChangeUsesTheStoredDefaultLevel) {
  // Nothing is stored, so the default level 1 picks the second entry of a row: 20 for layer 22 and
  // 2 for layer 5.
  draw_->layerSetting = {{"Props", 22, {10, 20, 30}}, {"Trees", 5, {1, 2, 3}}};
  ASSERT_EQ(DistanceDrawByLayer::Instance(), draw_);
  draw_->SetCamera(cam_);
  EXPECT_EQ(cam_->layerCullDistances[22], 20);
  EXPECT_EQ(cam_->layerCullDistances[5], 2);
  EXPECT_EQ(cam_->layerCullDistances[0], 0) << "unlisted layers draw to the far plane";
  EXPECT_EQ(cam_->CullDistance(0), cam_->farClipPlane);
}

TEST_F(DrawDistanceTest, WithoutACameraNothingIsApplied) {
  draw_->layerSetting = {{"Props", 22, {10, 20, 30}}};
  // The camera exists but was never handed over, so its distance has to stay 0.
  draw_->ApplySetting();
  EXPECT_EQ(cam_->layerCullDistances[22], 0);
}

struct TableCase {
  const char* name;
  int storedLevel;
  std::vector<data::LayerSetting> table;
  float layer22;       // the distance layer 22 gets
  const char* logged;  // a fragment of the log line, or null when none is expected
};

class DrawDistanceTableTest : public DrawDistanceTest,
                              public ::testing::WithParamInterface<TableCase> {};

TEST_P(DrawDistanceTableTest, AppliesTheRowOfTheStoredLevel) {
  const TableCase& c = GetParam();
  // The level has to be stored before SetCamera, which reads it while applying the table.
  app().Settings().SetInt(data::keys::QualityLevel, c.storedLevel);
  draw_->layerSetting = c.table;
  draw_->SetCamera(cam_);
  EXPECT_EQ(cam_->layerCullDistances[22], c.layer22);
  for (int l = 0; l < 32; ++l) EXPECT_FALSE(std::isnan(cam_->layerCullDistances[l])) << l;
  if (c.logged)
    EXPECT_TRUE(Logged(c.logged)) << c.logged;
  else
    EXPECT_FALSE(Logged("far plane used"));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Level 9 is clamped to 2 and takes the third entry, 3; level -4 becomes 0 and takes the first, 1.
// A skipped layer 40 does not stop the row after it. The names become test names, so they must be
// unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrawDistanceTableTest,
    ::testing::Values(
        TableCase{"LaterEntryWins", 1, {{"A", 22, {1, 2, 3}}, {"B", 22, {4, 5, 6}}}, 5, nullptr},
        TableCase{"LevelZero", 0, {{"A", 22, {1, 2, 3}}}, 1, nullptr},
        TableCase{"MissingLevelEntryDrawsToTheFarPlane", 2, {{"A", 22, {1, 2}}}, 0,
                  "has no draw distance for quality 2"},
        TableCase{"StoredLevelBeyondTheEngineIsClamped", 9, {{"A", 22, {1, 2, 3}}}, 3,
                  "stored QualityLevel 9 out of range; using 2"},
        TableCase{"NegativeStoredLevelIsClamped", -4, {{"A", 22, {1, 2, 3}}}, 1,
                  "stored QualityLevel -4 out of range; using 0"},
        TableCase{"NaNDistance", 1, {{"A", 22, {1, kNaN, 3}}}, 0, "is invalid; far plane used"},
        TableCase{"NegativeDistance", 1, {{"A", 22, {1, -5, 3}}}, 0, "is invalid"},
        TableCase{"LayerOutOfRangeIsSkipped", 1, {{"A", 40, {1, 2, 3}}, {"B", 22, {7, 8, 9}}}, 8,
                  "draw distance for layer 40 (A) ignored"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
