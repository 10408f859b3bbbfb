/*
 * Renders small scenes through the whole renderer and judges them by the pixels read back and by
 * the counts in LastFrame(). A test fills app_ with objects, calls Render(), then samples with
 * At() or AtWorld(), which read the picture of the latest Render(), so any scene change needs
 * another one before sampling. Colours are compared by the summed difference of three channels,
 * with a small tolerance. Sample points usually lie on a box's front face, half its depth nearer
 * than its centre.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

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
    // The mirroring is done in camera space and then turned back into the world. The camera sits
    // at the origin, so rotation alone is enough. For the box at {4, 1, 2} with a 45 degree turn,
    // local x is about 1.41 and z about 4.24, so the mirrored point lies as far to the left.
    engine::Vector3 mirrored = t.Rotation() * engine::Vector3(-local.x, -local.y, local.z);
    EXPECT_GT(Distance(AtWorld(mirrored), ToRgb(kRed)), 200);
    // The scene outlives the loop body, so without this the box would still stand in the next
    // case's picture.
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
  // The turned box shows an edge here, and the sample may fall on either face beside it; both have
  // the same shade, about 0.5035 x 255 = 128.
  EXPECT_NEAR(AtWorld({-1, 0, 5.5f}).r, 128, 8);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

const engine::Color kBlue(0, 0, 1, 1), kGrey(0.6f, 0.6f, 0.6f, 1);

TEST_F(RenderTest, ALayerFartherThanItsCullDistanceIsNotDrawn) {
  camera_->layerCullDistances[3] = 15;
  // Red at 20 is beyond layer 3's limit of 15 and green at 10 is within it. Blue is as far away as
  // red but on another layer, which shows that the limit belongs to the layer.
  auto& far_on_3 = Box({-2, 0, 20}, engine::Vector3(2), kRed);
  auto& near_on_3 = Box({0, 0, 10}, engine::Vector3(1), kGreen);
  Box({3, 0, 20}, engine::Vector3(2), kBlue);  // layer 0: the far plane
  far_on_3.gameObject().SetLayer(3);
  near_on_3.gameObject().SetLayer(3);
  Render();
  const Rgb sky = ToRgb(app_.State<engine::RenderSettings>().skyColor);
  EXPECT_LE(Distance(AtWorld({-2, 0, 19}), sky), 6);
  EXPECT_LE(Distance(AtWorld({0, 0, 9.5f}), ToRgb(kGreen)), 6);
  EXPECT_LE(Distance(AtWorld({3, 0, 19}), ToRgb(kBlue)), 6);
  camera_->layerCullDistances[3] = 0;  // back to the far plane
  Render();
  EXPECT_LE(Distance(AtWorld({-2, 0, 19}), ToRgb(kRed)), 6);
}

TEST_F(RenderTest, InactiveObjectsAndDisabledRenderersAreNotDrawn) {
  auto& hidden = Box({-1, 0, 6}, engine::Vector3(1), kRed);
  auto& disabled = Box({1, 0, 6}, engine::Vector3(1), kRed);
  hidden.gameObject().SetActive(false);
  disabled.SetEnabled(false);
  Render();
  const Rgb sky = ToRgb(app_.State<engine::RenderSettings>().skyColor);
  EXPECT_LE(Distance(AtWorld({-1, 0, 5.5f}), sky), 6);
  EXPECT_LE(Distance(AtWorld({1, 0, 5.5f}), sky), 6);
  // The count shows that both boxes were left out of the draw, not merely hidden in the picture.
  EXPECT_EQ(renderer_->LastFrame().instances, 0);
}

// A sun slanting down towards +X: the box throws its shadow onto the ground on its +X side.
class ShadowTest : public RenderTest, public ::testing::WithParamInterface<int> {};

TEST_P(ShadowTest, TheGroundBehindABoxIsDarkOnlyWhenThePresetHasShadows) {
  const int level = GetParam();
  app_.Quality().SetQualityLevel(level);
  // The expectation is taken from the preset itself, so a change to which levels have shadows does
  // not break this test.
  const bool shadows = app_.Quality().Preset().shadows;
  camera_->transform().localPosition = {0, 2, 0};
  camera_->transform().LookAt({0, -0.5f, 8});
  Sun(glm::normalize(engine::Vector3(1, -1, 0)), true);
  Box({0, -1, 8}, {20, 1, 20}, kGrey, false);  // ground, top at y = -0.5
  // The box spans x from -0.5 to 0.5 and its top is 1 above the ground. At this 45 degree slant
  // the shadow reaches from x = 0.5 to 1.5, so the sample at 1.1 is inside it and the one at -1.1
  // is clear.
  Box({0, 0, 8}, engine::Vector3(1), kRed, false);
  Render();
  const Rgb behind = AtWorld({1.1f, -0.5f, 8});
  const Rgb open = AtWorld({-1.1f, -0.5f, 8});
  if (shadows) {
    // Open ground is about 0.6 x (0.3 + 0.707) x 255 = 154, and ambient light alone gives 0.6 x
    // 0.3 x 255 = 46, well under the limit of 92.
    EXPECT_LT(behind.r, open.r * 6 / 10) << "behind " << behind.r << " open " << open.r;
  } else {
    EXPECT_NEAR(behind.r, open.r, 4);
  }
  EXPECT_GT(open.r, 150);  // the open ground is lit by the sun either way
}

INSTANTIATE_TEST_SUITE_P(Levels, ShadowTest, ::testing::Values(0, 1, 2));

TEST_F(RenderTest, ShadowsNeedTheLightToAskForThem) {
  app_.Quality().SetQualityLevel(2);
  camera_->transform().localPosition = {0, 2, 0};
  camera_->transform().LookAt({0, -0.5f, 8});
  // The scene matches the one in ShadowTest except for this false, so equal ground on both sides
  // of the box comes from the light's own setting.
  Sun(glm::normalize(engine::Vector3(1, -1, 0)), false);
  Box({0, -1, 8}, {20, 1, 20}, kGrey, false);
  Box({0, 0, 8}, engine::Vector3(1), kRed, false);
  Render();
  EXPECT_NEAR(AtWorld({1.1f, -0.5f, 8}).r, AtWorld({-1.1f, -0.5f, 8}).r, 4);
}

TEST_F(RenderTest, FogTintsAFarObjectTowardsTheFogColour) {
  Sun(engine::Vector3(0, 0, 1), false);
  auto& look = app_.State<engine::RenderSettings>();
  look.fog = true;
  look.fogColor = engine::Color(1, 0, 1, 1);
  look.fogStart = 5;
  look.fogEnd = 55;
  Box({-1, 0, 6}, engine::Vector3(1), kGreen, false);
  // The front face at z = 52 is 47 of the 50 units from fog start to fog end, so it should be
  // mostly fog. The near box's face at 5.5 is only half a unit past the start and keeps its green.
  Box({10, 0, 55}, engine::Vector3(6), kGreen, false);
  Box({-3, 0, 55}, engine::Vector3(6), kGreen, true);  // unlit: no fog
  Render();
  const Rgb fog = ToRgb(look.fogColor);
  const Rgb near = AtWorld({-1, 0, 5.5f});
  const Rgb far = AtWorld({10, 0, 52});
  EXPECT_GT(near.g, 200);
  EXPECT_LT(Distance(far, fog), 120) << far.r << "," << far.g << "," << far.b;
  EXPECT_GT(far.r, 180);
  EXPECT_LE(Distance(AtWorld({-3, 0, 52}), ToRgb(kGreen)), 6);
  look.fog = false;
  Render();
  // Green has no red of its own, so the red measured before must have come from the fog.
  EXPECT_LT(AtWorld({10, 0, 52}).r, 20);
}

TEST_F(RenderTest, TransparentObjectsBlendFarthestFirst) {
  auto& look = app_.State<engine::RenderSettings>();
  look.skyColor = engine::Color(1, 1, 1, 1);
  Box({-3, 0, 12}, {4, 4, 1}, kRed);
  // An alpha of 0.5 is paired with the transparent flag below, which is set separately on the
  // material.
  auto& glass = Box({-2, 0, 6}, {1, 1, 0.2f}, engine::Color(0, 0, 1, 0.5f));
  glass.material.transparent = true;
  // Two panes over the sky, made in the wrong order: the near one first.
  auto& near = Box({2, 0, 5}, {1, 1, 0.2f}, engine::Color(0, 1, 0, 0.5f));
  auto& far = Box({2, 0, 8}, {4, 4, 0.2f}, engine::Color(0, 0, 1, 0.5f));
  near.material.transparent = far.material.transparent = true;
  Render();
  EXPECT_LE(Distance(AtWorld({-2, 0, 5.8f}), {128, 0, 128}), 8);   // half blue over red
  // Blue over white is {128, 128, 255}, and green over that is {64, 191, 128}. Blending the far
  // pane over the near one would give {64, 128, 191} instead, so the sample tells the two orders
  // apart.
  const Rgb both = AtWorld({2, 0, 4.8f});
  EXPECT_LE(Distance(both, {64, 191, 128}), 8) << both.r << "," << both.g << "," << both.b;   // green over (blue over white)
  // The line of sight to this point crosses z = 5 at x of about 0.7, left of the near pane's edge
  // at 1.5, so only the far pane is in the way.
  EXPECT_LE(Distance(AtWorld({1.1f, 0.9f, 7.8f}), {128, 128, 255}), 8);  // blue over white only
}

TEST_F(RenderTest, ThreeHundredEqualObjectsTakeOneDrawCall) {
  for (int i = 0; i < 300; ++i) {
    const float x = (static_cast<float>(i % 20) - 9.5f) * 0.6f, z = 30.0f + static_cast<float>(i / 20);
    // The red channel differs from box to box, so the single draw call below also shows that
    // colour does not split a batch.
    Box({x, -2, z}, engine::Vector3(0.5f), engine::Color(0.2f + 0.002f * i, 0.5f, 0.5f, 1), false);
  }
  Render();
  EXPECT_EQ(renderer_->LastFrame().drawCalls, 1);
  EXPECT_EQ(renderer_->LastFrame().instances, 300);
  // A box has six faces of two triangles each.
  EXPECT_EQ(renderer_->LastFrame().triangles, 300 * 12);
  // The mesh is the same as before; the texture and the unlit flag are what set this box apart.
  Box({-1, 0, 5}, engine::Vector3(1), kRed, true).material.texture = "checker";
  Render();
  EXPECT_EQ(renderer_->LastFrame().drawCalls, 2);  // another look, another batch
}

TEST_F(RenderTest, ResolutionScaleKeepsThePictureWhole) {
  app_.Quality().presets[1].resolutionScale = 0.5f;
  app_.Quality().SetQualityLevel(1);
  Box({-3, 0, 6}, {6, 8, 1}, kRed);   // left half of the view
  Box({3, 0, 6}, {6, 8, 1}, kGreen);   // right half
  Render();
  const int margin = 4;
  // The scene is drawn at half size, 160 x 120, and must be stretched back to fill the window.
  // Sampling near all four corners catches a picture that covers only part of it or is shifted.
  EXPECT_LE(Distance(At(margin, margin), ToRgb(kRed)), 6);
  EXPECT_LE(Distance(At(margin, kHeight - margin), ToRgb(kRed)), 6);
  EXPECT_LE(Distance(At(kWidth - margin, margin), ToRgb(kGreen)), 6);
  EXPECT_LE(Distance(At(kWidth - margin, kHeight - margin), ToRgb(kGreen)), 6);
}

TEST_F(RenderTest, ASizeOfNothingDrawsNothingAndAFewPixelsStillWork) {
  Box({0, 0, 5}, engine::Vector3(1), kRed);
  for (auto [w, h] : {std::pair{0, 0}, {0, 100}, {100, 0}, {-5, 10}}) {
    // Draw is called directly because Render() would also read back pixels, and here there are
    // none to read.
    renderer_->Draw(app_, w, h);
    EXPECT_EQ(renderer_->LastFrame().drawCalls, 0);
  }
  app_.Quality().SetQualityLevel(0);  // scaled: 3 x 2 at 0.75 is still a pixel at least
  Render(3, 2);
  EXPECT_EQ(renderer_->LastFrame().instances, 1);
  // The readback has the full size asked for, 3 x 2 pixels of four bytes, whatever the scale.
  EXPECT_EQ(pixels_.size(), 3u * 2 * 4);
}

TEST_F(RenderTest, AMeshsBuffersGoWhenTheMeshIsGone) {
  auto& a = Box({0, 0, 5}, engine::Vector3(1), kRed);
  auto& b = Box({1, 0, 5}, engine::Vector3(1), kRed);
  b.mesh = render::MakeSphere();
  Render();
  EXPECT_EQ(renderer_->MeshBuffers(), 2);
  Render();
  EXPECT_EQ(renderer_->MeshBuffers(), 2);  // made once, not per frame
  app_.Objects().Destroy(&b.gameObject());
  app_.Objects().FlushDestroyed();
  Render();
  EXPECT_EQ(renderer_->MeshBuffers(), 1);
  // A new mesh, perhaps at the dead one's address, gets its own buffers.
  a.mesh = render::MakeCylinder();
  // The box mesh is held by the fixture as well as by the renderer component changed above. While
  // this handle stays, the mesh is not gone and its buffers need not go either.
  box_.reset();
  Render();
  EXPECT_EQ(renderer_->MeshBuffers(), 1);
  EXPECT_LE(Distance(AtWorld({0, 0, 4.6f}), ToRgb(kRed)), 6);
}

TEST_F(RenderTest, TexturesTintAndAMissingOneIsLoggedOnceAndDrawnWhite) {
  auto& checker = Box({-1, 0, 4}, {1.5f, 1.5f, 1}, kWhite);
  checker.material.texture = "checker";
  auto& missing = Box({1.2f, 0, 4}, engine::Vector3(1), kGreen);
  missing.material.texture = "no-such-texture";
  Render();
  // The second frame is there to catch a message that would be logged on every frame.
  Render();
  // Checker squares alternate light and dark across the face.
  int light = 0, dark = 0;
  for (float x = -1.6f; x <= -0.4f; x += 0.05f) {
    const Rgb c = AtWorld({x, 0.1f, 3.5f});
    light += c.r > 230;
    // The sky's red is about 26, so a sample that missed the box would count as neither light nor
    // dark.
    dark += c.r < 160 && c.r > 100;
  }
  EXPECT_GT(light, 3);
  EXPECT_GT(dark, 3);
  EXPECT_LE(Distance(AtWorld({1.2f, 0, 3.5f}), ToRgb(kGreen)), 6);
  int logged = 0;
  for (const auto& line : app_.GetLog().Lines())
    logged += line.text.find("no-such-texture") != std::string::npos;
  EXPECT_EQ(logged, 1);
}

TEST_F(RenderTest, CamerasDrawByDepthTheLaterOverTheEarlier) {
  auto& overlay = app_.Objects().Create("overlay")->AddComponent<engine::Camera>();
  overlay.depth = 5;
  overlay.layerCullDistances[0] = 3;  // sees only what is close: a held gun, say
  camera_->depth = 1;
  Box({0, 0, 8}, engine::Vector3(3), kRed);
  Box({0, 0, 2}, engine::Vector3(0.5f), kGreen);
  Box({0, 0, 2.5f}, engine::Vector3(0.2f), kBlue);
  Render();
  EXPECT_LE(Distance(AtWorld({0, 0, 1.7f}), ToRgb(kGreen)), 6);
  // The overlay camera draws nothing at this spot, so red here shows that it leaves the earlier
  // camera's picture in place.
  EXPECT_LE(Distance(AtWorld({1, 1, 6.4f}), ToRgb(kRed)), 6);
  // Instances are summed over the cameras: the main one draws all three boxes, the overlay only
  // the two within its distance of 3. The blue box is hidden behind the green one but still counts
  // for both.
  EXPECT_EQ(renderer_->LastFrame().instances, 3 + 2);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// A white box's face seen head on, lit by ambient 0.3 and whatever the case adds.
TEST_F(RenderTest, AmbientEmissionAndPointLightsAddUp) {
  struct Case {
    const char* name;
    engine::Color emission;
    float pointDistance;  // in front of the face, 0 = none
    float pointRange;
    int expected;         // red, 0..255
  };
  // The values are sums of light times 255: ambient 0.3 gives 77, and emission 0.4 raises that to
  // 0.7, or 179. A point light at 2 of its range 4 adds (1 - 0.5)^2 = 0.25, or 64.
  const Case cases[] = {
      {"ambient only", engine::Color(0, 0, 0, 0), 0, 0, 77},
      {"emission", engine::Color(0.4f, 0, 0, 0), 0, 0, 179},
      {"point at half its range", engine::Color(0, 0, 0, 0), 2, 4, 77 + 64},  // (1 - 0.5)^2
      {"point beyond its range", engine::Color(0, 0, 0, 0), 5, 4, 77},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& box = Box({0, 0, 6}, {4, 4, 1}, engine::Color(1, 1, 1, 1), false);
    box.material.emission = c.emission;
    engine::GameObject* lamp = nullptr;
    if (c.pointDistance > 0) {
      lamp = app_.Objects().Create("lamp").Get();
      // The lamp sits on the view axis straight in front of the face, so its light meets the
      // sampled point head on and no angle weakens it.
      lamp->transform().localPosition = {0, 0, 5.5f - c.pointDistance};
      auto& light = lamp->AddComponent<engine::Light>();
      light.type = engine::Light::Type::Point;
      light.range = c.pointRange;
    }
    Render();
    EXPECT_NEAR(AtWorld({0, 0, 5.5f}).r, c.expected, 5);
    app_.Objects().Destroy(&box.gameObject());
    if (lamp) app_.Objects().Destroy(lamp);
    app_.Objects().FlushDestroyed();
  }
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST_F(RenderTest, AMeshWithIndicesPastItsVerticesIsLoggedAndLeftOut) {
  // The broken index goes into a copy, so the mesh behind box_, which the green box uses, stays
  // whole.
  auto bad = std::make_shared<engine::Mesh>(*render::MakeBox());
  bad->name = "broken-box";
  bad->indices[4] = 1000;
  Box({-1, 0, 5}, engine::Vector3(1), kRed).mesh = bad;
  Box({1, 0, 5}, engine::Vector3(1), kGreen);
  Render();
  Render();
  // Only the green box is counted; one bad mesh must not take the rest of the frame with it.
  EXPECT_EQ(renderer_->LastFrame().instances, 1);
  EXPECT_LE(Distance(AtWorld({1, 0, 4.5f}), ToRgb(kGreen)), 6);
  int logged = 0;
  for (const auto& line : app_.GetLog().Lines())
    logged += line.text.find("broken-box") != std::string::npos;
  EXPECT_EQ(logged, 1);
}

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

TEST_F(RenderTest, APngUnderTheAssetsFolderIsATextureAndNamesCannotLeaveIt) {
  const auto dir = std::filesystem::path(::testing::TempDir()) / "render_assets";
  std::filesystem::create_directories(dir / "textures");
  std::string error;
  const std::vector<uint8_t> magenta = {255, 0, 255, 255, 255, 0, 255, 255,
                                        255, 0, 255, 255, 255, 0, 255, 255};
  ASSERT_TRUE(render::WritePng((dir / "textures" / "paint.png").string(), magenta, 2, 2, &error))
      << error;
  ASSERT_TRUE(render::WritePng((dir / "outside.png").string(), magenta, 2, 2, &error)) << error;
  // The variable has to be set before Create. It is removed before the assertion on the result, so
  // a failed Create cannot leave it behind for later tests.
  setenv("PROPHUNT_ASSETS", (dir / "textures" / "sub").string().c_str(), 1);
  std::filesystem::create_directories(dir / "textures" / "sub" / "textures");
  // The temporary folder may still hold files from an earlier run, and without overwrite_existing
  // copy_file would throw on them.
  std::filesystem::copy_file(dir / "textures" / "paint.png",
                             dir / "textures" / "sub" / "textures" / "paint.png",
                             std::filesystem::copy_options::overwrite_existing);
  renderer_ = render::SceneRenderer::Create(&error);
  unsetenv("PROPHUNT_ASSETS");
  ASSERT_TRUE(renderer_) << error;
  Box({-1, 0, 5}, engine::Vector3(1), kWhite).material.texture = "paint";
  Box({1, 0, 5}, engine::Vector3(1), kWhite).material.texture = "../../outside.png";
  Render();
  EXPECT_LE(Distance(AtWorld({-1, 0, 4.5f}), {255, 0, 255}), 6);
  EXPECT_LE(Distance(AtWorld({1, 0, 4.5f}), {255, 255, 255}), 6);  // refused: drawn white
  // A texture that is simply missing is drawn white too, so the log line is what shows that the
  // name was refused.
  EXPECT_TRUE(app_.GetLog().Contains("outside the assets folder"));
}

}  // namespace
}  // namespace render_test
