// prophunt-sim: headless matches of bot clients on the embedded room server or a real one.
#include <iostream>

#include <CLI/CLI.hpp>

#include "sim/level_run.h"
#include "sim/openworld_run.h"
#include "sim/options.h"
#include "sim/runner.h"
#include "sim/threads.h"

int main(int argc, char** argv) {
  CLI::App cli{"Prop Hunt matches of bots, headless and faster than real time"};
  sim::SimOptions options;
  sim::AddOptions(cli, options);
  CLI11_PARSE(cli, argc, argv);
  if (options.mode == "Level") return sim::RunLevelMode(options, std::cout);
  if (options.mode == "HomeSmash") return sim::RunOpenWorldMode(options, std::cout);
  if (options.threads > 0) return sim::RunThreaded(options, std::cout);
  sim::Runner runner(options, std::cout);
  return runner.Run();
}
