/*
 * Runs one bot through the open world in virtual time and turns its events into results, story
 * lines and JSON lines. RunOpenWorld builds the App and the bot, then steps frames until the bot
 * is done or the simulated limit is reached; the bot acts inside App::Frame, so events arrive
 * through the onEvent callback during that call. RunOpenWorldMode maps the command line's options
 * onto such a run and turns the outcome into an exit status.
 */
#include "sim/openworld_run.h"

#include <fstream>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics.h"
#include "sim/device.h"
#include "sim/json_lines.h"
#include "sim/story.h"

namespace sim {

namespace {

nlohmann::ordered_json ToJson(const OpenWorldEvent& e) {
  nlohmann::ordered_json j;
  j["t"] = e.t;
  j["room"] = 1;
  j["client"] = 1;
  j["kind"] = e.kind;
  if (!e.text.empty()) j["text"] = e.text;
  // A completed run carries stars and cash even when they are zero; other kinds leave them out.
  if (e.kind == "run_complete") {
    j["stars"] = e.stars;
    j["cash"] = e.cash;
  }
  if (!e.time.empty()) j["time"] = e.time;
  return j;
}

std::string Tell(const OpenWorldEvent& e) {
  if (e.kind == "run_start") return fmt::format("open world: \"{}\"", e.text);
  if (e.kind == "item_destroyed") return "destroyed " + e.text;
  if (e.kind == "gun_earned") return fmt::format("gun earned: \"{}\"", e.text);
  if (e.kind == "hint_used") return fmt::format("hint used, {} left", e.text);
  if (e.kind == "revive_asked") return fmt::format("failed (\"{}\"), asked for a revive", e.text);
  if (e.kind == "run_complete")
    return fmt::format("complete in {}, {} star{}, {} cash, best time {}", e.time, e.stars,
                       e.stars == 1 ? "" : "s", e.cash, e.text);
  // What is left is run_failed; a new event kind without its own branch above would be told as a
  // failure.
  return fmt::format("failed at {}: \"{}\"", e.time, e.text);
}

}  // namespace

OpenWorldRunResult RunOpenWorld(const OpenWorldRunOptions& options, std::ostream* story,
                                std::ostream* json) {
  OpenWorldRunResult result;
  engine::AppOptions o;
  o.name = "openworld-bot";
  o.seed = options.seed;
  auto app = std::make_unique<engine::App>(std::move(o));
  if (options.physicsStep > 0) engine::PhysicsScene::Of(*app).SetFixedDeltaTime(options.physicsStep);
  // Offline play needs no server; a returning player's name skips the first-run panel.
  SetUpDevice(*app, room::Connector{}, "OpenWorldBot");
  // A stream without a buffer discards what is written, so Story has a valid target when the
  // caller passed none.
  std::ostream nowhere(nullptr);
  Story tell(story ? *story : nowhere, 1);
  const auto say = [&](double t, const std::string& line) {
    if (story && options.story) tell.Say(t, 0, line);
  };
  // Declared after the App so that it is destroyed first: its destructor removes the frame hook
  // from an App that still exists.
  OpenWorldBot bot(*app);
  bot.onEvent = [&](const OpenWorldEvent& e) {
    result.events.push_back(e);
    if (e.kind == "run_complete") {
      result.completed = true;
      result.stars = e.stars;
      result.cash = e.cash;
    }
    if (e.kind == "run_failed") result.failed = true;
    say(e.t, Tell(e));
    if (json) *json << ToJson(e).dump() << "\n";
  };
  say(0, fmt::format("prophunt-sim: open world, seed {}", options.seed));
  std::string lastScene;
  while (!bot.Done() && app->Time() < options.limitSeconds) {
    app->Frame(options.frameSeconds);
    // Checked after the frame, so a scene that comes and goes within one frame is not logged.
    if (json && app->Scenes().ActiveScene() != lastScene) {
      lastScene = app->Scenes().ActiveScene();
      Seen seen{app->Time(), 1, 1, PanelSeen{"scene:" + lastScene, true, {}, {}}};
      *json << sim::ToJson(seen).dump() << "\n";
    }
  }
  result.destroyed = bot.Destroyed();
  result.guns = bot.Guns();
  result.hints = bot.Hints();
  result.simulated = app->Time();
  if (!bot.Done()) say(app->Time(), "the bot did not finish: " + bot.Doing());
  say(app->Time(), fmt::format("{} items destroyed, {} guns earned, {} hints used, {} shots, "
                               "{:.0f} s simulated",
                               result.destroyed, result.guns, result.hints, bot.Shots(),
                               result.simulated));
  return result;
}

int RunOpenWorldMode(const SimOptions& options, std::ostream& story) {
  OpenWorldRunOptions run;
  run.seed = options.seed;
  // Milliseconds to seconds: 50 becomes 0.05. A physicsStepMs of 0 stays 0, which keeps the
  // engine's own step.
  run.frameSeconds = options.frameMs / 1000.0;
  run.physicsStep = options.physicsStepMs / 1000.0;
  run.story = options.story;
  std::ofstream json;
  if (!OpenJsonLog(options.json, json, story)) return 2;
  const OpenWorldRunResult result = RunOpenWorld(run, &story, options.json.empty() ? nullptr : &json);
  // Running into the time limit gives 3, the same as a failed run; 2 above means the JSON log did
  // not open.
  return result.completed ? 0 : 3;
}

}  // namespace sim
