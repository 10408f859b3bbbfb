/*
 * Plays the levels with a bot through sim::RunLevels and checks the outcome in three places: the
 * returned result, the story text and the JSON lines. One test runs all levels in one go and holds
 * the totals against the level data; the other plays single levels twice, once hiding and once
 * standing on the neighbour's patrol. The level data is read from the assets directory, so both
 * tests depend on its contents.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "scenes/level/level_scene.h"
#include "scenes/menu/menu_content.h"
#include "sim/level_run.h"

namespace {

using sim::LevelRunOptions;
using sim::LevelRunResult;

int Count(const LevelRunResult& r, const std::string& kind) {
  int n = 0;
  for (const auto& e : r.events) n += e.kind == kind ? 1 : 0;
  return n;
}

TEST(LevelRun, TheBotCompletesEveryLevelAndTellsTheStory) {
  const auto& levels = scenes::level::Levels(scenes::menu::AssetsDir()).levels;
  LevelRunOptions o;
  o.bot.allLevels = true;
  o.bot.seed = 5;
  std::ostringstream story, json;
  const LevelRunResult r = sim::RunLevels(o, &story, &json);
  ASSERT_TRUE(r.finished) << story.str();
  EXPECT_FALSE(r.failed) << story.str();
  EXPECT_EQ(r.completed, static_cast<int>(levels.size())) << story.str();
  // Completing a level takes all its items, so the destroyed events over the whole run must equal
  // the sum of the items in the data.
  size_t items = 0;
  for (const auto& l : levels) items += l.items.size();
  EXPECT_EQ(Count(r, "item_destroyed"), static_cast<int>(items));
  // Holds because a completed level earns at least one star, which the JSON lines below confirm
  // level by level.
  EXPECT_GE(r.stars, r.completed);
  EXPECT_GT(r.cash, 0);
  EXPECT_NE(story.str().find("level 12: complete"), std::string::npos) << story.str();
  // Every JSON line is an object naming its time, client and kind.
  std::istringstream lines(json.str());
  std::string line;
  int complete = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line);
    ASSERT_TRUE(j.contains("t") && j.contains("client") && j.contains("kind")) << line;
    if (j["kind"] == "level_complete") {
      ++complete;
      EXPECT_GE(j["stars"].get<int>(), 1);
    }
  }
  EXPECT_EQ(complete, r.completed);
}

struct Case {
  const char* what;
  int level;  // 0-based
  bool careless;
  bool wins;
};

// A bot that keeps out of the neighbour's sight wins; one that stands on its route is caught.
TEST(LevelRun, HidingWinsStandingOnTheRouteLoses) {
  const auto& levels = scenes::level::Levels(scenes::menu::AssetsDir()).levels;
  for (const Case& c : {Case{"hides, level 3", 2, false, true}, Case{"stands, level 3", 2, true, false},
                        Case{"hides, level 8", 7, false, true}, Case{"stands, level 8", 7, true, false}}) {
    LevelRunOptions o;
    o.bot.level = c.level;
    o.bot.careless = c.careless;
    // The patrol's second point; at() throws if a level has fewer than two. It is set for the
    // hiding bot as well, so the two runs of a level differ only in careless.
    o.bot.standAt = levels[static_cast<size_t>(c.level)].patrol.at(1);
    std::ostringstream story;
    const LevelRunResult r = sim::RunLevels(o, &story, nullptr);
    // A lost level still counts as finished; whether the bot won is told by completed, which is 1
    // or 0 for a single level.
    ASSERT_TRUE(r.finished) << c.what << "\n" << story.str();
    EXPECT_EQ(r.completed == 1, c.wins) << c.what << "\n" << story.str();
    if (!c.wins) {
      EXPECT_NE(story.str().find("oops..Stay Away from neighbour"), std::string::npos) << story.str();
      EXPECT_GE(Count(r, "neighbour_sighting"), 1);
    }
  }
}

}  // namespace
