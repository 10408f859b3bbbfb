// PH_CHECK as a release build has it: this file is compiled with NDEBUG, where assert is gone.
#ifndef NDEBUG
#error "check_test.cpp must be built with NDEBUG, or it shows nothing about release builds"
#endif

#include "platform/base/check.h"

#include <cassert>

#include <gtest/gtest.h>

namespace {

TEST(CheckDeathTest, ABrokenInvariantStopsWithFileLineConditionAndMessage) {
  const int sides = 3;
  EXPECT_DEATH(PH_CHECK(sides == 4, "a quad has four sides"),
               R"(check_test\.cpp:[0-9]+: check failed: sides == 4: a quad has four sides)");
}

TEST(Check, AssertIsOffInThisBuild) {
  int calls = 0;
  assert(++calls == 100);  // compiled out, so never evaluated
  EXPECT_EQ(calls, 0);
}

TEST(Check, AHoldingCheckEvaluatesItsConditionOnceAndNeverItsMessage) {
  int calls = 0;
  bool messageBuilt = false;
  PH_CHECK(++calls == 1, (messageBuilt = true, "unused"));
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(messageBuilt);
}

}  // namespace
