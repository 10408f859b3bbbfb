/*
 * Plays whole levels in virtual time and checks the LevelManager from the first frame to the final
 * screen: countdown, items, stars, cash, failure, revive and pause. LevelScene builds the user
 * interface, a test ad manager and the levels, then wakes the manager, which picks the level from
 * the stored index. A test calls Build, then StartGame to set the clock going, and moves on with
 * Advance. Results are read from the manager, the panels and the stored preferences.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_adverts.h"
#include "data/prefs_manager.h"
#include "offline/destruction.h"
#include "offline/explod_object.h"
#include "offline/level/level.h"
#include "offline/level/level_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"

namespace {

using data::PrefsManager;
using engine::GameObject;
using engine::Ref;
using offline::LevelManager;

struct LevelSpec {
  // Seconds: the level's length, then how many must be left for three stars and for two. Keep time
  // >= three >= two.
  int time = 100, three = 60, two = 30;
  int items = 2;
};

engine::AppOptions Options() {
  engine::AppOptions options;
  options.name = "test";
  // A fixed seed keeps anything random in the App the same from run to run.
  options.seed = 7;
  return options;
}

// A level scene in an App of its own, stepped in virtual time.
struct LevelScene {
  // Declared before scope on purpose: members are built in this order and destroyed in reverse, so
  // the scope ends while its App still exists.
  engine::App app{Options()};
  engine::App::Scope scope{app};

  Ref<GameObject> Create(const std::string& name) { return app.Objects().Create(name); }
  void Frame(double dt = 0.1) { app.Frame(dt); }
  void Advance(double seconds, double dt = 0.1) { app.Advance(seconds, dt); }

  // Builds the scene with `specs` as its levels and wakes the manager.
  void Build(const std::vector<LevelSpec>& specs, int storedLevel = 0) {
    // Must come before the manager wakes, since that is when the stored index is read.
    PrefsManager::setCurrentLevel(storedLevel);
    auto text = [&](const char* name) { return Ref<engine::Text>(&Create(name)->AddComponent<engine::Text>()); };
    auto panel = [&](const char* name) {
      Ref<GameObject> o = Create(name);
      o->SetActive(false);
      return o;
    };
    ads_ = &Create("Ads")->AddComponent<test_support::TestAdverts>();
    ui_ = &Create("UI")->AddComponent<offline::UIManager>();
    ui_->timeShow = text("Time");
    ui_->totalItem = text("Total");
    ui_->failedMsg = text("Failed");
    ui_->objectiveText = text("Objective");
    ui_->bonusCash = text("Bonus");
    ui_->propsCash = text("Props");
    ui_->timeCash = text("TimeCash");
    for (auto* field : {&ui_->gameFailed, &ui_->gameComplete, &ui_->RevivePanel, &ui_->objectiveLevel,
                        &ui_->controllerButton, &ui_->bottomButton, &ui_->gameCompleteStar})
      *field = panel("Panel");
    // The final screen shows stars by activating these children, so the test can count the active
    // ones.
    for (int s = 0; s < 3; ++s) Create("Star")->transform().SetParent(&ui_->gameCompleteStar->transform());

    Ref<GameObject> holder = Create("LevelManager");
    // Kept inactive until its fields and the level list are complete; SetActive(true) at the end
    // wakes it with everything in place.
    holder->SetActive(false);
    manager_ = &holder->AddComponent<LevelManager>();
    manager_->playersPrefab = {"NoPlayerHere"};
    app.Objects().RegisterTemplate("Neighbour", [](GameObject&) {});
    manager_->neighbourPrefebs = "Neighbour";
    manager_->neighbourAIPoint = Create("NeighbourAIPoint");
    for (const LevelSpec& spec : specs) {
      Ref<GameObject> lo = Create("Level");
      // Inactive too, so the items below it do not register. The manager brings up just the
      // current level, which keeps the other levels' items out of the count.
      lo->SetActive(false);
      auto& level = lo->AddComponent<offline::LevelTimeTrial>();
      level.levelsTime = spec.time;
      level.timeFor3Star = spec.three;
      level.timeFor2Star = spec.two;
      level.levelsProp = spec.items;
      level.cashForStar = 100;
      level.cashForProp = 20;
      level.cashForTime = 10;
      level.neighbourPosition = Create("NeighbourStart");
      for (int i = 0; i < spec.items; ++i) {
        Ref<GameObject> item = Create("Item");
        item->transform().SetParent(&lo->transform());
        // Equal to the damage DestroyAll deals, so one hit demolishes an item.
        item->AddComponent<offline::ExplodObject>().health = 10;
        item->AddComponent<offline::destruction>().itemsId = data::ItemId::bottle;
        items_.push_back(item);
      }
      manager_->levels.push_back(&level);
    }
    holder->SetActive(true);
    // One frame gives the current level's items the chance to register before a test looks at the
    // counts.
    Frame();
  }

  // Demolishes what belongs to the running level. Items already gone are skipped by the reference
  // test, and those of other levels by ActiveInHierarchy, since their level object is inactive.
  void DestroyAll() {
    for (auto& item : items_)
      if (item && item->ActiveInHierarchy()) offline::ApplyItemDamage(*item, 10);
  }

  // Plain pointers to components that the App's objects own. They are null until Build has run.
  test_support::TestAdverts* ads_ = nullptr;
  offline::UIManager* ui_ = nullptr;
  LevelManager* manager_ = nullptr;
  std::vector<Ref<GameObject>> items_;
};

// LevelScene is kept apart from the gtest fixture so that a plain TEST can also build several
// scenes, one App after another.
class LevelManagerTest : public ::testing::Test, public LevelScene {};

// A half goes to the even second: 59.5 becomes 60 and shows as 01:00, while 58.5 becomes 58.
// Rounding happens before the split into minutes, so 00:60 cannot appear.
TEST(LevelTimer, MinutesAndSecondsRoundHalvesToEven) {
  const std::vector<std::pair<float, std::string>> cases = {
      {65.2f, "01:05"}, {59.5f, "01:00"}, {58.5f, "00:58"}, {0.4f, "00:00"}, {600.0f, "10:00"}};
  for (const auto& [t, text] : cases) EXPECT_EQ(offline::LevelTimerText(t), text) << t;
}

TEST_F(LevelManagerTest, TimeTrialAccessorsReportTheLevelsOwnValues) {
  auto& level = Create("L")->AddComponent<offline::LevelTimeTrial>();
  level.levelsTime = 90;
  level.timeFor3Star = 40;
  // The overloads that take a value must leave the level's own fields alone: the time stays 90 and
  // not 5.
  level.levelTime(5);
  level.time3Star(7);
  EXPECT_EQ(level.levelTime(), 90);
  EXPECT_EQ(level.time3Star(), 40);
}

TEST_F(LevelManagerTest, OnlyTheCurrentLevelsItemsRegisterAndTheStartWaits) {
  Build({{100, 60, 30, 2}, {120, 60, 30, 3}}, 1);
  EXPECT_EQ(manager_->CurrentLevelIndex(), 1);
  EXPECT_EQ(manager_->totalProps, 3);
  ASSERT_EQ(manager_->Items().size(), 1u);
  // The three bottles share one entry with a count of 3, as the list groups items by kind.
  EXPECT_EQ(manager_->Items()[0].itemCount, 3);
  EXPECT_EQ(ui_->totalItem->text, "3");
  Advance(5);
  EXPECT_FLOAT_EQ(manager_->TimeLeft(), 120);  // waits for the start button
  manager_->StartGame();
  Advance(5);
  EXPECT_NEAR(manager_->TimeLeft(), 115, 0.01);
  // 120 - 5 = 115 seconds, which is 1 minute 55.
  EXPECT_EQ(ui_->timeShow->text, "01:55");
}

struct Finish {
  // Taken from a level of 100 s. Using 87.25 leaves 12.75, below the 30 for two stars, and pays
  // for 12 whole seconds, so 120; rounding to 13 would fail the case.
  float secondsUsed;
  int stars;
  int cash;  // stars * 100 + 2 items * 20 + whole seconds left * 10
};

TEST(LevelComplete, StarsAndCashByTheSecondsLeft) {
  // 100 s levels, 3 stars from 60 s left, 2 from 30 s; cash per star 100, per item 20, per
  // whole second left 10.
  for (const Finish& f : {Finish{40, 3, 300 + 40 + 600}, Finish{41, 2, 200 + 40 + 590},
                          Finish{87.25f, 1, 100 + 40 + 120}}) {
    LevelScene s;
    // Two levels, so that finishing the first has a next one to unlock.
    s.Build({{100, 60, 30, 2}, {100, 60, 30, 2}});
    // Without this the result might not be stored: a level already marked completed counts as a
    // replay.
    PrefsManager::setLevelCompleteStatus(0, PrefsManager::unLocked);
    PrefsManager::setTotalCash(1000);  // cash from before is kept
    s.manager_->StartGame();
    s.Advance(f.secondsUsed, 0.25);  // exact in binary: exactly 60 s left earns 3 stars
    s.DestroyAll();
    // Leaves time for the ending to play out; the cash, the bottom button and the interstitial are
    // checked after it.
    s.Advance(10);
    EXPECT_EQ(s.manager_->levelsStar, f.stars) << f.secondsUsed;
    EXPECT_EQ(PrefsManager::getTotalCash(), 1000 + f.cash) << f.secondsUsed;
    EXPECT_EQ(PrefsManager::getLevelsStars(0), f.stars);
    EXPECT_EQ(PrefsManager::getLevelCompleteStatus(0), PrefsManager::completed);
    EXPECT_EQ(PrefsManager::getLevelCompleteStatus(1), PrefsManager::unLocked);
    EXPECT_TRUE(s.ui_->bottomButton->ActiveSelf());
    EXPECT_EQ(s.ads_->interstitialRequests(), 1);
    int shown = 0;
    for (auto* star : s.ui_->gameCompleteStar->transform().Children())
      shown += star->gameObject().ActiveSelf() ? 1 : 0;
    EXPECT_EQ(shown, f.stars);
  }
}

TEST_F(LevelManagerTest, AReplayPaysCashButStoresNothing) {
  PrefsManager::setLevelCompleteStatus(0, PrefsManager::completed);
  // One star is stored and three are earned below, so a replay that saved its result would show up
  // as 3.
  PrefsManager::setLevelsStars(0, 1);
  Build({{100, 60, 30, 1}});
  manager_->StartGame();
  DestroyAll();
  Advance(10);
  EXPECT_EQ(manager_->levelsStar, 3);
  EXPECT_EQ(PrefsManager::getLevelsStars(0), 1);
  // "Null" is what a level without a stored status reads as, so the replay unlocked nothing.
  EXPECT_EQ(PrefsManager::getLevelCompleteStatus(1), "Null");
  EXPECT_GT(PrefsManager::getTotalCash(), 0);
}

TEST_F(LevelManagerTest, TimeOutOffersARevivesTwiceAndAReviveGivesAtLeast59Seconds) {
  Build({{30, 20, 10, 2}});
  PrefsManager::setLevelCompleteStatus(0, PrefsManager::unLocked);
  manager_->StartGame();
  for (int failure = 1; failure <= 3; ++failure) {
    // Runs just past the end: 30.2 s at first, then about 57.7 s, as 1.5 of the 59 seconds are
    // spent after each revive.
    Advance(manager_->TimeLeft() + 0.2);
    ASSERT_TRUE(manager_->IsGameFailed()) << failure;
    EXPECT_EQ(ui_->failedMsg->text, "You need to be fast to destroy everything");
    EXPECT_TRUE(ui_->gameFailed->ActiveSelf());
    // The first two failures offer a revive and the third does not, which is why the loop stops
    // there.
    EXPECT_EQ(ui_->RevivePanel->ActiveSelf(), failure <= 2) << failure;
    if (failure == 3) break;
    // Hidden by hand, so that the next check sees what the next failure did and not a panel left
    // open.
    ui_->RevivePanel->SetActive(false);
    manager_->Respawn();
    EXPECT_FALSE(ui_->gameFailed->ActiveSelf());
    // The time had run out, so the revive raises it to the minimum of 59.
    EXPECT_FLOAT_EQ(manager_->TimeLeft(), 59);
    Advance(1.5);  // past the failure's switch to the neighbour's view
    ASSERT_NE(manager_->Neighbour(), nullptr);
    EXPECT_TRUE(manager_->Neighbour()->ActiveSelf());  // shown after a revive, even in level 1
  }
}

TEST_F(LevelManagerTest, AReviveKeepsMoreThan59Seconds) {
  Build({{200, 20, 10, 2}});
  manager_->StartGame();
  manager_->GameFailed("oops..Stay Away from neighbour", false, 0);
  // The clock goes on running after the failure: 200 - 119.95 leaves about 80 s. That is above 59,
  // so the revive must not cut it down.
  Advance(200 - 80 - 0.05, 0.05);
  manager_->Respawn();
  EXPECT_NEAR(manager_->TimeLeft(), 80, 0.1);
}

TEST_F(LevelManagerTest, KillingTheNeighbourOffersNoRevive) {
  // Index 2 is the third level, where the neighbour is out from the start.
  Build({{200, 20, 10, 2}, {200, 20, 10, 2}, {200, 20, 10, 2}}, 2);
  manager_->StartGame();
  EXPECT_TRUE(manager_->Neighbour()->ActiveSelf());
  // The failure enters through the UI manager here. A video is ready and it is the first failure,
  // so it is the kind of failure that rules out the offer.
  ui_->GameFailed("You killed the Neighbour");
  EXPECT_FALSE(ui_->RevivePanel->ActiveSelf());
  Advance(1.1);
  EXPECT_EQ(manager_->Neighbour(), nullptr);
}

TEST_F(LevelManagerTest, NoVideoReadyNoReviveOffer) {
  Build({{200, 20, 10, 2}});
  // The same failure could offer a revive with a video ready; without one the failed panel must
  // come up alone.
  ads_->rewardedReady = false;
  manager_->GameFailed("oops..Stay Away from neighbour", false, 0);
  EXPECT_TRUE(ui_->gameFailed->ActiveSelf());
  EXPECT_FALSE(ui_->RevivePanel->ActiveSelf());
}

TEST_F(LevelManagerTest, StoredLevelBeyondTheListPlaysTheLast) {
  // Index 7 in a list of two falls back to 1, the last level, whose two items make the expected
  // prop count.
  Build({{100, 60, 30, 1}, {90, 60, 30, 2}}, 7);
  EXPECT_EQ(manager_->CurrentLevelIndex(), 1);
  EXPECT_EQ(manager_->totalProps, 2);
  EXPECT_TRUE(app.GetLog().Contains("stored CurrentLevel 7 names no level of 2"));
}

TEST_F(LevelManagerTest, PauseHoldsTheCountdown) {
  Build({{100, 60, 30, 1}});
  manager_->StartGame();
  manager_->GamePaused();
  Advance(5);
  // Five seconds of frames pass while paused and the time left is still the full 100.
  EXPECT_FLOAT_EQ(manager_->TimeLeft(), 100);
  manager_->GameResume();
  Advance(1);
  EXPECT_NEAR(manager_->TimeLeft(), 99, 0.01);
}

}  // namespace
