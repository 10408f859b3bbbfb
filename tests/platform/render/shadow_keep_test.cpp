// Still casters' shadows are drawn once into a map kept between frames; whatever changes must
// still show in the very next frame.
#include <gtest/gtest.h>

#include <optional>

#include "platform/render/draw_list.h"
#include "render_fixture.h"

namespace render_test {
namespace {

const engine::Color kRed(1, 0, 0, 1), kGrey(0.6f, 0.6f, 0.6f, 1);

class KeptShadowTest : public RenderTest {
 public:
  void SetUp() override {
    RenderTest::SetUp();
    app_.Quality().SetQualityLevel(1);
    camera_->transform().localPosition = {0, 2, 0};
    camera_->transform().LookAt({0, -0.5f, 8});
    sun_ = &Sun(glm::normalize(engine::Vector3(1, -1, 0)), true);
    Box({0, -1, 8}, {20, 1, 20}, kGrey, false);  // ground, top at y = -0.5
    box_renderer_ = &Box({0, 0, 8}, engine::Vector3(1), kRed, false);
  }
  // Frames enough for every still caster to be in the kept map.
  void Settle() {
    for (int i = 0; i <= render::StillCasters::kStillFrames; ++i) Render();
  }
  // Whether the ground 1.1 m off the box's +X side (or -X) is in shadow, against open ground.
  bool Shaded(const engine::Vector3& ground) {
    const int open = AtWorld({-4, -0.5f, 5}).r;
    return AtWorld(ground).r < open * 6 / 10;
  }
  engine::Transform& BoxTransform() { return box_renderer_->gameObject().transform(); }

  engine::Light* sun_ = nullptr;
  engine::MeshRenderer* box_renderer_ = nullptr;
};

TEST_F(KeptShadowTest, AStillCasterIsDrawnOnceAndItsShadowStays) {
  Render();
  const int moving = renderer_->LastFrame().drawCalls;  // one scene batch, one caster batch
  EXPECT_TRUE(Shaded({1.1f, -0.5f, 8}));
  Settle();
  EXPECT_TRUE(Shaded({1.1f, -0.5f, 8}));
  EXPECT_EQ(renderer_->LastFrame().drawCalls, moving - 1) << "the casters come from the kept map";
}

TEST_F(KeptShadowTest, ACasterThatMovesGoesOrTheSunTurnsShowsInTheNextFrame) {
  struct Case {
    const char* what;
    void (*change)(KeptShadowTest& t);
    std::optional<engine::Vector3> shaded;
    engine::Vector3 open;
  };
  const Case cases[] = {
      {"the box moves nearer", [](KeptShadowTest& t) { t.BoxTransform().localPosition = {0, 0, 5}; },
       engine::Vector3(1.1f, -0.5f, 5), {1.1f, -0.5f, 8}},
      {"the box is switched off", [](KeptShadowTest& t) { t.box_renderer_->gameObject().SetActive(false); },
       std::nullopt, {1.1f, -0.5f, 8}},
      {"the sun turns to slant towards -X",
       [](KeptShadowTest& t) { t.sun_->transform().LookAt(glm::normalize(engine::Vector3(-1, -1, 0))); },
       engine::Vector3(-1.1f, -0.5f, 8), {1.1f, -0.5f, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BoxTransform().localPosition = {0, 0, 8};
    box_renderer_->gameObject().SetActive(true);
    sun_->transform().localPosition = {0, 0, 0};
    sun_->transform().LookAt(glm::normalize(engine::Vector3(1, -1, 0)));
    Settle();
    ASSERT_TRUE(Shaded({1.1f, -0.5f, 8}));
    c.change(*this);
    Render();
    if (c.shaded) {
      EXPECT_TRUE(Shaded(*c.shaded));
    }
    EXPECT_FALSE(Shaded(c.open));
  }
}

// A caster that moves every frame is never kept: its shadow is where it is now.
TEST_F(KeptShadowTest, AShadowFollowsACasterMovingEveryFrame) {
  Settle();
  for (int f = 0; f < 40; ++f) {
    const float z = 5 + 0.1f * static_cast<float>(f);
    BoxTransform().localPosition = {0, 0, z};
    Render();
    if (f % 10 != 9) continue;
    SCOPED_TRACE(::testing::Message() << "z " << z);
    EXPECT_TRUE(Shaded({1.1f, -0.5f, z}));
    EXPECT_FALSE(Shaded({1.1f, -0.5f, z - 1.6f}));
  }
}

}  // namespace
}  // namespace render_test
