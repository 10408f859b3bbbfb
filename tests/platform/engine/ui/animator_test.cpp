#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "platform/engine/ui/animator.h"

namespace {

class AnimatorTest : public testing_support::AppFixture {
 protected:
  engine::Animator& MakeDoor() {
    auto& a = Create("Door")->AddComponent<engine::Animator>();
    a.states = {"Closed", "Open", "Broken"};
    a.AddTransition("Closed", "Open", "Open");
    a.AddTransition("Open", "Close", "Closed");
    a.AddBoolTransition("", "Smashed", true, "Broken");
    return a;
  }
};

TEST_F(AnimatorTest, TriggerMovesToItsStateInTheFrameAndIsConsumed) {
  engine::Animator& a = MakeDoor();
  EXPECT_EQ(a.CurrentState(), "Closed");  // the first state until something plays
  a.SetTrigger("Open");
  EXPECT_EQ(a.CurrentState(), "Closed");
  Frame();
  EXPECT_EQ(a.CurrentState(), "Open");
  EXPECT_FALSE(a.IsTriggerSet("Open"));

  // A trigger without a transition from here waits until one applies.
  a.SetTrigger("Open");
  Frame();
  EXPECT_EQ(a.CurrentState(), "Open");
  a.SetTrigger("Close");
  Frame();  // one transition per frame
  EXPECT_EQ(a.CurrentState(), "Closed");
  Frame();
  EXPECT_EQ(a.CurrentState(), "Open");
}

TEST_F(AnimatorTest, BoolTransitionsFromAnyStateAndPlayJumpsAtOnce) {
  engine::Animator& a = MakeDoor();
  a.Play("Open");
  EXPECT_EQ(a.CurrentState(), "Open");
  a.SetBool("Smashed", true);
  Frame(0.1);
  EXPECT_EQ(a.CurrentState(), "Broken");
  a.speed = 2;
  Frame(0.1);
  EXPECT_EQ(a.CurrentState(), "Broken");  // no re-entry into the state it is in
  EXPECT_NEAR(a.TimeInState(), 0.2f, 1e-6);

  a.Play("Ajar");  // not a state of this machine
  EXPECT_EQ(a.CurrentState(), "Broken");
  EXPECT_TRUE(Logged("state Ajar could not be found"));

  a.SetEnabled(false);  // a disabled animator holds its state
  a.SetBool("Smashed", false);
  a.Play("Closed");
  a.SetTrigger("Open");
  Frame();
  EXPECT_EQ(a.CurrentState(), "Closed");
}

}  // namespace
