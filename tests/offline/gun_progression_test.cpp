/*
 * Drives an OpenworldLevel through a scene built in code and checks how damage turns into guns.
 * Points given to GunChange fill a slider; a full step switches the player's weapon slot, pays
 * cash and opens the next step. The step buttons and the rewarded ad act on the same step list. A
 * test calls Make first, since that builds the scene and fills the references that Slot and Sounds
 * read, and then compares slot, stored cash, button visibility and log lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_adverts.h"
#include "data/constants.h"
#include "data/prefs_manager.h"
#include "offline/game_manager.h"
#include "offline/openworld_level.h"
#include "platform/engine/audio.h"
#include "platform/engine/ui/text.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "support/app_fixture.h"

namespace {

using engine::GameObject;
using engine::Ref;
using offline::GameManager;
using offline::GunsGame;
using offline::OpenworldLevel;

// The three references stay empty until Make runs, so Slot() and Sounds() must not be called
// before it. A second Make in one test adds another scene to the same App and points the
// references at the newer one.
class GunProgressionTest : public testing_support::AppFixture {
 protected:
  // The local player with `slots` weapon slots, and the progression over `steps`.
  OpenworldLevel& Make(std::vector<GunsGame> steps, int slots = 5) {
    auto player = Create("Player");
    auto holder = Create("Weapons");
    holder->transform().SetParent(&player->transform());
    weapons = &holder->AddComponent<kits::PlayerWeapons>();
    // Gun i lands at index i of weaponOrder, so the first number of a step is an index into this
    // list. With 3 slots the indices are 0 to 2.
    for (int i = 0; i < slots; ++i) {
      auto gun = Create("Gun" + std::to_string(i));
      gun->transform().SetParent(&holder->transform());
      gun->AddComponent<engine::AudioSource>();
      gun->AddComponent<kits::WeaponBehavior>();
      weapons->weaponOrder.push_back(gun);
    }
    // Set before the level object is activated below, so the level can find the player's weapons
    // from its first moment.
    GameManager::myNetworkPlayer() = weapons.Get();
    auto button = [&](const char* name, bool shown) {
      auto o = Create(name);
      o->SetActive(shown);
      return o;
    };
    auto holder_obj = Create("OpenworldLevel");
    // Held inactive while its fields are filled; otherwise the level would wake with an empty step
    // list and no buttons.
    holder_obj->SetActive(false);
    source = &holder_obj->AddComponent<engine::AudioSource>();
    auto& level = holder_obj->AddComponent<OpenworldLevel>();
    level.gungame = std::move(steps);
    level.gunslider = &Create("slider")->AddComponent<engine::Slider>();
    level.weaponSwitchText = button("weaponSwitchText", false);
    message = &level.weaponSwitchText->AddComponent<engine::Text>();
    level.nextBtn = button("next", false);
    level.previousBtn = button("previous", false);
    // The one button that starts shown, so a test that finds it hidden knows the level hid it.
    level.watchAdBtn = button("watchAd", true);
    level.AdsErrorPanel = button("AdsErrorPanel", false);
    level.audioClip = engine::AudioClip{"unlock", 1.0f};
    holder_obj->SetActive(true);
    Frame();
    return level;
  }
  // The fields are weapon slot, points needed, cash paid and locked. Step 0 is open from the start
  // and uses slot 9, so Make needs at least 10 slots with this list. Earning steps 1 and 2 takes
  // 25 and then 50 points and pays 100 + 200 = 300.
  static std::vector<GunsGame> FourSteps() {
    return {{9, 0, 0, false}, {1, 25, 100, true}, {2, 50, 200, true}, {3, 30000, 300, true}};
  }
  int Slot() const { return weapons->CurrentSlot(); }
  // Takes a pointer to member, so a test names the button's field itself. ActiveSelf reads the
  // object's own flag and ignores its parents.
  bool Shown(const OpenworldLevel& l, Ref<GameObject> OpenworldLevel::*button) {
    return (l.*button)->ActiveSelf();
  }
  size_t Sounds() const { return source->History().size(); }

  Ref<kits::PlayerWeapons> weapons;
  Ref<engine::AudioSource> source;
  Ref<engine::Text> message;
};

TEST_F(GunProgressionTest, EarningAGunSwitchesPaysAndStartsTheNextStepFull) {
  auto& level = Make(FourSteps(), 10);
  EXPECT_EQ(level.gunslider->maxValue, 25.0f);
  // 10 of 25 points fill the bar but earn nothing yet.
  level.GunChange(10);
  EXPECT_EQ(level.gunslider->value(), 10.0f);
  EXPECT_EQ(level.gunLevel(), 1);
  level.GunChange(20);  // 5 over the need: not carried over
  EXPECT_EQ(Slot(), 1);
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 100);
  // The comparison is exact, and the two spaces before "rewarded" are part of the text.
  EXPECT_EQ(message->text, "weapon switched $100  rewarded");
  EXPECT_EQ(level.gunslider->maxValue, 50.0f);
  EXPECT_EQ(level.gunslider->value(), 0.0f);
  // gunLevel is the step being earned and CurrentGun the step in hand, so they differ by one right
  // after an unlock.
  EXPECT_EQ(level.gunLevel(), 2);
  EXPECT_EQ(level.CurrentGun(), 1);
  EXPECT_FALSE(level.gungame[1].isLocked);
  EXPECT_EQ(Sounds(), 1u);
  EXPECT_TRUE(Shown(level, &OpenworldLevel::weaponSwitchText));
  EXPECT_TRUE(Shown(level, &OpenworldLevel::previousBtn));
  EXPECT_TRUE(Shown(level, &OpenworldLevel::watchAdBtn));
  EXPECT_FALSE(Shown(level, &OpenworldLevel::nextBtn));
  // One point short of 50 must not switch; the single point after it does, and cash goes from 100
  // to 300.
  level.GunChange(49);
  EXPECT_EQ(Slot(), 1);
  level.GunChange(1);
  EXPECT_EQ(Slot(), 2);
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 300);
}

TEST_F(GunProgressionTest, TheLastGunIsQuietAndLaterDamageChangesNothing) {
  // With two steps the first unlock is also the last. gunLevel then becomes 2, one past the end of
  // the list, and further damage must not use it as an index.
  auto& level = Make({{0, 0, 0, false}, {4, 10, 70, true}});
  level.GunChange(10);
  EXPECT_EQ(Slot(), 4);
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 70);
  EXPECT_EQ(Sounds(), 0u);
  EXPECT_FALSE(Shown(level, &OpenworldLevel::weaponSwitchText));
  EXPECT_FALSE(Shown(level, &OpenworldLevel::watchAdBtn));
  level.GunChange(1000);
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 70);
  EXPECT_EQ(level.gunLevel(), 2);
}

TEST_F(GunProgressionTest, NextWeaponRewardEarnsOnlyWhatTwentyThousandCovers) {
  auto& level = Make(FourSteps(), 10);
  // The reward arrives through Constants under the name "NextWeapon", not by a call on the level.
  // One reward is 20000 points, yet it earns a single step, because what is left over the need of
  // 25 is dropped.
  data::Constants::RewardedAd("NextWeapon", OpenworldLevel::kRewardedDamage);
  EXPECT_EQ(Slot(), 1);
  data::Constants::RewardedAd("NextWeapon", OpenworldLevel::kRewardedDamage);
  EXPECT_EQ(Slot(), 2);
  data::Constants::RewardedAd("NextWeapon", OpenworldLevel::kRewardedDamage);
  EXPECT_EQ(Slot(), 2);  // 30000 needed: 10000 left
  // Points are taken off the step's own gunsPoint, so a partly earned step holds what is still
  // needed: 30000 - 20000 = 10000.
  EXPECT_EQ(level.gungame[3].gunsPoint, 10000.0f);
}

TEST_F(GunProgressionTest, WatchAdAsksTheAdManagerOrShowsTheErrorPanel) {
  auto& level = Make(FourSteps(), 10);
  level.ShowRewaredAd("NextWeapon");  // no ad manager
  EXPECT_TRUE(Shown(level, &OpenworldLevel::AdsErrorPanel));
  level.AdsErrorPanel->SetActive(false);
  auto& ads = Create("ads")->AddComponent<test_support::TestAdverts>();
  // An ad manager without a ready video must end like no manager at all: the panel shows and no
  // request is made.
  ads.rewardedReady = false;
  level.ShowRewaredAd("NextWeapon");
  EXPECT_TRUE(Shown(level, &OpenworldLevel::AdsErrorPanel));
  EXPECT_TRUE(ads.rewardedRequests().empty());
  level.AdsErrorPanel->SetActive(false);
  ads.rewardedReady = true;
  level.ShowRewaredAd("NextWeapon");
  EXPECT_FALSE(Shown(level, &OpenworldLevel::AdsErrorPanel));
  ASSERT_EQ(ads.rewardedRequests().size(), 1u);
  EXPECT_EQ(ads.rewardedRequests()[0], (std::pair<std::string, int>{"NextWeapon", 20000}));
}

TEST_F(GunProgressionTest, StepButtonsWalkTheEarnedGuns) {
  auto& level = Make(FourSteps(), 10);
  level.GunChange(25);
  level.GunChange(50);
  // From step 2 the first press goes back to step 1 in slot 1, the next to step 0 in slot 9, where
  // no earlier step remains and the previous button hides.
  level.PreviousGun();
  EXPECT_EQ(Slot(), 1);
  EXPECT_TRUE(Shown(level, &OpenworldLevel::nextBtn));
  EXPECT_FALSE(Shown(level, &OpenworldLevel::watchAdBtn));
  level.PreviousGun();
  EXPECT_EQ(Slot(), 9);
  EXPECT_FALSE(Shown(level, &OpenworldLevel::previousBtn));
  EXPECT_TRUE(Logged("Previos Gun"));
  level.NextGun();
  EXPECT_EQ(Slot(), 1);
  EXPECT_TRUE(Shown(level, &OpenworldLevel::nextBtn));
  EXPECT_TRUE(Shown(level, &OpenworldLevel::previousBtn));
  level.NextGun();  // the newest gun: the next step is locked
  EXPECT_EQ(Slot(), 2);
  EXPECT_FALSE(Shown(level, &OpenworldLevel::nextBtn));
  EXPECT_TRUE(Shown(level, &OpenworldLevel::watchAdBtn));
  level.NextGun();  // no button shows it; a stray press is dropped
  EXPECT_EQ(Slot(), 2);
  EXPECT_EQ(level.CurrentGun(), 2);
}

TEST_F(GunProgressionTest, SetGunGivesTheNewestGunAfterAPause) {
  auto& level = Make(FourSteps(), 10);
  level.GunChange(25);
  level.PreviousGun();
  ASSERT_EQ(Slot(), 9);
  level.SetGun();
  // The switch comes half a second after SetGun: at 0.25 s slot 9 is still held, at 0.5 s the
  // newest earned gun is in hand.
  Advance(0.25, 0.25);
  EXPECT_EQ(Slot(), 9);
  Advance(0.25, 0.25);
  EXPECT_EQ(Slot(), 1);
  EXPECT_EQ(level.CurrentGun(), 0);  // the buttons' state stays
}

TEST_F(GunProgressionTest, BrokenStepListsAreLoggedAndPlayOn) {
  struct Case {
    std::vector<GunsGame> steps;
    const char* log;
  };
  const Case cases[] = {
      {{}, "at least 2 needed"},
      {{{0, 0, 0, false}}, "at least 2 needed"},
      {{{0, 0, 0, false}, {42, 5, 10, true}, {1, 5, 10, true}}, "42"},  // no such slot
  };
  for (const Case& c : cases) {
    // The first two cases expect the same text, so without clearing, the second could pass on the
    // line left by the first.
    app().GetLog().Clear();
    auto& level = Make(c.steps, 3);
    // Calls the level's entry points in turn on a list it cannot use; getting through them without
    // a crash is part of the check.
    level.GunChange(100);
    level.GunChange(100);
    level.NextGun();
    level.PreviousGun();
    level.SetGun();
    // Long enough for SetGun's delayed switch to run on the broken list too.
    Advance(0.5, 0.25);
    EXPECT_TRUE(Logged(c.log)) << c.log;
  }
}

}  // namespace
