/*
 * Checks where Constants::RewardedAd sends a finished reward, chosen by its kind string. Cash and
 * hints go to the settings, and a menu, if present, is told through its popup; Revive and
 * NextWeapon go to whichever receiver is currently provided. The fakes register themselves in
 * Awake and record the calls, so creating, destroying or withdrawing one decides what the next
 * reward can reach.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "common/seams.h"
#include "data/constants.h"
#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "platform/engine/game_object.h"

namespace {

using data::Constants;

// Each fake fills its seams when created, as the real providers do.
struct FakeMenu : engine::Component, common::MessagePopup, common::CashDisplay {
  void Awake() override {
    common::Provide<common::MessagePopup>(*this);
    common::Provide<common::CashDisplay>(*this);
  }
  void RefreshCashText() override { ++refreshes; }
  void showMessagePopUp(const std::string& heading, const std::string& message) override {
    // Heading and message are joined with a bar so that one string comparison checks both.
    popups.push_back(heading + "|" + message);
  }
  int refreshes = 0;
  std::vector<std::string> popups;
};

struct FakeScene : engine::Component, common::RespawnReceiver {
  void Awake() override { common::Provide<common::RespawnReceiver>(*this); }
  void Respawn() override { ++respawns; }
  int respawns = 0;
};

struct FakeGuns : engine::Component, common::GunChangeReceiver {
  void Awake() override { common::Provide<common::GunChangeReceiver>(*this); }
  void GunChange(float amount) override { amounts.push_back(amount); }
  std::vector<float> amounts;
};

using RewardDispatchTest = testing_support::AppFixture;

TEST_F(RewardDispatchTest, CashWithMenuRefreshesAndShowsPopup) {
  auto& menu = Create("menu")->AddComponent<FakeMenu>();
  Constants::RewardedAd("cash", 500);
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 500);
  EXPECT_EQ(menu.refreshes, 1);
  EXPECT_EQ(menu.popups, std::vector<std::string>{"congratulation|you get 500 reward cash "});
}

TEST_F(RewardDispatchTest, CashInsideALevelIsStoredWithoutPopup) {
  auto menu_obj = Create("menu");
  menu_obj->AddComponent<FakeMenu>();
  // The frame after Destroy lets the removal finish, so the reward finds no menu and must still
  // store the cash.
  engine::Destroy(menu_obj);  // the menu scene is gone
  Frame();
  Constants::RewardedAd("cash", 500);
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 500);
}

TEST_F(RewardDispatchTest, HintsAddTwoToThreeWhenNeverSet) {
  auto& menu = Create("menu")->AddComponent<FakeMenu>();
  // The amount is ignored for hints: 500 and 0 both add two. A missing count is taken as three,
  // which gives 3 + 2 = 5 and then 7.
  Constants::RewardedAd("Hints", 500);
  EXPECT_EQ(app().Settings().GetInt(data::keys::TotalHints), 5);
  Constants::RewardedAd("Hints", 0);
  EXPECT_EQ(app().Settings().GetInt(data::keys::TotalHints), 7);
  EXPECT_EQ(menu.popups.back(), "congratulation|you get 2 Hints");
}

TEST_F(RewardDispatchTest, ReviveAndNextWeaponReachOnlyLiveReceivers) {
  Constants::RewardedAd("Revive", 0);  // nothing there: nothing happens
  Constants::RewardedAd("NextWeapon", 20000);
  // The receivers are created after the first two rewards, so counts of one also show that those
  // rewards were not kept for later delivery.
  auto& scene = Create("manager")->AddComponent<FakeScene>();
  auto& guns = Create("guns")->AddComponent<FakeGuns>();
  Constants::RewardedAd("Revive", 0);
  Constants::RewardedAd("NextWeapon", 20000);
  Constants::RewardedAd("Bogus", 100);
  EXPECT_EQ(scene.respawns, 1);
  EXPECT_EQ(guns.amounts, std::vector<float>{20000.0f});
  // Neither the 20000 of NextWeapon nor the 100 of the unknown kind may end up as cash.
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 0);
}

TEST_F(RewardDispatchTest, TheNewestSceneManagerIsRevivedUntilItIsWithdrawn) {
  auto older_obj = Create("older");
  auto& older = older_obj->AddComponent<FakeScene>();
  // Providing the same seam again replaces the older receiver, so the revive below reaches this
  // one alone.
  auto& newer = Create("newer")->AddComponent<FakeScene>();
  Constants::RewardedAd("Revive", 0);
  EXPECT_EQ(older.respawns, 0);
  EXPECT_EQ(newer.respawns, 1);
  engine::Destroy(older_obj);  // the older one dying leaves the newer in place
  Frame();
  Constants::RewardedAd("Revive", 0);
  EXPECT_EQ(newer.respawns, 2);
  // The newer object is still alive here; withdrawing the seam is enough to cut it off, and its
  // count stays at 2.
  common::Withdraw<common::RespawnReceiver>(app());
  Constants::RewardedAd("Revive", 0);
  EXPECT_EQ(newer.respawns, 2);
}

}  // namespace
