/*
 * Checks the reading of level files, first as text through ParseLevel and then as a directory
 * through LoadLevels. The tests start from one good level and change a single piece of it, so the
 * problem reported can be tied to that change. A level with a problem yields no result but a line
 * naming the level and the field, and loading carries on with the other files. The last test
 * covers the stored level index, which has to be fitted to the list that was loaded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "offline/level/level_data.h"

namespace {

using offline::LevelDef;

// With() searches this text literally, spaces included, so changing its layout can break the cases
// below. The bottle has no health on purpose, to show the default.
constexpr const char* kGood = R"({
  "ItemsList": "Break the bottles", "levelTime": 90, "time3Star": 50, "time2Star": 20,
  "cashForStar": 100, "cashForProp": 20, "cashForTime": 2,
  "player": {"position": [0, 0, -20], "yaw": 180},
  "neighbour": {"position": [5, 0, 0]},
  "patrol": [[5, 0, 0], [-5, 0, 0]],
  "items": [{"kind": "bottle", "position": [1, 0, 1]}, {"kind": "sedan", "position": [2, 0, 2], "health": 80}]
})";

// Inside |x| < 30 counts as the navigation mesh here.
bool Walkable(const engine::Vector3& p) {
  // Both limits are exclusive: x = 30 is already off the mesh. Height and z are ignored.
  return p.x > -30 && p.x < 30;
}

// Returns a copy of kGood with the first occurrence of `from` replaced; `from` must occur in it.
// An empty `to` removes the piece.
std::string With(const std::string& from, const std::string& to) {
  std::string s = kGood;
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return s.replace(at, from.size(), to);
}

TEST(LevelData, ReadsAWholeLevel) {
  std::vector<std::string> problems;
  // The index counts from 0, so 2 is the third level, the first that must have a neighbour.
  const auto level = offline::ParseLevel("level_03", kGood, 2, Walkable, problems);
  ASSERT_TRUE(level) << (problems.empty() ? "" : problems[0]);
  EXPECT_EQ(level->levelTime, 90);
  EXPECT_EQ(level->player.yaw, 180);
  ASSERT_EQ(level->items.size(), 2u);
  EXPECT_EQ(level->items[1].kind, data::ItemId::sedan);
  EXPECT_EQ(level->items[1].health, 80);
  EXPECT_EQ(level->items[0].health, 50);
  EXPECT_EQ(level->patrol.size(), 2u);
}

// `what` labels a failed case in the test output. `index` matters where a rule depends on the
// level's number: with 2 a missing neighbour is an error.
struct Broken {
  const char* what;
  std::string text;
  int index;
  const char* line;  // what the log line must say
};

TEST(LevelData, BrokenFilesAreSkippedWithTheLevelAndFieldNamed) {
  const std::vector<Broken> cases = {
      {"unknown kind", With(R"("kind": "sedan")", R"("kind": "spaceship")"), 2,
       "level L: items[1].kind: unknown item kind 'spaceship'"},
      {"missing kind", With(R"({"kind": "bottle", )", "{"), 2, "level L: items[0].kind: missing"},
      {"patrol off the mesh", With("[-5, 0, 0]]", "[-50, 0, 0]]"), 2,
       "level L: patrol[1]: (-50, 0, 0) is off the navigation mesh"},
      {"negative time", With(R"("levelTime": 90)", R"("levelTime": -90)"), 0,
       "level L: levelTime: negative (-90)"},
      {"negative star threshold", With(R"("time2Star": 20)", R"("time2Star": -1)"), 0,
       "level L: time2Star: negative (-1)"},
      {"3 stars for less than 2", With(R"("time3Star": 50)", R"("time3Star": 10)"), 0,
       "level L: time3Star: below time2Star"},
      {"no neighbour from level 3", With(R"("neighbour": {"position": [5, 0, 0]},)", ""), 2,
       "level L: neighbour: missing (needed from level 3 on)"},
      {"no items", With(R"("items": [)", R"("things": [)"), 0, "level L: items: missing"},
      {"not JSON", "{\"levelTime\": ", 0, "level L: (file): unreadable"},
      {"start not a point", With("[0, 0, -20]", "[0, -20]"), 0,
       "level L: player.position: not a point"},
  };
  for (const Broken& c : cases) {
    std::vector<std::string> problems;
    EXPECT_FALSE(offline::ParseLevel("L", c.text, c.index, Walkable, problems)) << c.what;
    // Exactly one problem is expected, since a case breaks one thing. ASSERT is needed here
    // because the next line reads problems[0].
    ASSERT_EQ(problems.size(), 1u) << c.what;
    EXPECT_NE(problems[0].find(c.line), std::string::npos) << c.what << ": " << problems[0];
  }
}

class LevelDirTest : public testing_support::AppFixture {};

TEST_F(LevelDirTest, ABrokenFileIsLeftOutAndTheRestLoadInNameOrder) {
  const auto dir = std::filesystem::temp_directory_path() /
                   ("levels_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                    "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
  std::filesystem::create_directories(dir);
  const auto write = [&](const char* name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // LoadLevels reads it.
    std::ofstream(dir / name) << text;
  };
  // Written out of name order, so a list in order of creation would fail the test.
  write("level_02.json", With(R"("kind": "sedan")", R"("kind": "tv")"));
  write("level_01.json", kGood);
  write("level_03.json", kGood);
  const offline::LevelList list = offline::LoadLevels(dir, Walkable);
  // Removed before the assertions, because a failed ASSERT leaves the test at once and would leave
  // the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_EQ(list.levels.size(), 2u);
  EXPECT_EQ(list.levels[0].name, "level_01");
  // The gap closes: the third file takes index 1, so an index in the list need not match the
  // number in a file's name.
  EXPECT_EQ(list.levels[1].name, "level_03");
  EXPECT_TRUE(Logged("level level_02: items[1].kind: unknown item kind 'tv'; level skipped"));
}

TEST_F(LevelDirTest, StoredLevelBeyondTheListIsClamped) {
  EXPECT_EQ(offline::ClampLevelIndex(3, 12), 3);
  // Twelve levels have the indices 0 to 11, so 3 passes unchanged while 12, one past the end,
  // becomes 11.
  EXPECT_EQ(offline::ClampLevelIndex(12, 12), 11);
  EXPECT_TRUE(Logged("stored CurrentLevel 12 names no level of 12"));
  EXPECT_EQ(offline::ClampLevelIndex(-4, 12), 0);
  // An empty list has no index to clamp to; -1 tells the caller so and must not be used as an
  // index.
  EXPECT_EQ(offline::ClampLevelIndex(0, 0), -1);
}

}  // namespace
