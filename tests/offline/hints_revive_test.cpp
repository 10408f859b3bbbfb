/*
 * Checks two features that run on game time: a hint that shows markers for 30 seconds and costs
 * one from a stored count, and a revive offer that counts down from ten and hides itself. The
 * tests step virtual time with Advance and stop it with a time scale of 0. A hint's state is
 * spread over the static isShowIndicator flag, the loading panel and the TotalHints setting, so
 * the tests look at them separately.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/test_adverts.h"
#include "data/stored_keys.h"
#include "offline/game_manager.h"
#include "offline/hints.h"
#include "offline/revive_timer.h"
#include "support/app_fixture.h"

namespace {

using engine::GameObject;
using engine::Ref;
using offline::GameManager;

// MakeHints builds the button and its panels on demand, which lets a test write the stored count
// before Awake reads it.
class HintsTest : public testing_support::AppFixture {
 protected:
  // A hint button with its panels; created (Awake) at once.
  offline::Hints& MakeHints() {
    low = Create("LowHintsPanel");
    low->SetActive(false);
    loading = Create("loadingTime");
    loading->SetActive(false);
    count = &Create("hintCount")->AddComponent<engine::Text>();
    auto holder = Create("Hints");
    holder->SetActive(false);  // fields first, then Awake
    auto& hints = holder->AddComponent<offline::Hints>();
    hints.LowHintsPanel = low;
    hints.loadingTime = loading;
    hints.hintCount = count;
    holder->SetActive(true);
    return hints;
  }
  // The default of -100 is a value no test expects, so a key that was never written cannot pass
  // for a count of 0.
  int Stored() { return app().Settings().GetInt(data::keys::TotalHints, -100); }

  Ref<GameObject> low, loading;
  Ref<engine::Text> count;
};

TEST_F(HintsTest, FreshInstallHasFiveAndTheSixthPressShowsTheLowPanel) {
  auto& hints = MakeHints();
  Frame(0.5);
  EXPECT_EQ(count->text, "5");
  for (int used = 1; used <= 5; ++used) {
    hints.ShowHints();
    EXPECT_TRUE(GameManager::isShowIndicator()) << used;
    // The count is stored at the press, not when the hint ends: 4 after the first press, 0 after
    // the fifth.
    EXPECT_EQ(Stored(), 5 - used);
    Advance(30.0, 0.5);  // the hint runs out before the next press
    EXPECT_FALSE(GameManager::isShowIndicator()) << used;
    EXPECT_FALSE(loading->ActiveSelf()) << used;
  }
  EXPECT_EQ(count->text, "0");
  EXPECT_FALSE(low->ActiveSelf());
  // With 0 left the press opens the low panel instead, and the stored count must stay at 0 and not
  // fall to -1.
  hints.ShowHints();
  EXPECT_TRUE(low->ActiveSelf());
  EXPECT_FALSE(GameManager::isShowIndicator());
  EXPECT_EQ(Stored(), 0);
}

TEST_F(HintsTest, PressDuringARunningHintNeitherSpendsNorExtends) {
  auto& hints = MakeHints();
  hints.ShowHints();
  Advance(20.0, 0.5);
  hints.ShowHints();
  EXPECT_EQ(Stored(), 4);
  // 29.5 s after the first press the hint is still on. Had the second press restarted the clock,
  // it would last until 50 s.
  Advance(9.5, 0.5);
  EXPECT_TRUE(GameManager::isShowIndicator());
  Advance(0.5, 0.5);  // 30 s after the first press
  EXPECT_FALSE(GameManager::isShowIndicator());
  EXPECT_FALSE(loading->ActiveSelf());
}

TEST_F(HintsTest, FailureHidesMarkersAndTheRunningHintEndsOnItsOwnClock) {
  auto& hints = MakeHints();
  hints.ShowHints();
  Advance(25.0, 0.5);
  GameManager::isShowIndicator() = false;  // what a scene manager does on failure
  // At 29.5 s the loading panel is still up although the flag was cleared at 25 s: the hint's
  // clock does not depend on the flag.
  Advance(4.5, 0.5);
  EXPECT_TRUE(loading->ActiveSelf());
  Advance(0.5, 0.5);
  EXPECT_FALSE(loading->ActiveSelf());
}

TEST_F(HintsTest, PausedTimeHoldsTheHint) {
  auto& hints = MakeHints();
  hints.ShowHints();
  app().SetTimeScale(0);
  // No game time passes at scale 0, so the full 30 seconds are still to run after the pause.
  Advance(60.0, 0.5);
  EXPECT_TRUE(GameManager::isShowIndicator());
  app().SetTimeScale(1);
  Advance(30.0, 0.5);
  EXPECT_FALSE(GameManager::isShowIndicator());
}

TEST_F(HintsTest, StoredCountOutOfRangeIsHeldWithALogLine) {
  struct Case {
    int stored;
    int held;
    bool logged;
  };
  for (const Case& c : {Case{-3, 0, true}, Case{100000, offline::Hints::kMaxStoredHints, true},
                        Case{7, 7, false}, Case{0, 0, false}}) {
    // Must come before MakeHints, because the range check runs when the button wakes.
    app().Settings().SetInt(data::keys::TotalHints, c.stored);
    app().GetLog().Clear();
    MakeHints();
    // The corrected value is also written back: -3 is stored as 0 and 100000 as kMaxStoredHints.
    EXPECT_EQ(Stored(), c.held) << c.stored;
    EXPECT_EQ(Logged("out of range"), c.logged) << c.stored;
  }
}

// The timer sits on the very panel it hides, so activating the panel starts a countdown, and
// hiding it ends one.
class ReviveTest : public testing_support::AppFixture {
 protected:
  ReviveTest() {
    offer = Create("RevivePanel");
    offer->SetActive(false);
    seconds = &Create("timeShow")->AddComponent<engine::Text>();
    // Stands for the text set in the scene; the first showing must leave it alone for a second.
    seconds->text = "10";
    timer = &offer->AddComponent<offline::ReviveTimer>();
    timer->timeShow = seconds;
  }
  Ref<GameObject> offer;
  Ref<engine::Text> seconds;
  Ref<offline::ReviveTimer> timer;
};

TEST_F(ReviveTest, OfferCountsDownAndHidesItselfEachTimeFromTen) {
  for (int showing = 0; showing < 2; ++showing) {
    offer->SetActive(true);
    Advance(0.5, 0.25);
    EXPECT_EQ(seconds->text, showing == 0 ? "10" : "0");  // the first second keeps the text
    Advance(0.5, 0.25);
    EXPECT_EQ(seconds->text, "9");
    // 9.75 s have passed, so the text reads "1"; the last quarter second completes ten and hides
    // the panel. The second showing starts with the old "0" on screen but counts from ten again.
    Advance(8.75, 0.25);
    EXPECT_EQ(seconds->text, "1");
    EXPECT_TRUE(offer->ActiveSelf());
    Advance(0.25, 0.25);
    EXPECT_EQ(seconds->text, "0");
    EXPECT_FALSE(offer->ActiveSelf()) << showing;
  }
}

TEST_F(ReviveTest, PauseHoldsTheCountdown) {
  offer->SetActive(true);
  app().SetTimeScale(0);
  // Twice the length of the countdown, so an offer that ignored the pause would be gone.
  Advance(20.0, 0.25);
  EXPECT_TRUE(offer->ActiveSelf());
  app().SetTimeScale(1);
  Advance(10.0, 0.25);
  EXPECT_FALSE(offer->ActiveSelf());
}

TEST_F(ReviveTest, ReviveNowHidesFirstAsksOnceAndASecondPressIsSkipped) {
  auto& ads = Create("ads")->AddComponent<test_support::TestAdverts>();
  offer->SetActive(true);
  timer->ReviveNow();
  EXPECT_FALSE(offer->ActiveSelf());
  ASSERT_EQ(ads.rewardedRequests().size(), 1u);
  EXPECT_EQ(ads.rewardedRequests()[0], (std::pair<std::string, int>{"Revive", 0}));
  // The offer is already hidden and its request made; a second press must add no request, only a
  // log line.
  timer->ReviveNow();
  EXPECT_EQ(ads.rewardedRequests().size(), 1u);
  EXPECT_TRUE(Logged("request skipped"));
}

TEST_F(ReviveTest, WithoutAnAdManagerTheOfferOnlyHides) {
  offer->SetActive(true);
  // No ad manager exists in this scene, so there is nobody to ask, and the offer must still go
  // away.
  timer->ReviveNow();
  EXPECT_FALSE(offer->ActiveSelf());
}

}  // namespace
