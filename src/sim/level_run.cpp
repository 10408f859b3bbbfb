/*
 * Runs the level bot in an App of its own and reports how it went. RunLevelMode turns the command
 * line's options into a LevelRunOptions, opens the log and makes an exit status of the result.
 * RunLevels prepares the App and its saved progress, attaches the bot, and steps frames until the
 * bot is done or simulated time runs out. The bot's events arrive during those frames through
 * onEvent, which updates the totals, the story and the JSON lines together.
 */
#include "sim/level_run.h"

#include <fstream>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/prefs_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/physics/physics.h"
#include "scenes/level/level_scene.h"
#include "scenes/menu/menu_content.h"
#include "sim/device.h"
#include "sim/json_lines.h"
#include "sim/story.h"

namespace sim {

namespace {

// Room and client are fixed at 1, as there is one App, so these lines open with the same fields as
// those of sim::ToJson. The other fields appear only for the kinds that set them.
nlohmann::ordered_json ToJson(const LevelEvent& e) {
  nlohmann::ordered_json j;
  j["t"] = e.t;
  j["room"] = 1;
  j["client"] = 1;
  j["kind"] = e.kind;
  j["level"] = e.level;
  if (e.kind == "item_destroyed") j["item"] = e.item;
  if (e.kind == "level_complete") {
    j["stars"] = e.stars;
    j["cash"] = e.cash;
  }
  if (e.kind == "level_failed" || e.kind == "level_start") j["text"] = e.text;
  return j;
}

std::string Tell(const LevelEvent& e) {
  if (e.kind == "level_start") return fmt::format("level {}: \"{}\"", e.level, e.text);
  if (e.kind == "item_destroyed") return fmt::format("level {}: destroyed {}", e.level, e.item);
  if (e.kind == "neighbour_sighting") return fmt::format("level {}: the neighbour saw the bot", e.level);
  if (e.kind == "level_complete")
    return fmt::format("level {}: complete, {} star{}, {} cash", e.level, e.stars,
                       e.stars == 1 ? "" : "s", e.cash);
  // Whatever kind is left is told as a failure, so a new kind needs its own test above.
  return fmt::format("level {}: failed: \"{}\"", e.level, e.text);
}

}  // namespace

LevelRunResult RunLevels(const LevelRunOptions& options, std::ostream* story, std::ostream* json) {
  LevelRunResult result;
  engine::AppOptions o;
  o.name = "level-bot";
  o.seed = options.bot.seed;
  auto app = std::make_unique<engine::App>(std::move(o));
  if (options.physicsStep > 0) engine::PhysicsScene::Of(*app).SetFixedDeltaTime(options.physicsStep);
  // Offline play needs no server; a returning player's name skips the first-run panel.
  SetUpDevice(*app, room::Connector{}, "LevelBot");
  {
    // A device that has played up to the level asked for: the ones before it completed.
    engine::App::Scope scope(*app);
    // Index 3 marks levels 0 to 2 completed and unlocks 3; index 0 changes nothing. This comes
    // before the first frame, so the menu starts from this progress.
    for (int i = 0; i < options.bot.level; ++i)
      data::PrefsManager::setLevelCompleteStatus(i, data::PrefsManager::completed);
    if (options.bot.level > 0)
      data::PrefsManager::setLevelCompleteStatus(options.bot.level, data::PrefsManager::unLocked);
  }

  const auto& levels = scenes::level::Levels(scenes::menu::AssetsDir()).levels;
  double limit = options.limitSeconds;
  // One level of 120 s gets 30 + 120 + 30 = 180 s; going on to a second of 90 s makes it 300 s.
  if (limit <= 0) {
    limit = 30;
    for (size_t i = static_cast<size_t>(std::max(0, options.bot.level)); i < levels.size(); ++i) {
      limit += levels[i].levelTime + 30;
      if (!options.bot.allLevels) break;
    }
  }
  // A stream without a buffer discards what it is given, which gives Story something to refer to
  // when the caller passed no story.
  std::ostream nowhere(nullptr);
  Story tell(story ? *story : nowhere, 1);
  const auto say = [&](double t, const std::string& line) {
    if (story && options.story) tell.Say(t, 0, line);
  };
  // Declared after the App, so it is destroyed first and can still remove its hook.
  LevelBot bot(*app, options.bot);
  bot.onEvent = [&](const LevelEvent& e) {
    result.events.push_back(e);
    if (e.kind == "level_complete") {
      ++result.completed;
      result.stars += e.stars;
      result.cash += e.cash;
    }
    if (e.kind == "level_failed") result.failed = true;
    say(e.t, Tell(e));
    if (json) *json << ToJson(e).dump() << "\n";
  };
  say(0, fmt::format("prophunt-sim: level mode, {} from level {}, seed {}",
                     options.bot.allLevels ? "every level" : "one level", options.bot.level + 1,
                     options.bot.seed));
  std::string lastScene;
  while (!bot.Done() && app->Time() < limit) {
    app->Frame(options.frameSeconds);
    // Compared after each frame, so a scene gets one line when it becomes active, stamped with the
    // time that frame reached.
    if (json && app->Scenes().ActiveScene() != lastScene) {
      lastScene = app->Scenes().ActiveScene();
      Seen seen{app->Time(), 1, 1, PanelSeen{"scene:" + lastScene, true, {}, {}}};
      *json << sim::ToJson(seen).dump() << "\n";
    }
  }
  // A failed level also makes the bot done, so `finished` alone does not mean success.
  result.finished = bot.Done();
  result.simulated = app->Time();
  if (!result.finished) say(app->Time(), "the bot did not finish: " + bot.Doing());
  say(app->Time(), fmt::format("{} level{} completed, {} stars, {} cash, {} shots, {:.0f} s simulated",
                               result.completed, result.completed == 1 ? "" : "s", result.stars,
                               result.cash, bot.Shots(), result.simulated));
  return result;
}

}  // namespace sim

namespace sim {

int RunLevelMode(const SimOptions& options, std::ostream& story) {
  LevelRunOptions run;
  // The option counts from 1 and the plan from 0: level 3 becomes index 2.
  run.bot.level = options.level - 1;
  run.bot.allLevels = options.allLevels;
  run.bot.seed = options.seed;
  run.frameSeconds = options.frameMs / 1000.0;
  run.physicsStep = options.physicsStepMs / 1000.0;
  run.story = options.story;
  std::ofstream json;
  // Status 2 means the log could not be opened; nothing has been simulated by then.
  if (!OpenJsonLog(options.json, json, story)) return 2;
  const LevelRunResult result = RunLevels(run, &story, options.json.empty() ? nullptr : &json);
  // Running out of simulated time and failing a level both give 3.
  return result.finished && !result.failed ? 0 : 3;
}

}  // namespace sim
