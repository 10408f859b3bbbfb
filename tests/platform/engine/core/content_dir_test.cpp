/*
 * Checks the order in which the content folder is chosen: the environment variable, then the
 * folder installed beside the program, then the source tree. The fixture's tests call
 * ChooseContentDir with paths below a scratch folder; the last test calls ContentDir and changes
 * the process's real environment.
 */
#include "platform/engine/content_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// An installed layout (prefix/bin/prophunt, prefix/share/prophunt) and a source folder.
class ContentDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Seed and test name keep the tests apart, but a later run with the same seed gets the same
    // name, so leftovers are cleared first.
    root_ = fs::temp_directory_path() /
            ("content_dir_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "prefix/bin");
    fs::create_directories(root_ / "prefix/share/prophunt");
    fs::create_directories(root_ / "build/apps");
    fs::create_directories(root_ / "source/assets");
    std::ofstream(root_ / "prefix/bin/prophunt") << "";
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(ContentDirTest, EnvironmentThenInstalledFolderThenSourceTree) {
  const fs::path installed = root_ / "prefix/share/prophunt";
  const fs::path source = root_ / "source/assets";
  struct Case {
    const char* what;
    const char* env;
    fs::path program;
    fs::path want;
  };
  // Not created on disk: the variable is taken as it is, without a look for the folder. The string
  // must outlive cases, which hold its c_str().
  const std::string env_dir = (root_ / "elsewhere").string();
  const Case cases[] = {
      {"the variable wins over an installed folder", env_dir.c_str(), root_ / "prefix/bin/prophunt",
       env_dir},
      {"an empty variable counts as unset", "", root_ / "prefix/bin/prophunt", installed},
      {"installed: the folder beside the program", nullptr, root_ / "prefix/bin/prophunt",
       installed},
      {"build tree: no installed folder beside it", nullptr, root_ / "build/apps/prophunt",
       source},
      {"the program's path unknown", nullptr, fs::path(), source},
  };
  // From prefix/bin, ../share/prophunt leads to prefix/share/prophunt; from build/apps it leads to
  // build/share/prophunt, which does not exist.
  for (const Case& c : cases)
    EXPECT_EQ(engine::ChooseContentDir(c.env, c.program, "../share/prophunt", source), c.want)
        << c.what;
}

TEST_F(ContentDirTest, AFileWhereTheFolderShouldBeIsNotContent) {
  fs::remove_all(root_ / "prefix/share/prophunt");
  std::ofstream(root_ / "prefix/share/prophunt") << "";
  EXPECT_EQ(engine::ChooseContentDir(nullptr, root_ / "prefix/bin/prophunt", "../share/prophunt",
                                     root_ / "source/assets"),
            root_ / "source/assets");
}

TEST(ContentDir, TheBuildTreesProgramsReadTheSourceTreeUnlessTold) {
  // An inherited variable would win over the source tree.
  unsetenv("PROPHUNT_ASSETS");
  EXPECT_TRUE(fs::exists(engine::ContentDir() / "regions.json")) << engine::ContentDir();
  setenv("PROPHUNT_ASSETS", "/nonexistent-content", 1);
  EXPECT_EQ(engine::ContentDir(), fs::path("/nonexistent-content"));
  // Cleared again, as the setting would reach later tests in the same process.
  unsetenv("PROPHUNT_ASSETS");
}

}  // namespace
