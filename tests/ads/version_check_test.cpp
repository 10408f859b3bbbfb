/*
 * Checks how a published version is parsed, compared with the installed one and turned into the
 * menu's update prompt. The first test calls the parser and the comparison directly. The others
 * build a Device, load the menu scene and let Settle deliver the configuration before they look at
 * the prompt and the log. What is published and what is installed must be set before the scene
 * loads.
 */
#include <optional>
#include <vector>

#include "ads/config_setting.h"
#include "platform/engine/application.h"
#include "studio_fixture.h"

namespace ads_test {
namespace {

// Parts compare as numbers, so 1.10 is above 1.9 because 10 > 9, though as text it would sort
// below. 1.2.0 is above 1.2 because a missing part ranks under a zero.
TEST(VersionNumber, TwoToFourWholeNumbersCompareAsNumbersAndAMissingPartIsLower) {
  struct Case {
    const char* remote;
    const char* installed;
    int sign;
  } cases[] = {
      {"1.3", "1.2", 1}, {"1.2", "1.2", 0},     {"1.2.0", "1.2", 1},
      {"1.10", "1.9", 1}, {"1.2", "1.2.0", -1}, {"2.0.0.1", "2.0.0.0", 1},
  };
  for (const Case& c : cases) {
    const auto r = ads::ParseVersion(c.remote), i = ads::ParseVersion(c.installed);
    ASSERT_TRUE(r && i) << c.remote;
    const int cmp = ads::CompareVersions(*r, *i);
    // Reduces whatever size of result the comparison gives to -1, 0 or 1: for 5 it is 1 - 0, for
    // -5 it is 0 - 1.
    EXPECT_EQ((cmp > 0) - (cmp < 0), c.sign) << c.remote << " vs " << c.installed;
  }
  // Fails on one part, five parts, empty parts, signs, letters, a leading space, and a number too
  // large for 32 bits.
  for (const char* bad : {"", "1", "1.", ".1", "1..2", "1.2.3.4.5", "-1.2", "+1.2", "1.2a", " 1.2",
                          "1.x", "99999999999.1"})
    EXPECT_FALSE(ads::ParseVersion(bad)) << bad;
}

TEST(ConfigSetting, TheMenuShowsTheUpdatePromptOnlyForANewerRemoteVersion) {
  struct Case {
    const char* remote;  // null: the key is not published
    const char* installed;
    bool shown;
  } cases[] = {
      {"1.3", "1.2", true}, {"1.2", "1.2", false}, {"1.2.0", "1.2", true},
      {"1.10", "1.9", true}, {"1.1", "1.2", false}, {nullptr, "1.2", false},
  };
  for (const Case& c : cases) {
    studio::StudioConfig config = Fills(1, 1, 1);
    // The default configuration may carry this key, so it is erased first; otherwise the null case
    // would not mean unpublished.
    config.environments["production"].erase("version");
    if (c.remote) config.environments["production"]["version"] = c.remote;
    Device d(config, 1);
    d.app->GetApplication().version = c.installed;
    engine::App::Scope scope(*d.app);
    d.app->Scenes().LoadSceneNow(scenes::menu::kSceneName);
    ASSERT_TRUE(d.Settle());
    EXPECT_EQ(d.Shown("UpdatePopUp") != nullptr, c.shown) << (c.remote ? c.remote : "none");
    EXPECT_TRUE(d.Logged(c.shown ? "Upgrade Game " : "EveryThing Is Cool No need To upgrade Game"));
    if (c.shown) {
      ASSERT_TRUE(d.Click("UpdateButton"));
      EXPECT_EQ(d.app->GetApplication().openedUrls.back(),
                std::string("https://store.example/app/") + d.app->GetApplication().identifier);
    }
  }
}

TEST(ConfigSetting, AValueThatIsNoVersionLeavesThePromptAsItWas) {
  for (const char* bad : {"1.x", "latest", "1", "1.2.3.4.5", "../../etc/passwd", "1.2\nUpgrade Game "}) {
    // Both starting states are tried, since a prompt forced hidden would pass if it had begun
    // hidden.
    for (bool before : {false, true}) {
      studio::StudioConfig config = Fills(1, 1, 1);
      config.environments["production"]["version"] = bad;
      Device d(config, 1);
      engine::App::Scope scope(*d.app);
      d.app->Scenes().LoadSceneNow(scenes::menu::kSceneName);
      engine::GameObject* prompt = nullptr;
      // Searches the object list itself, because Shown passes over inactive objects and the prompt
      // may be hidden here.
      for (const auto& o : d.app->Objects().All())
        if (o->name() == "UpdatePopUp") prompt = o.get();
      ASSERT_TRUE(prompt);
      // Set after the load and before Settle delivers the answer, so a later change could come
      // only from handling the bad value.
      prompt->SetActive(before);
      ASSERT_TRUE(d.Settle());
      EXPECT_EQ(prompt->ActiveSelf(), before) << bad;
      EXPECT_TRUE(d.Logged("is not a version number")) << bad;
      // The last bad value holds a line break followed by the upgrade message; written out raw it
      // would pass for a genuine log line.
      for (const engine::LogLine& line : d.app->GetLog().Lines()) {  // no line of the service's making
        EXPECT_EQ(line.text.find('\n'), std::string::npos) << line.text;
        EXPECT_NE(line.text, "Upgrade Game ") << bad;
      }
    }
  }
}

TEST(ConfigSetting, NoServiceMeansTheDefaultAndNoPrompt) {
  Device d(Fills(1, 1, 1), 1);
  // The service goes before the scene loads, and the fetcher is pointed at another port, so the
  // request fails and the default decides.
  d.service.reset();
  http::Fetcher::Of(*d.app).SetAddress("127.0.0.1", 1);
  engine::App::Scope scope(*d.app);
  d.app->Scenes().LoadSceneNow(scenes::menu::kSceneName);
  ASSERT_TRUE(d.Settle());
  EXPECT_FALSE(d.Shown("UpdatePopUp"));
  EXPECT_TRUE(d.Logged("remote configuration: "));
  EXPECT_TRUE(d.Logged("EveryThing Is Cool No need To upgrade Game"));
}

}  // namespace
}  // namespace ads_test
