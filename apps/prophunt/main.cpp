// The game client: the game window (default) or, with --headless, the engine's headless
// demonstration on the player's real profile.
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "client/content_check.h"
#include "client/game_client.h"
#include "client/shots.h"
#include "platform/engine/app.h"
#include "platform/engine/settings/settings_store.h"
#include "scenes/demo_scene.h"

// Turns the command line into one of four runs, tried in this order: the content check, the
// headless demonstration, the screenshots, and the game itself. The first one asked for wins and
// ends the process, so --check-content with --headless only checks the content. Options of the
// game are collected in one ClientOptions; the headless run uses just the profile and the seconds.
int main(int argc, char** argv) {
  CLI::App cli{"Prop Hunt game client"};
  client::ClientOptions options;
  std::string profile;
  std::string size;
  bool headless = false;
  bool check_content = false;
  std::string shots;
  double seconds = 10.0;
  cli.add_option("--profile", profile, "profile directory holding the stored settings");
  cli.add_option("--server", options.server, "room server HOST:PORT (default: embedded server)");
  cli.add_option("--studio", options.studio,
                 "studio HTTP service HOST:PORT (default: one inside the game)");
  cli.add_option("--window", size, "window size WxH (default 1280x720)");
  cli.add_flag("--fullscreen", options.fullscreen, "fill the screen");
  cli.add_option("--bots", options.bots, "bots that join your room")->check(CLI::Range(0, 31));
  // A flag that switches something off needs a callback, as binding it directly would set sound to
  // true.
  cli.add_flag("--no-sound", [&](int64_t) { options.sound = false; }, "play without sound");
  cli.add_option("--shots", shots, "write a screenshot of every screen into this folder, then quit");
  cli.add_flag("--headless", headless, "run the headless demonstration instead of the game");
  cli.add_flag("--check-content", check_content,
               "check that the game's content and fonts are there, then quit");
  cli.add_option("--seconds", seconds, "simulated seconds of the headless demonstration")
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(cli, argc, argv);
  // Without --window the width and height keep their defaults. Text that does not parse ends the
  // program with 2, before any mode starts.
  if (!size.empty() && !client::ParseWindowSize(size, &options.width, &options.height)) {
    fmt::print(stderr, "prophunt: --window wants WxH (e.g. 1280x720), not \"{}\"\n", size);
    return 2;
  }
  options.profile = profile;
  if (check_content) {
    const client::ContentCheck check = client::CheckContent();
    fmt::print(check.ok ? stdout : stderr, "prophunt: {}\n", check.message);
    return check.ok ? 0 : 1;
  }

  if (headless) {
    // The default directory is looked up only when no profile was named.
    const std::filesystem::path dir =
        profile.empty() ? engine::DefaultProfileDir() : std::filesystem::path(profile);
    engine::AppOptions app_options;
    app_options.name = "prophunt";
    app_options.echo_log = true;
    app_options.settings = engine::OpenSettingsStore(dir);
    // The options are moved into the app, so the settings store has to be in place before this
    // line and app_options is not to be used after it.
    engine::App app(std::move(app_options));
    fmt::print("profile: {}\n", dir.string());
    return demo::Run(app, seconds);
  }

  std::string error;
  if (!shots.empty()) {
    const auto written = client::WriteShots(shots, options.width, options.height, &error);
    // An empty list is the sign of failure, with the reason in error. On success stdout carries
    // just the paths, one on each line.
    if (written.empty()) {
      fmt::print(stderr, "prophunt: screenshots: {}\n", error);
      return 1;
    }
    for (const auto& path : written) fmt::print("{}\n", path.string());
    return 0;
  }
  std::unique_ptr<client::GameClient> game = client::GameClient::Start(options, &error);
  // The exit code depends on how the message begins: rfind from position 0 tests for the prefix
  // "no display". Rewording that message where it is produced would turn code 3 into 1 and break
  // callers that rely on it.
  if (!game) {
    fmt::print(stderr, "prophunt: {}\n", error);
    // 3: no display to open the window on (scripts/run then plays headless); 1: anything else.
    return error.rfind("no display", 0) == 0 ? 3 : 1;
  }
  return game->Run();
}
