// The menu content of the assets folder, and what happens with broken content files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <unistd.h>

#include "support/menu_scene_fixture.h"
#include "menus/guns_selection.h"
#include "scenes/menu/menu_content.h"

namespace {

namespace fs = std::filesystem;
using scenes::menu::LoadMenuContent;

// Both ends are included, so Numbers(2, 10) gives the nine strings "2" to "10". A from above to
// gives an empty list.
std::vector<std::string> Numbers(int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(std::to_string(i));
  return out;
}

TEST(MenuContent, AssetsAreCompleteAndConsistent) {
  const scenes::menu::LoadedContent loaded = LoadMenuContent(scenes::menu::AssetsDir());
  // The streamed message is built only when the check fails, so front() is never called on an
  // empty error list.
  EXPECT_TRUE(loaded.errors.empty()) << loaded.errors.front();
  const scenes::menu::MenuContent& c = loaded.content;
  ASSERT_GE(c.regions.size(), 3u);
  std::set<std::string> codes;
  for (const auto& r : c.regions) {
    // insert reports false in second when the code is already in the set, which is how a region
    // listed twice is caught.
    EXPECT_TRUE(codes.insert(r.code).second) << "duplicate region " << r.code;
    EXPECT_FALSE(r.name.empty());
    // This is an ASSERT because at() on the next check would throw for a code that has no server
    // entry.
    ASSERT_TRUE(c.servers.count(r.code)) << r.code << " has no server";
    EXPECT_EQ(c.servers.at(r.code), "embedded");
  }
  EXPECT_EQ(c.maxPlayers, Numbers(2, 10));
  EXPECT_EQ(c.rounds, Numbers(1, 10));
  EXPECT_EQ(c.roundMinutes, Numbers(1, 5));
  ASSERT_EQ(c.customRoomModes.size(), 3u);
  // A set drops equal strings, so a size of 4 proves that no two game modes share a scene name.
  const std::set<std::string> scenes = {c.gpLevels, c.gpOpenWorld, c.gpPropHunt, c.gpCaptureFlag};
  EXPECT_EQ(scenes.size(), 4u);
  EXPECT_EQ(c.gpPropHunt, "Prop Hunt");
  ASSERT_GE(c.guns.size(), 3u);
  std::set<std::string> names;
  int free = 0;
  for (const auto& g : c.guns) {
    EXPECT_TRUE(names.insert(g.gunName).second) << g.gunName;
    EXPECT_GE(g.gunCashPrice, 0);
    free += g.free ? 1 : 0;
  }
  // With no free gun in the list, a new player would have nothing to hold without paying.
  EXPECT_GE(free, 1);
}

TEST(MenuContent, RegionDropdownsListTheRegionsInTheOrderOfTheCodes) {
  menu_test::Device d;
  const scenes::menu::MenuContent c = LoadMenuContent(scenes::menu::AssetsDir()).content;
  std::vector<std::string> codes;
  for (const auto& r : c.regions) codes.push_back(r.code);
  // Tokens and drop-down options are both checked against the file's order, so option i and
  // regionToken[i] stand for the same region.
  EXPECT_EQ(d.ncm().regionToken, codes);
  for (auto& dropdown : d.menu().regionDropdowns) {
    // The sizes are asserted first because the loop below indexes the options by the number of
    // regions.
    ASSERT_EQ(dropdown->options.size(), c.regions.size());
    for (size_t i = 0; i < c.regions.size(); ++i)
      EXPECT_EQ(dropdown->options[i].text, c.regions[i].name);
  }
}

class BrokenContent : public testing::Test {
 protected:
  // Each test gets its own copy of the four good content files and then breaks only the ones it
  // names. The process id in the folder's name keeps test processes running at the same time
  // apart, and remove_all clears what an earlier run may have left there.
  BrokenContent()
      : dir_(fs::path(testing::TempDir()) / ("menu_content_" + std::to_string(::getpid()))) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const char* f : {"regions.json", "client.json", "guns.json", "menu.json"})
      fs::copy_file(scenes::menu::AssetsDir() / f, dir_ / f);
  }
  ~BrokenContent() override { fs::remove_all(dir_); }
  // Opening the stream replaces the whole file, and the temporary closes at the end of the
  // statement, so the text is on disk before the next line loads it.
  void Write(const char* file, const std::string& text) { std::ofstream(dir_ / file) << text; }

  fs::path dir_;
};

TEST_F(BrokenContent, EachProblemIsReportedWithItsFile) {
  fs::remove(dir_ / "regions.json");
  Write("guns.json", "{ not json");
  Write("client.json", "[1, 2]");
  // Valid JSON with wrong contents: a number stands where gpLevels needs a scene name and where
  // maxPlayers needs a list, and gpOpenWorld is left out. It must give field errors, not the "not
  // a JSON object" error of the other two files.
  Write("menu.json", R"({"scenes": {"gpLevels": 3}, "customRoom": {"maxPlayers": 5}})");
  const scenes::menu::LoadedContent loaded = LoadMenuContent(dir_);
  // Matches part of a message, so an error may carry more text around the fragment.
  auto has = [&](const std::string& fragment) {
    for (const auto& e : loaded.errors)
      if (e.find(fragment) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("regions.json: cannot be opened"));
  EXPECT_TRUE(has("guns.json: not a JSON object"));
  EXPECT_TRUE(has("client.json: not a JSON object"));
  EXPECT_TRUE(has("menu.json: field 'gpLevels' has the wrong type"));
  EXPECT_TRUE(has("menu.json: field 'maxPlayers' has the wrong type"));
  EXPECT_TRUE(has("menu.json: field 'gpOpenWorld' is missing"));
  EXPECT_TRUE(loaded.content.guns.empty());
}

TEST_F(BrokenContent, TheSceneStillBuildsAndRunsWithoutGunsOrRegions) {
  fs::remove(dir_ / "regions.json");
  Write("guns.json", R"({"guns": []})");
  engine::App app;
  engine::App::Scope scope(app);
  scenes::menu::RegisterMenuScene(app, dir_);
  // The error is expected before the scene is loaded, so the content has to be read during
  // registration.
  EXPECT_TRUE(app.GetLog().Contains("menu content: regions.json: cannot be opened",
                                    engine::LogLevel::Error));
  app.Scenes().LoadSceneNow(scenes::menu::kSceneName);
  menus::MenuManager& m = *menus::MenuManager::instance();
  m.GunSelection->SetActive(true);
  menus::GunsSelection& shop = *m.GunSelection->GetComponent<menus::GunsSelection>();
  // With an empty gun list there is no current gun to step from or to buy, so these three calls
  // have to come through without indexing the list.
  shop.NextGun();
  shop.PreviousGun();
  shop.BuyGunWithCash();
  lobby::NetworkConnectionManager::instance()->ConnectToMaster();  // no region codes
  app.Advance(1.0);
  EXPECT_TRUE(room::AppClient(app).InLobby());
}

}  // namespace
