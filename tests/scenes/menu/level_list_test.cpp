/*
 * Drives the menu's level grid from stored progress: a test writes level states and stars to the
 * preferences, shows the selection screen again so that it reads them, and then examines the
 * buttons. Stored levels count from 0 while the grid's names and labels count from 1, so stored
 * level 1 is the button Level2.
 */
#include <gtest/gtest.h>

#include "support/menu_scene_fixture.h"
#include "data/prefs_manager.h"
#include "menus/level_selection.h"

namespace {

using data::PrefsManager;
using menu_test::Device;

struct Look {
  bool playable;
  int stars;
};

// A missing button is reported and returned as not playable with -1 stars, which avoids a null
// access.
Look LookOf(Device& d, int level) {
  engine::GameObject* b = d.Find("LevelSelection/LevelGrid/Level" + std::to_string(level + 1));
  EXPECT_NE(b, nullptr) << level;
  if (!b) return {false, -1};
  int stars = 0;
  for (int s = 0; s < 3; ++s)
    stars += menu_test::Child(*b, "Star" + std::to_string(s))->ActiveSelf() ? 1 : 0;
  return {b->GetComponent<engine::Button>()->interactable, stars};
}

void OpenLevels(Device& d) {
  engine::App::Scope scope(d.app());
  // Hidden first, because activating a screen that is already active would change nothing.
  d.menu().levelSelectionScreen->SetActive(false);
  d.menu().levelSelectionScreen->SetActive(true);  // every showing reads the stored state
}

TEST(LevelList, FreshInstallOpensOnlyTheFirstLevel) {
  Device d;
  OpenLevels(d);
  engine::App::Scope scope(d.app());
  EXPECT_EQ(d.Find("LevelSelection/LevelGrid/Level1/LevelText")->GetComponent<engine::Text>()->text, "1");
  EXPECT_GE(d.Find("LevelSelection/LevelGrid")->transform().ChildCount(), 12);
  const Look first = LookOf(d, 0), second = LookOf(d, 1);
  EXPECT_TRUE(first.playable);
  EXPECT_EQ(first.stars, 0);
  EXPECT_FALSE(second.playable);
  EXPECT_FALSE(d.Find("LevelSelection/LevelGrid/Level2/Lock")->ActiveSelf());
}

TEST(LevelList, ACompletionShowsItsStarsAndOpensTheNextAndATapSelects) {
  Device d;
  {
    engine::App::Scope scope(d.app());
    PrefsManager::setLevelCompleteStatus(0, PrefsManager::completed);
    PrefsManager::setLevelsStars(0, 2);
    // Level 2 gets no state, so it must stay closed.
    PrefsManager::setLevelCompleteStatus(1, PrefsManager::unLocked);
  }
  OpenLevels(d);
  EXPECT_EQ(LookOf(d, 0).stars, 2);
  EXPECT_TRUE(LookOf(d, 1).playable);
  EXPECT_EQ(LookOf(d, 1).stars, 0);
  EXPECT_FALSE(LookOf(d, 2).playable);
  d.Tap("LevelSelection/LevelGrid/Level2");
  engine::App::Scope scope(d.app());
  EXPECT_EQ(PrefsManager::getCurrentLevel(), 1);
  EXPECT_FALSE(d.menu().levelSelectionScreen->ActiveSelf());
  EXPECT_TRUE(d.menu().GunSelection->ActiveSelf());
}

}  // namespace
