/*
 * Checks scene loading, both immediate and spread over frames. Each registered scene creates one
 * object named after it, so looking up "fromA" and "fromB" tells which scene's contents are alive.
 * An asynchronous load climbs to 0.9 and waits there until activation is allowed, and the next
 * frame then swaps the scenes.
 */
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace {

class SceneTest : public testing_support::AppFixture {
 protected:
  SceneTest() {
    app().Scenes().Register("A", [](engine::App& a) { a.Objects().Create("fromA"); });
    app().Scenes().Register("B", [](engine::App& a) { a.Objects().Create("fromB"); });
  }
};

TEST_F(SceneTest, AsyncLoadHoldsAtNinetyPercentUntilAllowed) {
  app().Scenes().LoadSceneNow("A");
  auto op = app().Scenes().LoadSceneAsync("B");
  ASSERT_TRUE(op);
  op->allowSceneActivation = false;
  for (int i = 0; i < 20; ++i) Frame();
  EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
  EXPECT_FALSE(op->IsDone());
  // The old scene stays in place for as long as activation is held back.
  EXPECT_NE(app().Objects().Find("fromA"), nullptr);
  op->allowSceneActivation = true;
  Frame();
  EXPECT_TRUE(op->IsDone());
  EXPECT_EQ(app().Scenes().ActiveScene(), "B");
  EXPECT_EQ(app().Objects().Find("fromA"), nullptr);
  EXPECT_NE(app().Objects().Find("fromB"), nullptr);
}

// A caller that allows activation once progress reaches 0.9 must get its scene for every
// load length, including those where 0.9 * n / n rounds below 0.9.
TEST_F(SceneTest, ProgressReachesExactlyNinetyPercentForEveryLoadLength) {
  for (int frames = 1; frames <= 64; ++frames) {
    app().Scenes().LoadSceneNow("A");
    // Set before the load is requested, so that the load takes exactly this many frames.
    app().Scenes().SetLoadFrames(frames);
    auto op = app().Scenes().LoadSceneAsync("B");
    ASSERT_TRUE(op);
    op->allowSceneActivation = false;
    float last = 0;
    for (int i = 0; i < frames; ++i) {
      Frame();
      EXPECT_GE(op->Progress(), last) << frames << " frames";
      last = op->Progress();
    }
    // Compared exactly, since a value one rounding step below 0.9f would fail the caller's test on
    // the next line and the scene would never activate.
    EXPECT_EQ(op->Progress(), 0.9f) << frames << " frames";
    if (op->Progress() >= 0.9f) op->allowSceneActivation = true;
    Frame();
    EXPECT_TRUE(op->IsDone()) << frames << " frames";
  }
}

TEST_F(SceneTest, PersistentObjectsSurviveAndOthersDie) {
  app().Scenes().LoadSceneNow("A");
  auto keeper = Create("keeper");
  auto child = Create("child");
  child->transform().SetParent(&keeper->transform());
  // Only the root is marked; the child survives because it hangs below it.
  app().Objects().DontDestroyOnLoad(keeper.Get());
  auto loser = Create("loser");
  app().Scenes().LoadScene("B");
  EXPECT_TRUE(loser);  // deferred to the frame's scene phase
  Frame();
  EXPECT_TRUE(keeper);
  EXPECT_TRUE(child);
  EXPECT_FALSE(loser);
}

TEST_F(SceneTest, UnknownSceneIsAnErrorNotACrash) {
  // The asynchronous form reports the failure by returning null, while LoadScene returns nothing
  // to check and leaves a log message.
  EXPECT_EQ(app().Scenes().LoadSceneAsync("Nowhere"), nullptr);
  app().Scenes().LoadScene("Nowhere");
  Frame();
  EXPECT_TRUE(Logged("Scene 'Nowhere' couldn't be loaded"));
}

}  // namespace
