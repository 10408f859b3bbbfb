/*
 * Runs the client's content check on a temporary copy of the game's content, either whole or with
 * one piece removed or malformed, and reads the verdict and its message. SetUp makes the copy,
 * CheckCopy points PROPHUNT_ASSETS at it for the check, and TearDown clears the variable and
 * deletes the folder. The shipped files are only read.
 */
#include "client/content_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "scenes/menu/menu_content.h"

namespace {

namespace fs = std::filesystem;

// A copy of the game's content, spoiled by each case in its own way.
class ContentCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cleared before AssetsDir is asked, so a value inherited from the shell cannot steer which
    // folder is copied.
    unsetenv("PROPHUNT_ASSETS");
    source_ = scenes::menu::AssetsDir();
    // The test name and process id keep tests running side by side out of each other's folders.
    dir_ = fs::temp_directory_path() /
           (std::string("content_check_test_") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
            std::to_string(::getpid()));
    Fresh(dir_);
  }
  void Fresh(const fs::path& dir) {
    // A leftover folder must go first: a copy without an overwrite option fails on files that
    // already exist.
    fs::remove_all(dir);
    fs::copy(source_, dir, fs::copy_options::recursive);
  }
  void TearDown() override {
    unsetenv("PROPHUNT_ASSETS");
    fs::remove_all(dir_);
  }
  client::ContentCheck CheckCopy() {
    setenv("PROPHUNT_ASSETS", dir_.c_str(), 1);
    return client::CheckContent();
  }
  fs::path source_, dir_;
};

TEST_F(ContentCheckTest, TheShippedContentPassesNamingItsFolderAndWhatItHolds) {
  const client::ContentCheck check = CheckCopy();
  EXPECT_TRUE(check.ok) << check.message;
  EXPECT_NE(check.message.find(dir_.string()), std::string::npos) << check.message;
  EXPECT_NE(check.message.find("12 levels"), std::string::npos) << check.message;
  EXPECT_NE(check.message.find("DejaVuSans"), std::string::npos) << check.message;
}

TEST_F(ContentCheckTest, EachMissingOrBrokenPieceFailsNamingIt) {
  struct Case {
    const char* what;
    void (*spoil)(const fs::path& dir);
    const char* named;
  };
  const Case cases[] = {
      {"a menu file gone", [](const fs::path& d) { fs::remove(d / "guns.json"); }, "guns.json"},
      {"a menu file malformed",
       [](const fs::path& d) { std::ofstream(d / "regions.json") << "{ not json"; },
       "regions.json"},
      {"a level malformed",
       [](const fs::path& d) { std::ofstream(d / "levels" / "level_03.json") << "[1,"; },
       "level_03"},
      {"no levels at all",
       [](const fs::path& d) {
         for (const auto& f : fs::directory_iterator(d / "levels")) fs::remove(f.path());
       },
       "no levels"},
  };
  // dir_ changes with each case, so the original name is kept to build base_0, base_1 and so on.
  // TearDown then finds the last of them.
  const fs::path base = dir_;
  fs::remove_all(base);
  int n = 0;
  for (const Case& c : cases) {
    // A folder per case: the levels are read once per folder and process.
    dir_ = base.string() + "_" + std::to_string(n++);
    Fresh(dir_);
    // The cases that write use a temporary stream, which empties the file and closes it within the
    // statement, so the bad text is on disk before the check.
    c.spoil(dir_);
    const client::ContentCheck check = CheckCopy();
    EXPECT_FALSE(check.ok) << c.what;
    EXPECT_NE(check.message.find(c.named), std::string::npos) << c.what << ": " << check.message;
    EXPECT_NE(check.message.find(dir_.string()), std::string::npos) << c.what << ": " << check.message;
    fs::remove_all(dir_);
  }
}

}  // namespace
