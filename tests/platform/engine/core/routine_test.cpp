/*
 * Runs coroutines on a component and checks when they resume and when their frames are torn down.
 * Host supplies the routines and records the game time at each resume, while a Guard local counts
 * destroyed frames. Advance and Frame move the clock, so a routine's progress shows in the number
 * and values of its ticks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "support/app_fixture.h"
#include "platform/engine/game_object.h"

namespace {

using engine::NextFrame;
using engine::Routine;
using engine::Seconds;

struct Host : engine::Component {
  std::vector<double> ticks;  // game time at each resume
  int destroyed_locals = 0;
  // Can be pointed at a counter outside the host, for a test that reads it after the host is gone.
  int* guard_counter = &destroyed_locals;

  Routine Every(double seconds, int times) {
    for (int i = 0; i < times; ++i) {
      co_await Seconds(seconds);
      ticks.push_back(app().Time());
    }
  }
  // A local whose destructor shows the frame was torn down.
  struct Guard {
    int* n;
    ~Guard() { ++*n; }
  };
  Routine Forever() {
    Guard g{guard_counter};
    // Has no end of its own, so g is destroyed only when the routine is stopped from outside.
    for (;;) {
      co_await NextFrame();
      ticks.push_back(app().Time());
    }
  }
  Routine Child() {
    co_await Seconds(1);
    // A value no clock reading can have, to tell the child's entry from the parent's.
    ticks.push_back(-1);
  }
  Routine Parent() {
    co_await Child();
    ticks.push_back(app().Time());
  }
};

class RoutineTest : public testing_support::AppFixture {
 protected:
  Host& MakeHost() { return host_obj->AddComponent<Host>(); }
  // Initialized after the AppFixture base is built, so Create already works here.
  engine::Ref<engine::GameObject> host_obj = Create("host");
};

TEST_F(RoutineTest, ThreeSecondWaitEndsOnTheFrameThatReachesIt) {
  auto& h = MakeHost();
  h.StartCoroutine(h.Every(3, 1));
  Advance(2.9);
  EXPECT_TRUE(h.ticks.empty());
  Frame(0.1);
  ASSERT_EQ(h.ticks.size(), 1u);
  EXPECT_NEAR(h.ticks[0], 3.0, 1e-6);
}

TEST_F(RoutineTest, TimeScaleZeroHoldsAndOneResumes) {
  auto& h = MakeHost();
  h.StartCoroutine(h.Every(1, 3));
  Advance(1.0);
  ASSERT_EQ(h.ticks.size(), 1u);
  app().SetTimeScale(0);
  Advance(10.0);
  EXPECT_EQ(h.ticks.size(), 1u);
  app().SetTimeScale(1);
  Advance(2.0);
  EXPECT_EQ(h.ticks.size(), 3u);
  // One second before the hold and two after it; the ten held seconds add nothing.
  EXPECT_NEAR(app().Time(), 3.0, 1e-6);
}

TEST_F(RoutineTest, StopOneLeavesTheOthers) {
  auto& h = MakeHost();
  auto a = h.StartCoroutine(h.Every(1, 5));
  // Due at 1.5 and 3.0, so it is in the middle of a wait when the first is stopped at 1.0.
  h.StartCoroutine(h.Every(1.5, 2));
  Advance(1.0);
  h.StopCoroutine(a);
  Advance(5.0);
  // One tick from the first routine, two from the second.
  EXPECT_EQ(h.ticks.size(), 3u);
  EXPECT_EQ(app().Routines().Count(), 0u);
}

TEST_F(RoutineTest, StopAllAndDeactivationEndTheFrame) {
  auto& h = MakeHost();
  h.StartCoroutine(h.Forever());
  h.StartCoroutine(h.Forever());
  Frame();
  h.StopAllCoroutines();
  EXPECT_EQ(h.destroyed_locals, 2);
  h.StartCoroutine(h.Forever());
  host_obj->SetActive(false);
  // No frame ran since the start, so this also shows that StartCoroutine runs the body up to its
  // first co_await; otherwise there would be no Guard to destroy.
  EXPECT_EQ(h.destroyed_locals, 3);
  size_t ticks = h.ticks.size();
  host_obj->SetActive(true);  // a deactivated routine does not come back
  Advance(1.0);
  EXPECT_EQ(h.ticks.size(), ticks);
  EXPECT_EQ(h.StartCoroutine(h.Forever()) != 0, true);
}

TEST_F(RoutineTest, DestroyingTheObjectEndsItsRoutines) {
  auto& h = MakeHost();
  int torn_down = 0;
  // The host's own counter dies with it, so the count goes to a local.
  h.guard_counter = &torn_down;
  h.StartCoroutine(h.Forever());
  engine::Destroy(host_obj);
  Frame();
  EXPECT_EQ(torn_down, 1);
  EXPECT_FALSE(host_obj);
  EXPECT_EQ(app().Routines().Count(), 0u);
  Advance(1.0);  // nothing resumes on the dead component (ASan would catch it)
}

TEST_F(RoutineTest, StartOnInactiveObjectDoesNotRun) {
  auto& h = MakeHost();
  host_obj->SetActive(false);
  // Zero is the id for a routine that was not started.
  EXPECT_EQ(h.StartCoroutine(h.Every(0.1, 1)), 0u);
  host_obj->SetActive(true);
  Advance(1.0);
  EXPECT_TRUE(h.ticks.empty());
}

TEST_F(RoutineTest, AwaitingAChildResumesAfterIt) {
  auto& h = MakeHost();
  h.StartCoroutine(h.Parent());
  Advance(1.0);
  // Leaves room for the parent to resume in a frame after the child's last one.
  Advance(0.2);
  ASSERT_EQ(h.ticks.size(), 2u);
  EXPECT_EQ(h.ticks[0], -1);
  EXPECT_GE(h.ticks[1], 1.0);
}

}  // namespace
