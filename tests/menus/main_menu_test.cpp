// The main menu in the real menu scene: first-run name entry, cash display and rewards, the
// advert, link and quit buttons, the settings switch.
#include <gtest/gtest.h>

#include "support/menu_scene_fixture.h"
#include "common/seams.h"
#include "data/constants.h"
#include "data/prefs_manager.h"
#include "platform/engine/application.h"

namespace {

using menu_test::Device;
using menu_test::DeviceOptions;

// A default Device already has a player name stored; this one has none, which is what the menu
// takes for a first run.
DeviceOptions FirstRun() {
  DeviceOptions o;
  o.storedName = false;
  return o;
}

TEST(MainMenu, FirstRunShowsTheNamePanelAndSilencesTheMusic) {
  Device d(FirstRun());
  menus::MenuManager& m = d.menu();
  EXPECT_TRUE(d.Shown(m.GetPlayerNamePanel));
  EXPECT_FALSE(d.Shown(m.home_1));
  EXPECT_FALSE(d.Shown(m.audioBG));
  EXPECT_FALSE(m.audioBG->GetComponent<engine::AudioSource>()->IsPlaying());
}

TEST(MainMenu, StoredNameOpensOnTheHomeScreenWithMusic) {
  Device d;
  menus::MenuManager& m = d.menu();
  EXPECT_FALSE(d.Shown(m.GetPlayerNamePanel));
  EXPECT_TRUE(d.Shown(m.home_1));
  ASSERT_TRUE(d.Shown(m.audioBG));
  EXPECT_TRUE(m.audioBG->GetComponent<engine::AudioSource>()->IsPlaying());
}

// One row of the name rules. The error text alone decides what the test expects of the panels, the
// music and the settings.
struct NameEntry {
  const char* typed;
  const char* error;  // empty: accepted
};

class FirstRunName : public testing::TestWithParam<NameEntry> {};

TEST_P(FirstRunName, SaveButtonAppliesTheNameRules) {
  const NameEntry& c = GetParam();
  Device d(FirstRun());
  menus::MenuManager& m = d.menu();
  d.Type(*m.playerName, c.typed);
  d.Tap("GetPlayerName/Save");
  const bool accepted = std::string(c.error).empty();
  // Also covers the accepted case, where the message must be empty.
  EXPECT_EQ(m.ErrorMessage->text, c.error);
  EXPECT_EQ(d.Shown(m.GetPlayerNamePanel), !accepted);
  EXPECT_EQ(d.Shown(m.home_1), accepted);
  EXPECT_EQ(d.Shown(m.audioBG), accepted);
  EXPECT_EQ(m.audioBG->GetComponent<engine::AudioSource>()->IsPlaying(), accepted);
  // A refused name leaves no key behind, so the next start would ask again.
  EXPECT_EQ(d.app().Settings().HasKey("playerName"), accepted);
  if (accepted) {
    // Stored as typed, blanks kept; the online name field and the nickname follow.
    EXPECT_EQ(d.app().Settings().GetString("playerName"), c.typed);
    EXPECT_EQ(m.playerNameText->text(), c.typed);
    EXPECT_EQ(d.client().Nickname(), c.typed);
  }
  // Only the length rule logs this line; a name left empty is refused without it.
  EXPECT_EQ(d.Logged("small name play wrong input sound"),
            std::string(c.error) == "Name Length is too short ..");
}

// Blanks at the ends do not count towards the length: "  ab  " has six characters but counts as
// two and is refused, while " abc " counts as three and passes.
INSTANTIATE_TEST_SUITE_P(Cases, FirstRunName,
                         testing::Values(NameEntry{"", "Please Enter your name"},
                                         NameEntry{"ab", "Name Length is too short .."},
                                         NameEntry{"  ab  ", "Name Length is too short .."},
                                         NameEntry{" abc ", ""}));

TEST(MainMenu, NamePanelNeverReturnsOnceANameIsStored) {
  Device d(FirstRun());
  d.Type(*d.menu().playerName, "Rex");
  d.Tap("GetPlayerName/Save");
  engine::App::Scope scope(d.app());
  // Reloading the scene with the same settings stands for a later visit to the menu. The menu is
  // fetched again afterwards because the old one belonged to the previous load.
  d.app().Scenes().LoadSceneNow(scenes::menu::kSceneName);
  EXPECT_FALSE(d.Shown(d.menu().GetPlayerNamePanel));
  EXPECT_TRUE(d.Shown(d.menu().home_1));
}

TEST(MainMenu, CashRewardWhileOpenUpdatesTheTextAndShowsThePopup) {
  Device d;
  menus::MenuManager& m = d.menu();
  EXPECT_EQ(m.cashText->text, "0");
  engine::App::Scope scope(d.app());
  // Pays the reward directly, as no video is played here. The call names no menu, yet the open one
  // must refresh its text and show the popup.
  data::Constants::RewardedAd("cash", 500);
  EXPECT_EQ(m.cashText->text, "500");
  EXPECT_TRUE(d.Shown(m.messagePanel));
  EXPECT_EQ(m.messageHeading->text, "congratulation");
  EXPECT_EQ(m.messageDesc->text, "you get 500 reward cash ");
  d.Tap("MessagePanel/Close");
  EXPECT_FALSE(d.Shown(m.messagePanel));
}

TEST(MainMenu, CashTextShowsTheStoredCashWhenTheSceneLoads) {
  Device d;
  engine::App::Scope scope(d.app());
  // Changes the stored cash behind the open menu's back; the new text is expected only after the
  // reload.
  data::PrefsManager::setTotalCash(12345);
  d.app().Scenes().LoadSceneNow(scenes::menu::kSceneName);
  EXPECT_EQ(d.menu().cashText->text, "12345");
}

TEST(MainMenu, RewardedButtonsAskTheAdvertManagerFor500) {
  Device d;
  ASSERT_NE(d.ads(), nullptr);
  engine::App::Scope scope(d.app());
  // With no video loaded the menu says so; the request is kept as the one a video would pay.
  for (const char* type : {"cash", "Hints"}) {
    // The button's name ends in the reward type, so each pass checks that its button passes on its
    // own type, upper and lower case included.
    d.Tap(std::string("Home/Reward_") + type);
    EXPECT_EQ(ads::AdsManager::rewardType(), type);
    EXPECT_EQ(ads::AdsManager::reward(), 500);
    EXPECT_EQ(d.menu().messageHeading->text, "OOPS");
    d.Tap("MessagePanel/Close");
  }
  // Every button plays the click sound once.
  EXPECT_EQ(d.menu().audioSource->History().size(), 4u);
}

TEST(MainMenu, AdvertButtonsDoNothingWithoutAnAdvertManager) {
  DeviceOptions o;
  o.adsManager = false;
  Device d(o);
  d.Tap("Home/Reward_cash");
  engine::App::Scope scope(d.app());
  // The second way to an advert, called directly. Like the button, it has to cope with finding no
  // manager.
  d.menu().showAds();
  EXPECT_FALSE(d.Logged("advert stand-in"));
}

TEST(MainMenu, LinkAndQuitButtons) {
  Device d;
  d.Tap("Home/MoreGames");
  d.Tap("Home/Privacy");
  // Held by reference, so quitRequested below shows the state after the later tap.
  const engine::Application& application = d.app().GetApplication();
  ASSERT_EQ(application.openedUrls.size(), 2u);
  // Catches both buttons being wired to the same link.
  EXPECT_NE(application.openedUrls[0], application.openedUrls[1]);
  EXPECT_FALSE(application.openedUrls[0].empty());
  EXPECT_FALSE(application.quitRequested);
  d.Tap("Home/Quit");
  EXPECT_TRUE(application.quitRequested);
}

TEST(MainMenu, SettingsSwapWithTheHomeScreen) {
  Device d;
  menus::MenuManager& m = d.menu();
  d.Tap("Home/Settings");
  EXPECT_TRUE(d.Shown(m.Settings));
  EXPECT_FALSE(d.Shown(m.home_1));
  d.Tap("Settings/Back");
  EXPECT_FALSE(d.Shown(m.Settings));
  EXPECT_TRUE(d.Shown(m.home_1));
}

}  // namespace

