/*
 * Checks the offline levels first as data read from the assets folder, then as a running scene.
 * For the running scene, Load stores a level number, opens an offline room for one player,
 * registers the level scene and loads it; the tests then reach the match through the manager
 * singletons. Loading shows the start screen, and play begins only when a test calls StartGame,
 * after which Advance lets game time pass. Levels are numbered from 0 here, so Load(2) plays the
 * third one.
 */
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "support/on_screen.h"
#include "data/prefs_manager.h"
#include "offline/explod_object.h"
#include "offline/game_manager.h"
#include "offline/level/level_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/scene.h"
#include "platform/kits/ai_patrol.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"
#include "platform/room/client.h"
#include "players/player_hunter.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "scenes/level/level_scene.h"
#include "support/touch_fire.h"

namespace {

using offline::LevelManager;

class LevelSceneTest : public testing_support::AppFixture {
 protected:
  // The order matters: the level number is stored before the scene loads, because the scene picks
  // its level from there, and offline mode is set before the room is created so that no server is
  // needed. The frame at the end lets the new scene run once before a test looks at it.
  void Load(int level) {
    data::PrefsManager::setCurrentLevel(level);
    room::Client& client = room::AppClient(app());
    client.SetOfflineMode(true);
    room::RoomOptions options;
    options.max_players = 1;
    client.CreateRoom("", options);
    scenes::level::Register(app(), PROPHUNT_TEST_ASSETS_DIR);
    app().Scenes().LoadSceneNow(scenes::level::kSceneName);
    Frame();
  }
  // Valid only after Load. The cast result is dereferenced at once, so a different or absent
  // manager would crash here instead of failing a check.
  LevelManager& M() { return *dynamic_cast<LevelManager*>(offline::GameManager::instance()); }
};

TEST_F(LevelSceneTest, EveryLevelOfTheAssetsLoadsAndGrowsHarder) {
  const offline::LevelList& list = scenes::level::Levels(PROPHUNT_TEST_ASSETS_DIR);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(list.problems.empty()) << list.problems.front();
  // ASSERT ends the test here, which guarantees that front() and back() below have an element.
  ASSERT_GE(list.levels.size(), 12u);
  for (size_t i = 0; i < list.levels.size(); ++i) {
    const offline::LevelDef& l = list.levels[i];
    // The first two levels must have no neighbour and all later ones must have one; the test that
    // loads level 2 depends on this.
    EXPECT_EQ(l.neighbour.has_value(), i >= 2) << l.name;
    EXPECT_TRUE(scenes::level::Walkable(l.player.position)) << l.name;
    // Every item stands in the open, where a player can walk up to it and shoot it.
    for (const offline::LevelItem& item : l.items)
      EXPECT_TRUE(scenes::level::Walkable(item.at.position))
          << l.name << " " << offline::ItemKindName(item.kind) << " at " << item.at.position.x << ", "
          << item.at.position.z;
  }
  // Harder: the last level asks for more items with less time for each.
  const auto perItem = [](const offline::LevelDef& l) {
    // Seconds per item as a fraction: 100 seconds for 8 items would give 12.5, with nothing
    // rounded away.
    return static_cast<double>(l.levelTime) / static_cast<double>(l.items.size());
  };
  // Compares the two ends of the list; the levels between them may rise and fall.
  EXPECT_GT(list.levels.back().items.size(), list.levels.front().items.size());
  EXPECT_LT(perItem(list.levels.back()), perItem(list.levels.front()));
}

TEST_F(LevelSceneTest, TheStoredLevelIsPlayedWithItsItemsPlayerAndNeighbour) {
  Load(2);
  LevelManager& m = M();
  ASSERT_TRUE(m.currentLevel);
  EXPECT_TRUE(m.currentLevel->gameObject().ActiveSelf());
  // Every level's object exists in the scene, and exactly one of them may be active.
  int shown = 0;
  for (auto& level : m.levels) shown += level->gameObject().ActiveSelf() ? 1 : 0;
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(m.totalProps, m.currentLevel->levelsProp);
  // The objective list groups items by kind, so its counts have to add up to the number of props
  // needed to win.
  int listed = 0;
  for (const data::itemInfo& info : m.Items()) listed += info.itemCount;
  EXPECT_EQ(listed, m.totalProps);
  auto* hunter = dynamic_cast<players::PlayerHunter*>(offline::GameManager::myNetworkPlayer().Get());
  ASSERT_NE(hunter, nullptr);
  const engine::Vector3 at = hunter->fpsPlayer->transform().Position(),
                       start = m.currentLevel->playerStartPosition->transform().Position();
  // Only x and z are compared, so a difference in height between the player and the start marker
  // does not matter.
  EXPECT_NEAR(glm::distance(engine::Vector2(at.x, at.z), engine::Vector2(start.x, start.z)), 0, 0.1);
  EXPECT_TRUE(offline::UIManager::instance()->objectiveLevel->ActiveSelf());
  EXPECT_EQ(offline::UIManager::instance()->objectiveText->text, m.currentLevel->ItemsList);

  // From level 3 on the neighbour comes out at the start and walks its route.
  ASSERT_NE(m.Neighbour(), nullptr);
  EXPECT_FALSE(m.Neighbour()->ActiveSelf());
  m.StartGame();
  EXPECT_TRUE(m.Neighbour()->ActiveSelf());
  auto* patrol = m.Neighbour()->GetComponent<kits::AIPatrol>();
  ASSERT_NE(patrol, nullptr);
  EXPECT_EQ(patrol->route.size(), offline::PatrolRoute(*m.currentLevel).size());
  // No point of the route may lie off the walkable mesh.
  EXPECT_TRUE(patrol->RouteOffMesh().empty());
  const engine::Vector3 from = m.Neighbour()->transform().Position();
  Advance(6);
  // This is the straight distance from the start, not the path walked, so a route that is back
  // near its first point after 6 seconds would fail.
  EXPECT_GT(glm::distance(from, m.Neighbour()->transform().Position()), 1.0f);
}

TEST_F(LevelSceneTest, ShootingEveryItemCompletesTheLevel) {
  Load(0);
  LevelManager& m = M();
  m.StartGame();
  // Damage of 1000 is meant to finish an item in one hit; the returned true confirms that the hit
  // was taken.
  for (auto* item : m.currentLevel->gameObject().GetComponentsInChildren<offline::ExplodObject>())
    EXPECT_TRUE(offline::ApplyItemDamage(item->gameObject(), 1000));
  Advance(10);
  EXPECT_TRUE(m.IsGameComplete());
  EXPECT_TRUE(offline::UIManager::instance()->bottomButton->ActiveSelf());
  // The expected value is the text Null, not a null pointer. Load sets the current level number
  // without giving level 0 a status.
  EXPECT_EQ(data::PrefsManager::getLevelCompleteStatus(1), "Null");  // level 0 was not unlocked
}

TEST_F(LevelSceneTest, InPlayEveryControlAndTextIsOnScreenAboveTheAdvertBanner) {
  Load(0);
  engine::SetScreenSize(app(), 1920, 1080);
  M().StartGame();
  Advance(1.0);
  engine::GameObject* canvas = app().Objects().Find("LevelCanvas");
  ASSERT_NE(canvas, nullptr);
  // Requiring more than 5 keeps the test from passing on a canvas that shows almost nothing.
  EXPECT_GT(test_support::ExpectShownUiOnScreenAboveTheBanner(*canvas, 1920, 1080), 5);
}

TEST_F(LevelSceneTest, TheSavedLayoutReachesTheTouchControlsAndFireOnScreenFires) {
  // Stored before Load because the scene applies the layout to its controls when it starts.
  test_support::StoreFireLayout(app(), engine::Vector2(-200, -100), 1.3f, 0.6f);
  Load(0);
  LevelManager& m = M();
  engine::RectTransform* fire = test_support::FireButton(app(), "LevelCanvas");
  ASSERT_NE(fire, nullptr);
  EXPECT_FALSE(fire->gameObject().ActiveInHierarchy()) << "no controls over the start screen";
  m.StartGame();
  Frame();
  ASSERT_TRUE(fire->gameObject().ActiveInHierarchy());
  EXPECT_EQ(fire->anchoredPosition, engine::Vector2(-200, -100));
  EXPECT_FLOAT_EQ(fire->localScale().x, 1.3f);
  EXPECT_FLOAT_EQ(test_support::ControlAlpha(*fire), 0.6f);
  auto* hunter = dynamic_cast<players::PlayerHunter*>(offline::GameManager::myNetworkPlayer().Get());
  ASSERT_NE(hunter, nullptr);
  auto* weapons = hunter->fpsWeapons->GetComponentInChildren<kits::PlayerWeapons>();
  ASSERT_TRUE(weapons && weapons->CurrentWeapon());
  const int bullets = weapons->CurrentWeapon()->bulletsLeft;
  test_support::HoldOnScreen(app(), *fire, 4, 0.05);
  // Any drop in the count is enough, so the check does not depend on the weapon's rate of fire.
  EXPECT_LT(weapons->CurrentWeapon()->bulletsLeft, bullets) << "Fire on screen fires";
}

}  // namespace
