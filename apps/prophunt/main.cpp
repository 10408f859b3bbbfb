// The game client. Until the windowed renderer and the full scene flow land, it runs a headless
// demonstration of the engine on the player's real profile: a scene with timed routines, the
// stored settings it reads and writes, and the scene change back to the menu.
#include <cstdio>
#include <filesystem>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "platform/engine/app.h"
#include "platform/engine/settings/settings_store.h"
#include "scenes/demo_scene.h"

int main(int argc, char** argv) {
  CLI::App cli{"Prop Hunt game client"};
  std::string profile;
  std::string server;
  bool headless = false;
  double seconds = 10.0;
  cli.add_option("--profile", profile, "profile directory holding the stored settings");
  cli.add_option("--server", server, "room server HOST:PORT (default: embedded server)");
  cli.add_flag("--headless", headless, "run without a window");
  cli.add_option("--seconds", seconds, "simulated seconds to run the demonstration")
      ->check(CLI::PositiveNumber);
  CLI11_PARSE(cli, argc, argv);

  if (!headless) std::puts("The windowed client is not built yet; running headless.");
  const std::filesystem::path dir =
      profile.empty() ? engine::DefaultProfileDir() : std::filesystem::path(profile);

  engine::AppOptions options;
  options.name = "prophunt";
  options.echo_log = true;
  options.settings = engine::OpenSettingsStore(dir);
  engine::App app(std::move(options));
  fmt::print("profile: {}\n", dir.string());
  return demo::Run(app, seconds);
}
