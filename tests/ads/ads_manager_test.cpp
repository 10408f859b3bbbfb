/*
 * Runs the game's advert handling on a test device against an advert service whose fills the tests
 * set, and checks screens, log lines, settings, payments and request counts. A test prepares the
 * device, calls Start and, where it needs the networks' answers, waits in Settle before expecting
 * an advert. Advance then moves the game's time past the waits under test. The Fills arguments
 * stand for networks A, B and C in that order.
 */
#include <string>

#include "studio_fixture.h"

namespace ads_test {
namespace {

const std::string kMenu = scenes::menu::kSceneName;

TEST(FirstScene, FirstRunWaitsOnTheConsentPopupThenLoadsTheMenuOneSecondAfterTheAnswer) {
  Device d;
  d.Start();
  // Ten seconds is well beyond the three after which a later run moves on, so the scene is held by
  // the unanswered popup and not by a timer.
  d.Advance(10);
  EXPECT_EQ(d.app->Scenes().ActiveScene(), scenes::first::kSceneName);
  ASSERT_TRUE(d.Shown("adsConcentPopup"));
  ASSERT_TRUE(d.Click("AcceptConsent"));
  EXPECT_FALSE(d.Shown("adsConcentPopup"));
  // The default of -1 tells a missing key from a stored refusal.
  EXPECT_EQ(d.app->Settings().GetInt(data::keys::isConsentYes, -1), 1);
  // The checks at 0.9 and 1.2 seconds after the answer bracket the one-second delay.
  d.Advance(0.9);
  EXPECT_EQ(d.app->Scenes().ActiveScene(), scenes::first::kSceneName);
  d.Advance(0.3);
  EXPECT_EQ(d.app->Scenes().ActiveScene(), kMenu);
  // The manager outlives its scene.
  EXPECT_NE(&d.ads(), nullptr);
}

TEST(FirstScene, ALaterRunWithConsentRefusedLoadsTheMenuAfterThreeSecondsAndTellsBAndC) {
  // The second argument is the stored consent answer, here a refusal; the first-run test leaves it
  // out and so gets the popup.
  Device d(Fills(1, 1, 1), 0);
  d.Start();
  EXPECT_FALSE(d.Shown("adsConcentPopup"));
  d.Advance(2.9);
  EXPECT_EQ(d.app->Scenes().ActiveScene(), scenes::first::kSceneName);
  d.Advance(0.2);
  EXPECT_EQ(d.app->Scenes().ActiveScene(), kMenu);
  ASSERT_TRUE(d.Settle());
  int b = 0, c = 0;
  for (const auto& r : d.service->Requests()) {
    if (r.network == "A") continue;  // network A takes no consent input
    EXPECT_EQ(r.consent, "false") << r.network << " " << r.format;
    b += r.network == "B";
    c += r.network == "C";
  }
  // The lower bounds also keep the loop from passing without having looked at a single request of
  // B or C.
  EXPECT_GE(b, 2);  // the default placement and "rewardedVideo"
  EXPECT_GE(c, 1);
}

TEST(AdsManager, NetworkBIsShownFirstAndNetworkAsInterstitialStaysLoaded) {
  Device d(Fills(1, 1, 1), 1);
  d.Start();
  ASSERT_TRUE(d.Settle());
  ASSERT_TRUE(d.ads().interstitial && d.ads().interstitial->IsLoaded());
  d.ads().ShowAdds();
  ASSERT_TRUE(d.Shown("AdvertScreen"));
  // Each network's advert has its own title, so the title shows which network was chosen.
  EXPECT_EQ(d.ScreenTitle(), "Kettle Quest");  // network B's interstitial
  // From now on B and C have none, so A's interstitial is next.
  d.service->SetFill("B", "interstitial", 0);
  d.service->SetFill("C", "interstitial", 0);
  EXPECT_TRUE(d.ads().interstitial->IsLoaded());
  EXPECT_FALSE(d.Shown("CloseAdvert"));  // opens after the creative's 3 seconds
  d.Advance(3.1);
  ASSERT_TRUE(d.Click("CloseAdvert"));
  d.Frame();
  EXPECT_FALSE(d.Shown("AdvertScreen"));
  // A new one of A's is asked for at once after A's is shown.
  const int asked = d.RequestsOf("A", "interstitial");
  ASSERT_TRUE(d.Settle());
  d.ads().ShowAdds();
  EXPECT_EQ(d.ScreenTitle(), "Lamp Lords");
  ASSERT_TRUE(d.Settle());
  // Exactly one more: showing B's advert caused no new request to A, while showing A's own did.
  EXPECT_EQ(d.RequestsOf("A", "interstitial"), asked + 1);
  EXPECT_EQ(d.ads().advertsShown(), 2);
}

TEST(AdsManager, TwoRewardRequestsBeforeTheVideoEndsPayTheSecondAndTheSecondFindsNone) {
  Device d(Fills(1, 0, 0), 1);
  d.Start();
  d.Advance(3.5);  // on the main menu
  ASSERT_TRUE(d.Settle());
  // Both reads of the hints use the same default, so the later comparison holds even if the key
  // was never written.
  const int hints = d.app->Settings().GetInt(data::keys::TotalHints, 3);
  ASSERT_TRUE(d.ads().ShowRewardedAd("Hints", 2));
  EXPECT_EQ(d.TextOf("AdvertCountdown"), "Reward in 5");
  d.Advance(2);
  // Taken before the second request, so the load which that request causes shows up as one more at
  // the end.
  const int loads = d.RequestsOf("A", "rewarded");
  // A's one video is playing, B has none: "OOPS", false, and a new load of A's video.
  EXPECT_FALSE(d.ads().ShowRewardedAd("cash", 500));
  EXPECT_EQ(d.TextOf("Heading"), "OOPS");
  EXPECT_EQ(d.TextOf("Description"), "ads not available!                Try again later ");
  EXPECT_TRUE(d.Logged("rewarded Ad not available"));
  // With the 2 seconds already watched this makes 5.1, just past the end of the five-second video.
  d.Advance(3.1);
  // The refused request still replaced the pending reward: the video begun for two hints pays the
  // 500 cash, and the hints stay as they were.
  EXPECT_EQ(d.Cash(), 500);
  EXPECT_EQ(d.app->Settings().GetInt(data::keys::TotalHints, 3), hints);
  EXPECT_TRUE(d.Logged("HandleRewardBasedVideoRewarded event received for 1 coins"));
  ASSERT_TRUE(d.Click("CloseAdvert"));
  ASSERT_TRUE(d.Settle());
  EXPECT_EQ(d.RequestsOf("A", "rewarded"), loads + 1);
  EXPECT_TRUE(d.ads().IsRewardedAd());
}

TEST(AdsManager, NetworkBRewardedVideoPaysOnlyWhenWatchedToItsEnd) {
  struct Case {
    double watch;
    int cash;
    const char* line;
  } cases[] = {
      {2.0, 0, "The ad was skipped before reaching the end."},
      {5.1, 500, "The ad was successfully shown."},
  };
  for (const Case& c : cases) {
    // A new device for each case, so neither cash nor log lines carry over from the skipped video
    // to the watched one.
    Device d(Fills(0, 1, 0), 1);
    d.Start();
    d.Advance(3.5);  // on the main menu
    ASSERT_TRUE(d.Settle());
    // The menu's "Free cash" button asks through the same manager.
    ASSERT_TRUE(d.Click("Reward_cash"));
    ASSERT_TRUE(d.Shown("AdvertScreen"));
    d.Advance(c.watch);
    ASSERT_TRUE(d.Click("CloseAdvert"));
    EXPECT_EQ(d.Cash(), c.cash) << c.watch;
    EXPECT_TRUE(d.Logged(c.line)) << c.watch;
    EXPECT_EQ(d.ads().rewardsPaid(), c.cash ? 1 : 0);
  }
}

TEST(AdsManager, NothingReadyMeansNoAdvertAndTheLogLines) {
  Device d(Fills(0, 0, 0), 1);
  d.Start();
  ASSERT_TRUE(d.Settle());
  EXPECT_FALSE(d.ads().IsRewardedAd());
  EXPECT_TRUE(d.Logged("No RewardedVideo Available"));
  d.ads().ShowAdds();
  EXPECT_FALSE(d.Shown("AdvertScreen"));
  EXPECT_TRUE(d.Logged("Interstitial is not ready yet."));
  EXPECT_TRUE(d.Logged("HandleInterstitialFailedToLoad event received with message: no fill"));
  EXPECT_FALSE(d.ads().ShowRewardedAd("cash", 500));
  EXPECT_EQ(d.Cash(), 0);
}

TEST(AdsManager, IsFirstTimeSwitchesInterstitialsOffButNotRewardedVideos) {
  Device d(Fills(1, 1, 1), 1);
  // Set before Start, so the flag is already there when the first scene runs.
  d.app->Settings().SetInt(data::keys::IsFirstTime, 1);
  d.Start();
  ASSERT_TRUE(d.Settle());
  d.ads().ShowAdds();
  EXPECT_FALSE(d.Shown("AdvertScreen"));
  EXPECT_TRUE(d.ads().ShowRewardedAd("cash", 500));
  EXPECT_TRUE(d.Shown("AdvertScreen"));
}

TEST(AdsManager, TheBannerStaysAtTheBottomAcrossSceneChanges) {
  Device d(Fills(1, 1, 1), 1);
  d.Start();
  ASSERT_TRUE(d.Settle());
  ASSERT_TRUE(d.Shown("AdvertBanner"));
  // Passes the three-second wait of the first scene, so the banner is checked once on each side of
  // the scene change.
  d.Advance(3.5);
  EXPECT_EQ(d.app->Scenes().ActiveScene(), kMenu);
  EXPECT_TRUE(d.Shown("AdvertBanner"));
  EXPECT_TRUE(d.Logged("HandleAdLoaded event received"));
  d.ads().HideBanner();
  d.Frame();
  EXPECT_FALSE(d.Shown("AdvertBanner"));
}

TEST(AdsManager, ASlowServiceNeverHoldsAFrame) {
  Device d(Fills(1, 1, 1), 1);
  // Held before Start so that even the first requests get no answer.
  d.service->Hold();
  d.Start();
  for (int i = 0; i < 30; ++i) d.Frame();  // each returns while the answers wait
  EXPECT_FALSE(d.ads().IsRewardedAd());
  // With the answers still held this has to return without an advert rather than wait for one.
  d.ads().ShowAdds();
  EXPECT_FALSE(d.Shown("AdvertScreen"));
  d.service->Release();
  // The late answers are still used: a rewarded video becomes available without another Start.
  ASSERT_TRUE(d.Settle());
  EXPECT_TRUE(d.ads().IsRewardedAd());
}

TEST(AdsManager, AServiceThatIsDownMeansNoAdvertAndALogLine) {
  Device d(Fills(1, 1, 1), 1);
  // Read while the service still exists; the fetcher is then pointed at this port, where
  // connections now fail.
  const uint16_t port = d.service->port();
  d.service.reset();  // nothing listens there any more
  http::Fetcher::Of(*d.app).SetAddress("127.0.0.1", port);
  d.Start();
  // Settling has to succeed here too, so failed requests must count as finished and not stay
  // pending.
  ASSERT_TRUE(d.Settle());
  d.ads().ShowAdds();
  EXPECT_FALSE(d.Shown("AdvertScreen"));
  EXPECT_TRUE(d.Logged("HandleInterstitialFailedToLoad event received with message: studio service"));
  d.Advance(4);
  EXPECT_EQ(d.app->Scenes().ActiveScene(), kMenu);  // the game plays on
}

}  // namespace
}  // namespace ads_test
