// Whole matches of bots through prophunt-sim's runner, timed: simulated seconds per wall
// second for 1 room and 50 rooms of 10 bots, and the memory each bot App takes. One thread,
// so the figures are those of one core. Goal: a 4-round match of 10 bots with 3-minute
// rounds (about 15 simulated minutes) in under 2 s of wall time.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "sim/runner.h"

namespace {

// Resident set size of this process now, and its peak, in KiB (Linux /proc).
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
  return -1;
}

struct Figures {
  double simulated = 0, wall = 0, startWall = 0;
  long rssBeforeKb = 0, rssStartedKb = 0, rssPeakKb = 0;
  int status = 0;
  uint64_t divergences = 0;
};

Figures RunOnce(int rooms, int players, int rounds, int minutes, uint64_t seed) {
  sim::SimOptions o;
  o.rooms = rooms;
  o.players = players;
  o.rounds = rounds;
  o.roundMinutes = minutes;
  o.seed = seed;
  o.story = false;
  o.progress = false;
  std::ostringstream story;
  Figures f;
  f.rssBeforeKb = StatusKb("VmRSS:");
  using Clock = std::chrono::steady_clock;
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  {
    sim::Runner runner(o, story);
    const auto t0 = Clock::now();
    if (const std::string why = runner.Start(); !why.empty()) {
      std::fprintf(stderr, "cannot start: %s\n", why.c_str());
      f.status = sim::kExitUsage;
      return f;
    }
    const auto t1 = Clock::now();
    f.rssStartedKb = StatusKb("VmRSS:");
    while (runner.Step()) {
    }
    const auto t2 = Clock::now();
    f.rssPeakKb = StatusKb("VmHWM:");
    f.status = runner.Finish();
    f.divergences = runner.Checker().Divergences();
    f.simulated = runner.Now();
    f.startWall = seconds(t1 - t0);
    f.wall = seconds(t2 - t1);
  }
  return f;
}

void Report(const char* label, int rooms, int players, const Figures& f) {
  const int apps = rooms * players;
  std::printf("%-14s %5d apps  simulated %7.1f s  wall %7.2f s  %8.0f sim s/wall s  start %5.2f s  "
              "%6.0f KiB/app at start  %6.0f KiB/app peak  exit %d, %llu divergences\n",
              label, apps, f.simulated, f.wall, f.simulated / f.wall, f.startWall,
              static_cast<double>(f.rssStartedKb - f.rssBeforeKb) / apps,
              static_cast<double>(f.rssPeakKb - f.rssBeforeKb) / apps, f.status,
              static_cast<unsigned long long>(f.divergences));
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"prophunt-sim benchmark: simulated seconds per wall second, memory per bot App"};
  int rounds = 4, minutes = 3, players = 10, manyRooms = 50;
  uint64_t seed = 1;
  bool skipMany = false;
  cli.add_option("--rounds", rounds)->capture_default_str();
  cli.add_option("--round-minutes", minutes)->capture_default_str();
  cli.add_option("--players", players)->capture_default_str();
  cli.add_option("--many-rooms", manyRooms, "rooms of the second run")->capture_default_str();
  cli.add_option("--seed", seed)->capture_default_str();
  cli.add_flag("--only-one-room", skipMany, "skip the many-rooms run");
  CLI11_PARSE(cli, argc, argv);

  // The many-rooms run goes first: VmHWM only rises, so the small run's peak would hide in it.
  Figures many;
  if (!skipMany) many = RunOnce(manyRooms, players, rounds, minutes, seed);
  const Figures one = RunOnce(1, players, rounds, minutes, seed);
  std::printf("prophunt-sim, %d round%s of %d min, %d bots per room, seed %llu\n", rounds, rounds == 1 ? "" : "s",
              minutes, players, static_cast<unsigned long long>(seed));
  Report("1 room", 1, players, one);
  if (!skipMany) Report(fmt::format("{} rooms", manyRooms).c_str(), manyRooms, players, many);
  const bool goal = one.status == sim::kExitOk && one.wall < 2.0;
  std::printf("goal (one room's match in under 2 s of wall time): %s (%.2f s)\n", goal ? "met" : "missed", one.wall);
  return one.status == sim::kExitOk && (skipMany || many.status == sim::kExitOk) ? 0 : 1;
}