namespace {

TEST(AdvertSeam, ServesTheAdvertSeamUntilItIsDestroyed) {
  menu_test::Device d;
  engine::App::Scope scope(d.app());
  common::Adverts* adverts = common::Provided<common::Adverts>();
  ASSERT_EQ(adverts, d.ads());
  // This call goes through the interface and the next through the menu; both must reach the same
  // manager, so the count is 2.
  adverts->ShowAdds();  // what the match and the lobby call
  d.menu().showAds();
  EXPECT_EQ(d.ads()->interstitialRequests(), 2);
  engine::Destroy(&d.ads()->gameObject());
  // Destroy takes effect during the frame. The manager must then withdraw itself, or Provided
  // would hand out a dead pointer.
  d.Frame();
  EXPECT_EQ(common::Provided<common::Adverts>(), nullptr);
  d.menu().showAds();
  d.menu().ShowRewaredAd("cash");
  // Four requests were made in all, but the two after the destruction reach no manager and log
  // nothing.
  EXPECT_EQ(d.LogCount("Interstitial is not ready yet."), 2u);  // the two before
}

TEST(AdvertSeam, ANewerManagerReplacesTheOlderAndOutlivesIt) {
  menu_test::Device d;
  engine::App::Scope scope(d.app());
  // A Ref turns false once its object is destroyed, which the check further down relies on; a raw
  // pointer could not tell.
  engine::Ref<ads::AdsManager> older = d.ads();
  engine::Ref<engine::GameObject> holder = d.app().Objects().Create("AdsManager");
  // Adding the component is enough to take over the seam, with no frame in between.
  engine::Ref<ads::AdsManager> newer = &holder->AddComponent<ads::AdsManager>();
  d.menu().showAds();
  EXPECT_EQ(older->interstitialRequests(), 0);
  EXPECT_EQ(newer->interstitialRequests(), 1);
  // The older manager may withdraw only its own registration. If it cleared the seam regardless,
  // the next request would be lost and the count would stay at 1.
  engine::Destroy(&older->gameObject());
  d.Frame();
  ASSERT_FALSE(older);
  d.menu().showAds();
  EXPECT_EQ(newer->interstitialRequests(), 2);
}

}  // namespace
