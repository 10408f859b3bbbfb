/*
 * Pins down what the saved data looks like to the rest of the game: defaults for missing keys, the
 * exact key strings, the arithmetic on cash, experience and coins, and the level and mode rules
 * built on them. The fixture tests write raw values through store() and read them back through
 * PrefsManager and Constants, or the other way round, so both sides must agree on key and type.
 * The last test does without the fixture and builds an app per setter around a recording store, to
 * see that nothing is left unsaved.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <set>

#include "support/app_fixture.h"
#include "support/recording_store.h"
#include "data/constants.h"
#include "data/item_id.h"
#include "data/prefs_manager.h"
#include "data/stored_keys.h"

namespace {

using data::Constants;
using data::PrefsManager;
namespace keys = data::keys;

class StoredDataTest : public testing_support::AppFixture {
 protected:
  engine::SettingsStore& store() { return app().Settings(); }
};

TEST_F(StoredDataTest, FreshInstallDefaults) {
  EXPECT_EQ(PrefsManager::getTotalCash(), 0);
  for (int level : {0, 1, 7}) EXPECT_EQ(PrefsManager::getLevelCompleteStatus(level), "Null");
  EXPECT_EQ(store().GetInt(keys::QualityLevel, keys::kDefaultQualityLevel), 1);
  EXPECT_EQ(store().GetInt(keys::BGSound, keys::kDefaultBGSound), 1);
  EXPECT_FLOAT_EQ(store().GetFloat(keys::SFXVolume, keys::kDefaultSFXVolume), 0.7f);
  // The same missing key gives 3.0 here and 2.5 below, because the default belongs to the reader
  // and is not written to the store.
  EXPECT_FLOAT_EQ(store().GetFloat(keys::CameraSensitivity, keys::kSliderCameraSensitivity), 3.0f);
  EXPECT_FLOAT_EQ(store().GetFloat(keys::CameraSensitivity, keys::kKitCameraSensitivity), 2.5f);
  EXPECT_FALSE(store().HasKey(keys::isConsentYes));
  EXPECT_EQ(PrefsManager::getBestTime(), 10000);
  EXPECT_EQ(Constants::Coins(), 100);
  EXPECT_EQ(Constants::playerXP(), 10);
  EXPECT_EQ(Constants::playerLevel(), 1);
  EXPECT_EQ(Constants::currentGameMode(), common::GameMode::Level);
  EXPECT_FALSE(Constants::IsOnlineGame());
}

TEST_F(StoredDataTest, SpendingLowersCashBelowZeroWithoutBound) {
  PrefsManager::setTotalCash(500);
  // setTotalCash adds to the balance instead of replacing it: 500 - 500 is 0, and the next call
  // takes it to -120.
  PrefsManager::setTotalCash(-500);
  EXPECT_EQ(PrefsManager::getTotalCash(), 0);
  PrefsManager::setTotalCash(-120);
  EXPECT_EQ(store().GetInt(keys::PlayerTotalCash), -120);
}

constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

// A sum past either end of int stops at that end: (max - 5) + 10 gives max. Values of opposite
// sign cannot overflow, so max + min is exactly -1.
TEST_F(StoredDataTest, CashAndExperienceSaturateInsteadOfOverflowing) {
  struct Case {
    int stored, added, expected;
  } cases[] = {
      {kIntMax - 5, 10, kIntMax},   {kIntMax, kIntMax, kIntMax}, {kIntMin + 5, -10, kIntMin},
      {kIntMin, kIntMin, kIntMin},  {kIntMax, kIntMin, -1},      {100, -30, 70},
  };
  for (const Case& c : cases) {
    store().SetInt(keys::PlayerTotalCash, c.stored);
    PrefsManager::setTotalCash(c.added);
    EXPECT_EQ(PrefsManager::getTotalCash(), c.expected) << c.stored << " + " << c.added;
    store().SetInt(keys::playerXP, c.stored);
    Constants::AddPlayerXP(c.added);
    EXPECT_EQ(Constants::playerXP(), c.expected) << c.stored << " + " << c.added;
  }
}

// The keys are spelled out as literals because values already saved are found by these strings; a
// changed format would make them unreachable.
TEST_F(StoredDataTest, CompositeKeysConcatenateWithoutSeparators) {
  PrefsManager::setLevelsStars(3, 2);
  PrefsManager::setLevelBestTime(12, 95);
  PrefsManager::setLevelCompleteStatus(0, PrefsManager::unLocked);
  EXPECT_EQ(store().GetInt("Level3Stars"), 2);
  EXPECT_EQ(store().GetInt("Level12BestTime"), 95);
  EXPECT_EQ(store().GetString("Level0CompleteStatus"), "Unlocked");
  EXPECT_EQ(keys::ControlTransparency(4), "4Transparency");
  EXPECT_EQ(keys::ObjectiveStatus(1, 2), "ObjectiveStatus_1_2");
}

TEST_F(StoredDataTest, EachReadOfAMissingNameDrawsAFreshDefault) {
  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    std::string name = keys::ReadPlayerName(app());
    // rfind with position 0 tests for the prefix. It is an ASSERT because substr(6) and stoi below
    // throw on a name that is too short or has no digits.
    ASSERT_EQ(name.rfind("Player", 0), 0u) << name;
    int n = std::stoi(name.substr(6));
    EXPECT_GE(n, 0);
    EXPECT_LE(n, 998);
    names.insert(name);
  }
  // Twenty draws from 999 numbers practically never all agree, so one distinct name would mean the
  // default is being reused.
  EXPECT_GT(names.size(), 1u);
  EXPECT_FALSE(store().HasKey(keys::playerName));
  store().SetString(keys::playerName, " abc ");
  EXPECT_EQ(keys::ReadPlayerName(app()), " abc ");
}

// Both sides of a threshold are listed: 109 is still level 1 and 110 is level 2, while 5000000
// reaches level 11, which holds for larger values too. Negative experience gives -1, not level 0.
TEST_F(StoredDataTest, PlayerLevelAtTableBoundaries) {
  struct Case {
    int xp, level;
  } cases[] = {{-5, -1}, {0, 0},   {9, 0},        {10, 1},       {109, 1},      {110, 2},
               {309, 2}, {310, 3}, {4999999, 10}, {5000000, 11}, {90000000, 11}};
  for (auto c : cases) {
    store().SetInt(keys::playerXP, c.xp);
    EXPECT_EQ(Constants::playerLevel(), c.level) << "xp " << c.xp;
  }
  store().SetInt(keys::playerXP, 110);
  // The argument is a level, not an amount of experience: 110 reaches level 2, but level 3 starts
  // at 310.
  EXPECT_TRUE(Constants::isXpReached(2));
  EXPECT_FALSE(Constants::isXpReached(3));
}

TEST_F(StoredDataTest, ExperienceAddsToZeroWhenMissing) {
  Constants::AddPlayerXP(25);
  EXPECT_EQ(Constants::playerXP(), 25);  // not 10 + 25
  Constants::AddPlayerXP(5);
  EXPECT_EQ(Constants::playerXP(), 30);
}

TEST_F(StoredDataTest, ItemVocabularyHas31NamesInOrder) {
  const auto& names = Constants::itemName();
  ASSERT_EQ(names.size(), 31u);
  // An ItemId is used as an index into the names, so their order has to match the enumerators.
  EXPECT_EQ(names[static_cast<int>(data::ItemId::boundry)], "Fence");
  EXPECT_EQ(names[28], "Fence");
  EXPECT_EQ(names.front(), "Bottle");
  EXPECT_EQ(names.back(), "BARRELS");
  // Equal addresses show that calls share one list and do not build a copy.
  EXPECT_EQ(&names, &Constants::itemName());
}

TEST_F(StoredDataTest, LevelLocksAndUnlocks) {
  EXPECT_FALSE(Constants::isLevelLocked(0));
  EXPECT_TRUE(Constants::isLevelLocked(1));
  EXPECT_TRUE(Constants::UnlockNextLevel(0));
  EXPECT_FALSE(Constants::isLevelLocked(1));
  // The second call returns false because level 1 is already open.
  EXPECT_FALSE(Constants::UnlockNextLevel(0));
  Constants::SetCoins(-40);
  // Coins stop at zero, unlike total cash, which may go below it.
  EXPECT_EQ(Constants::Coins(), 0);
}

TEST_F(StoredDataTest, OnlineModesAreOnline) {
  for (auto [mode, online] : {std::pair{common::GameMode::Level, false},
                              {common::GameMode::HomeSmash, false},
                              {common::GameMode::PropHunt, true},
                              {common::GameMode::CaptureArea, true},
                              {common::GameMode::neutral, false}}) {
    // currentGameMode returns a reference, so the mode is changed by assigning to the call.
    Constants::currentGameMode() = mode;
    EXPECT_EQ(Constants::IsOnlineGame(), online) << common::ToString(mode);
    EXPECT_EQ(common::GameModeFromString(common::ToString(mode)), mode);
  }
}

// The names travel in room properties and other clients match on them.
TEST_F(StoredDataTest, ModeNamesAreTheWireNames) {
  EXPECT_EQ(common::ToString(common::GameMode::PropHunt), "PropHunt");
  EXPECT_EQ(common::ToString(common::GameMode::CaptureArea), "CaptureArea");
  // A value without an enumerator is printed as its number, yet "9" below does not parse back.
  // Parsing takes exact names, with case and spaces significant.
  EXPECT_EQ(common::ToString(static_cast<common::GameMode>(9)), "9");
  EXPECT_EQ(common::ToString(static_cast<common::GameMode>(-1)), "-1");
  for (const char* other : {"Prop Hunt", "prophunt", "", "9"})
    EXPECT_EQ(common::GameModeFromString(other), std::nullopt) << other;
}

TEST(PrefsManagerSaves, EverySetterLeavesNothingUnsaved) {
  const std::pair<const char*, std::function<void()>> setters[] = {
      {"setTotalCash", [] { PrefsManager::setTotalCash(25); }},
      {"setCurrentLevel", [] { PrefsManager::setCurrentLevel(3); }},
      {"setLevelCompleteStatus", [] { PrefsManager::setLevelCompleteStatus(2, "Completed"); }},
      {"setLevelBestTime", [] { PrefsManager::setLevelBestTime(2, 40); }},
      {"setLevelsStars", [] { PrefsManager::setLevelsStars(2, 3); }},
      {"setBestTime", [] { PrefsManager::setBestTime(70); }},
      {"setFirstTimePlay", [] { PrefsManager::setFirstTimePlay("Yes"); }},
      {"setCurrentLevelStatus", [] { PrefsManager::setCurrentLevelStatus(1, "Unlocked"); }},
  };
  for (const auto& [name, set] : setters) {
    // The log is declared before the app so that it outlives the store writing to it.
    testing_support::StoreLog log;
    engine::AppOptions options;
    options.settings = std::make_unique<testing_support::RecordingStore>(log);
    engine::App app(std::move(options));
    // The setters take no app argument; the scope makes this app the one they write to.
    engine::App::Scope scope(app);
    // Clearing the log here drops whatever starting the app wrote, so the counts belong to the
    // setter alone.
    log = {};
    set();
    EXPECT_GT(log.writes, 0) << name;
    // The message is evaluated only when the check fails, so begin() is not dereferenced on an
    // empty set.
    EXPECT_TRUE(log.unsaved.empty()) << name << " left " << *log.unsaved.begin() << " unsaved";
  }
}

}  // namespace
