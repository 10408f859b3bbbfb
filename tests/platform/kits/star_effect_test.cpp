// The completion panel's stars pop in one after another in game time.
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/kits/star_effect.h"

namespace {

// Shows a row of three stars and samples their colour and scale at chosen moments of the pop-in
// sequence. Show() starts the sequence, stepping frames advances it, and Shown() counts the stars
// that have finished. The helpers tell a resting star, earned or empty, from one still popping by
// its exact scale of 1. The remaining tests cover stopped game time and a second Show() on a panel
// that is already filled.
constexpr double kDt = 1.0 / 60.0;

class StarEffectTest : public testing_support::AppFixture {
 protected:
  kits::StarEffect& Make() {
    engine::GameObject& panel = *Create("Stars");
    auto& effect = panel.AddComponent<kits::StarEffect>();
    for (int i = 0; i < 3; ++i)
      effect.stars.push_back(
          &Create("Star" + std::to_string(i))->AddComponent<engine::Image>());
    return effect;
  }
  // Both tests are exact on purpose: a star in mid-pop is larger than 1 and so counts as neither
  // earned nor empty.
  static bool Earned(const kits::StarEffect& e, int i) {
    return e.stars[i]->color == e.earnedColor && e.stars[i]->transform().localScale.value().x == 1.0f;
  }
  static bool Empty(const kits::StarEffect& e, int i) {
    return e.stars[i]->color == e.emptyColor && e.stars[i]->transform().localScale.value().x == 1.0f;
  }
};

class StarCountTest : public StarEffectTest, public testing::WithParamInterface<int> {};

TEST_P(StarCountTest, ShowsTheEarnedStarsOneAfterAnother) {
  const int asked = GetParam();
  // Asking for more stars than the panel has is capped, so 7 behaves like 3.
  const int n = std::min(asked, 3);
  kits::StarEffect& e = Make();
  e.Show(asked);
  EXPECT_EQ(e.Count(), n);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Empty(e, i));
  for (int k = 0; k < n; ++k) {
    // Half way through star k's pop: bigger than full, the ones before it done.
    const double mid = e.firstDelay + e.interval * k + e.popTime * 0.5;
    // Advance takes a duration while mid is a moment counted from Show(), so the time already
    // spent is subtracted. This relies on Show() being called before the test steps any frame.
    Advance(mid - app().Time(), kDt);
    EXPECT_EQ(e.Shown(), k);
    EXPECT_GT(e.stars[k]->transform().localScale.value().x, 1.05f) << "star " << k;
    for (int i = 0; i < k; ++i) EXPECT_TRUE(Earned(e, i));
    for (int i = k + 1; i < 3; ++i) EXPECT_TRUE(Empty(e, i));
  }
  // Waits long enough for all three stars whatever was earned, so a surplus star would have time
  // to appear and be caught.
  Advance(e.firstDelay + e.interval * 3 + e.popTime, kDt);
  EXPECT_EQ(e.Shown(), n);
  EXPECT_TRUE(e.Done());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Earned(e, i), i < n) << "star " << i;
}

// 0 checks that an empty result still reaches Done(), and 7 checks the cap.
INSTANTIATE_TEST_SUITE_P(Kits, StarCountTest, testing::Values(0, 1, 2, 3, 7));

TEST_F(StarEffectTest, PausedGameTimeHoldsItUnlessUnscaled) {
  kits::StarEffect& e = Make();
  app().SetTimeScale(0);
  e.Show(3);
  Advance(5, kDt);
  EXPECT_EQ(e.Shown(), 0);
  e.unscaledTime = true;
  // Game time is still stopped here; the restarted sequence can finish only by running on unscaled
  // time.
  e.Show(3);
  Advance(3, kDt);
  EXPECT_EQ(e.Shown(), 3);
}

TEST_F(StarEffectTest, ShowingAgainStartsOver) {
  kits::StarEffect& e = Make();
  e.Show(3);
  Advance(5, kDt);
  ASSERT_EQ(e.Shown(), 3);
  e.Show(1);
  // Checked before any frame is stepped: Show() itself must clear the three earned stars, not the
  // update that follows.
  EXPECT_EQ(e.Shown(), 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(Empty(e, i));
  Advance(5, kDt);
  EXPECT_TRUE(Earned(e, 0));
  EXPECT_TRUE(Empty(e, 1));
}

}  // namespace
