/*
 * Plays an open-world run from scene start to completion or failure and checks the manager's
 * state, the UI and the stored progress. Build assembles the scene by hand and runs one frame; the
 * tests then call StartGame, let time pass with Advance, and either break the bottles through
 * Destroy or report a failure themselves with GameFailed. The fixture's pointers refer to objects
 * of the current scene, so after loading a new one Build has to run again before they are used.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_adverts.h"
#include "common/local_player.h"
#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "offline/destruction.h"
#include "offline/explod_object.h"
#include "offline/openworld/openworld_manager.h"
#include "offline/openworld_level.h"
#include "offline/ui_manager.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/kits/player_weapons.h"
#include "platform/room/app_client.h"
#include "players/player_hunter.h"
#include "players/templates.h"
#include "support/app_fixture.h"

namespace {

using data::PrefsManager;
using engine::GameObject;
using engine::Ref;
using engine::Vector3;
using offline::OpenWorldManager;

// An open-world scene: panels, the gun progression, `items` bottles of 10 health, two start
// points, the real hunter templates in an offline room and a bare neighbour template.
class OpenWorldTest : public testing_support::AppFixture {
 protected:
  // Returns void because the ASSERT_TRUE inside needs it. Can run more than once in a test: the
  // room outlives a scene load, so it is created only when the client is not yet in one.
  void Build(int items = 2, int required = 2) {
    room::Client& room = room::AppClient(app());
    room.SetOfflineMode(true);
    if (!room.InRoom()) {
      ASSERT_TRUE(room.CreateRoom("solo", room::RoomOptions{}));
    }
    common::myProfile() = common::ProfileData{"Eve", 1, 0};
    players::RegisterPlayerTemplates(app().Objects(), players::DefaultTemplateConfig());
    app().Objects().RegisterTemplate("Neighbour", [](GameObject&) {});

    auto text = [&](const char* name) {
      return Ref<engine::Text>(&Create(name)->AddComponent<engine::Text>());
    };
    auto panel = [&](const char* name) {
      Ref<GameObject> o = Create(name);
      o->SetActive(false);
      return o;
    };
    ads = &Create("Ads")->AddComponent<test_support::TestAdverts>();
    ui = &Create("UI")->AddComponent<offline::UIManager>();
    ui->timeShow = text("Time");
    ui->totalItem = text("Total");
    ui->failedMsg = text("Failed");
    ui->objectiveText = text("Objective");
    ui->bonusCash = text("Bonus");
    ui->propsCash = text("Props");
    ui->timeCash = text("TimeCash");
    for (auto* field : {&ui->gameFailed, &ui->gameComplete, &ui->RevivePanel, &ui->objectiveLevel,
                        &ui->controllerButton, &ui->bottomButton, &ui->gameCompleteStar,
                        &ui->playerController, &ui->timeParticle})
      *field = panel("Panel");

    auto level_obj = Create("OpenworldLevel");
    // Inactive while the fields are filled in, so that the component wakes with its settings in
    // place when the object is switched on. The manager's object is handled the same way.
    level_obj->SetActive(false);
    level = &level_obj->AddComponent<offline::OpenworldLevel>();
    // The first number is the gun slot, the second what it takes to earn it: GunChange(10) earns
    // slot 3 and leaves slot 4, at 1000, out of reach.
    level->gungame = {{2, 0, 0, false}, {3, 10, 50, true}, {4, 1000, 50, true}};
    level->StartObjective = "Smash it all";
    level->totalProps = required;
    level->cashForStar = 100;
    level->cashForProps = 20;
    level->timeFor3Start = 240;
    level->timeFor2Star = 120;
    level_obj->SetActive(true);

    auto holder = Create("OpenWorldManager");
    holder->SetActive(false);
    manager = &holder->AddComponent<OpenWorldManager>();
    // Both entries name the same template, so the tests do not depend on which one gets picked.
    manager->playersPrefab = {"Hunter_Swat", "Hunter_Swat"};
    manager->neighbourPrefebs = "Neighbour";
    // The markers differ in x, 10 or 20 for the player, -30 for the neighbour at scene start and
    // -40 after a revive, so one coordinate tells which point was used.
    for (float x : {10.0f, 20.0f}) {
      auto p = Create("Spawn");
      p->transform().localPosition = Vector3(x, 0, 5);
      manager->SpawnPoints.push_back(p);
    }
    auto ai = Create("AISpawn");
    ai->transform().localPosition = Vector3(-30, 0, 0);
    manager->AISpawnPoints = {ai};
    manager->neighbourAIPoint = Create("NeighbourAIPoint");
    manager->neighbourAIPoint->transform().localPosition = Vector3(-40, 0, 0);
    manager->neighbourEnemyDummy = panel("Dummy");
    for (int i = 0; i < items; ++i) {
      Ref<GameObject> item = Create("Item");
      item->transform().localPosition = Vector3(0, 0, 50 + i * 2.0f);
      // Health equals the 10 damage that Destroy deals, so one hit breaks a bottle.
      item->AddComponent<offline::ExplodObject>().health = 10;
      item->AddComponent<offline::destruction>().itemsId = data::ItemId::bottle;
      this->items.push_back(item);
    }
    holder->SetActive(true);
    // One frame lets the scene start, so the player and the neighbour exist when Build returns.
    Frame();
  }
  // Breaks the next count items in the order they were placed. destroyed carries the position from
  // call to call, and the loop stops when the items run out.
  void Destroy(int count) {
    for (; count > 0 && destroyed < items.size(); --count)
      offline::ApplyItemDamage(*items[destroyed++], 10);
  }
  // Looks the player up on each call, since a revive replaces it and an older pointer would go
  // stale. Null when there is no player or it is not a PlayerHunter.
  players::PlayerHunter* Player() {
    return dynamic_cast<players::PlayerHunter*>(offline::GameManager::myNetworkPlayer().Get());
  }
  int Hunters() {
    int n = 0;
    for (auto* h : app().Objects().FindObjectsOfType<players::PlayerHunter>()) n += h != nullptr;
    return n;
  }

  test_support::TestAdverts* ads = nullptr;
  offline::UIManager* ui = nullptr;
  offline::OpenworldLevel* level = nullptr;
  OpenWorldManager* manager = nullptr;
  std::vector<Ref<GameObject>> items;
  size_t destroyed = 0;
};

TEST_F(OpenWorldTest, SceneStartSpawnsAtAStartPointWithTheOpenWorldGunAndWaits) {
  app().Settings().SetInt(data::keys::CurrentGunNumber, 4);
  Build();
  EXPECT_EQ(app().Settings().GetInt(data::keys::CurrentGunNumber, 0), 9);
  ASSERT_NE(Player(), nullptr);
  const Vector3 at = Player()->fpsPlayer->transform().Position();
  EXPECT_TRUE(at.x == 10.0f || at.x == 20.0f) << at.x;
  ASSERT_NE(manager->Neighbour(), nullptr);
  EXPECT_FALSE(manager->Neighbour()->ActiveSelf());
  EXPECT_EQ(manager->Neighbour()->transform().Position().x, -30.0f);
  EXPECT_EQ(ui->objectiveText->text, "Smash it all");
  EXPECT_EQ(ui->totalItem->text, "2");
  EXPECT_TRUE(ui->objectiveLevel->ActiveSelf());
  Advance(5);
  EXPECT_EQ(manager->TimeSpent(), 0.0f);
  manager->StartGame();
  EXPECT_TRUE(manager->Neighbour()->ActiveSelf());
  // 130 frames of 0.5 s, a step that floats hold exactly, so the sum is 65 s and reads as 1 min 5
  // s.
  Advance(65.0, 0.5);
  EXPECT_EQ(ui->timeShow->text, "01:05");
  manager->GamePaused();
  EXPECT_EQ(app().TimeScale(), 0.0f);
  Advance(30.0, 0.5);
  manager->GameResume();
  EXPECT_FLOAT_EQ(manager->TimeSpent(), 65.0f);
}

TEST_F(OpenWorldTest, CompletionPaysStarsAndItemsStoresStatusesAndShowsTheBestTime) {
  struct Case {
    float spent;
    int storedBest;  // 0: none stored
    int stars;
    int bestShown;
  };
  // The limits of 240 and 120 s in Build sort the times: 300 earns 3 stars, 130 earns 2, 95.5
  // earns 1. A best time is stored in whole seconds, so 95.5 becomes 95, and a stored 50 is kept
  // because it is lower.
  const Case cases[] = {{300, 0, 3, 300}, {130, 0, 2, 130}, {95.5f, 0, 1, 95}, {95.5f, 50, 1, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spent);
    // Cash and level statuses are kept in the settings, so leftovers from the previous case would
    // break the exact totals below.
    app().Settings().DeleteAll();
    if (c.storedBest) PrefsManager::setBestTime(c.storedBest);
    PrefsManager::setCurrentLevel(4);
    app().Scenes().Register("OW", [](engine::App&) {});
    app().Scenes().LoadSceneNow("OW");  // a fresh scene per case
    // The list and the position in it are reset together: with destroyed left at 2, Destroy would
    // find none of the two new bottles to hit.
    items.clear();
    destroyed = 0;
    Build();
    manager->StartGame();
    Advance(c.spent, 0.5);
    Destroy(1);
    EXPECT_FALSE(manager->IsGameComplete());
    Destroy(1);
    EXPECT_TRUE(manager->IsGameComplete());
    EXPECT_EQ(ui->totalItem->text, "0");
    Advance(20.0, 0.05);  // the count-ups step once a frame
    EXPECT_FLOAT_EQ(manager->TimeSpent(), c.spent);  // the timer stops at completion
    EXPECT_EQ(manager->levelsStar, c.stars);
    EXPECT_EQ(manager->BestTimeShown(), c.bestShown);
    EXPECT_EQ(PrefsManager::getBestTime(), c.bestShown);
    // For the 300 s case, 3 stars of 100 plus 2 bottles of 20 make 340.
    EXPECT_EQ(PrefsManager::getTotalCash(), c.stars * 100 + 2 * 20);
    EXPECT_EQ(PrefsManager::getLevelCompleteStatus(4), PrefsManager::completed);
    EXPECT_EQ(PrefsManager::getLevelCompleteStatus(5), PrefsManager::unLocked);
    EXPECT_EQ(PrefsManager::getLevelsStars(4), c.stars);
    EXPECT_TRUE(ui->bottomButton->ActiveSelf());
    EXPECT_TRUE(ui->timeParticle->ActiveSelf());
    // The count-up stops below the best time: its last text is under it.
    const std::string& shown = ui->timeCash->text;
    ASSERT_EQ(shown.size(), 5u) << shown;
    // The text is mm:ss: 01:34, say, gives 1 * 60 + 34 = 94, which is below 95.
    EXPECT_LT(std::stoi(shown.substr(0, 2)) * 60 + std::stoi(shown.substr(3)), c.bestShown);
  }
}

TEST_F(OpenWorldTest, RevivesFollowOneAnotherWithoutLimitAtTheRunsStartPoint) {
  Build();
  manager->StartGame();
  const Vector3 start = Player()->fpsPlayer->transform().Position();
  Ref<GameObject> first_neighbour = manager->Neighbour();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Advance(2.0);
    manager->GameFailed("oops..Stay Away from neighbour", false, 0);
    EXPECT_TRUE(ui->gameFailed->ActiveSelf());
    EXPECT_TRUE(ui->RevivePanel->ActiveSelf());
    EXPECT_EQ(ui->failedMsg->text, "oops..Stay Away from neighbour");
    Advance(1.0);
    EXPECT_TRUE(manager->neighbourEnemyDummy->ActiveSelf());
    EXPECT_FALSE(Player()->gameObject().ActiveSelf());
    ui->RevivePanel->SetActive(false);
    manager->Respawn();
    Frame();
    ASSERT_NE(Player(), nullptr);
    EXPECT_EQ(Hunters(), 1);
    EXPECT_EQ(Player()->fpsPlayer->transform().Position(), start);
    EXPECT_FALSE(ui->gameFailed->ActiveSelf());
    EXPECT_FALSE(manager->neighbourEnemyDummy->ActiveSelf());
    EXPECT_EQ(manager->Neighbour()->transform().Position().x, -40.0f);
    EXPECT_TRUE(manager->Neighbour()->ActiveSelf());
  }
  EXPECT_TRUE(first_neighbour);  // kept in the scene, hidden by the failure view
  EXPECT_EQ(manager->Revives(), 3);
}

TEST_F(OpenWorldTest, ReviveGivesTheNewPlayerTheNewestGun) {
  Build();
  manager->StartGame();
  level->GunChange(10);  // earns slot 3
  manager->GameFailed("oops..Stay Away from neighbour", false, 0);
  manager->Respawn();
  Advance(0.5);
  auto* weapons = Player()->fpsWeapons->GetComponent<kits::PlayerWeapons>();
  EXPECT_EQ(weapons->CurrentSlot(), 3);
}

TEST_F(OpenWorldTest, FailuresWithoutReviveAndASecondReviveRequest) {
  Build();
  manager->StartGame();
  // Type 1 makes no revive offer; type 0, used further down, does so when a rewarded video is
  // ready.
  manager->GameFailed("You killed the Neighbour", true, 1);
  Advance(1.0);
  EXPECT_FALSE(ui->RevivePanel->ActiveSelf());
  EXPECT_TRUE(manager->Neighbour()->ActiveSelf());  // isActive: the neighbour stays in view
  EXPECT_TRUE(Player()->gameObject().ActiveSelf());
  // The first call puts the run back in play, so the second finds nothing to revive: it logs and
  // spawns no one.
  manager->Respawn();
  manager->Respawn();  // two rewards for one failure
  Frame();
  EXPECT_EQ(Hunters(), 1);
  EXPECT_EQ(manager->Revives(), 1);
  EXPECT_TRUE(Logged("revive requested while the run has not failed"));
  ads->rewardedReady = false;
  manager->GameFailed("oops..Stay Away from neighbour", false, 0);
  EXPECT_FALSE(ui->RevivePanel->ActiveSelf());  // no video ready: no offer
}

}  // namespace
