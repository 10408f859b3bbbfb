// The open world played by a bot through the menu and the open-world scene, headless in
// virtual time: it completes the run, earns guns on the way, and tells it in JSON lines.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "scenes/openworld/openworld_map.h"
#include "scenes/openworld/openworld_scene.h"
#include "sim/openworld_run.h"

namespace sim {
namespace {

TEST(OpenWorldRun, TheBotCompletesTheRunAndTellsItsStory) {
  OpenWorldRunOptions options;
  options.seed = 3;
  options.limitSeconds = 1200;
  std::ostringstream story, json;
  const OpenWorldRunResult result = RunOpenWorld(options, &story, &json);
  ASSERT_TRUE(result.completed) << story.str();
  EXPECT_FALSE(result.failed);
  const int required = scenes::openworld::BuiltInMap().run.totalProps;
  EXPECT_GE(result.destroyed, required);
  EXPECT_GE(result.guns, 1) << "damage dealt earns guns";
  EXPECT_GE(result.stars, 1);
  EXPECT_GT(result.cash, 0);

  // The JSON lines: one object per line, the run's kinds in their order.
  std::istringstream lines(json.str());
  std::string line;
  std::vector<std::string> kinds;
  int destroyed = 0;
  while (std::getline(lines, line)) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << line;
    const std::string kind = j.value("kind", "");
    kinds.push_back(kind);
    destroyed += kind == "item_destroyed";
  }
  EXPECT_EQ(destroyed, result.destroyed);
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.back(), "run_complete");
  const auto start = std::find(kinds.begin(), kinds.end(), "run_start");
  ASSERT_NE(start, kinds.end());
  EXPECT_LT(start - kinds.begin(), std::find(kinds.begin(), kinds.end(), "item_destroyed") - kinds.begin());
  EXPECT_NE(std::find(kinds.begin(), kinds.end(), "gun_earned"), kinds.end());
  EXPECT_NE(story.str().find("complete in"), std::string::npos) << story.str();
  EXPECT_NE(story.str().find(scenes::openworld::BuiltInMap().run.StartObjective), std::string::npos)
      << "the objective the start screen showed";
  EXPECT_NE(story.str().find("guns earned"), std::string::npos);
}

}  // namespace
}  // namespace sim
