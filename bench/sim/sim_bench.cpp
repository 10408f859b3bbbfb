// Whole matches of bots through prophunt-sim's runner, timed: simulated seconds per wall
// second for 1 room and 50 rooms of 10 bots, and the memory each bot App takes. One thread,
// so the figures are those of one core. Goal: a 4-round match of 10 bots with 3-minute
// rounds (about 15 simulated minutes) in under 2 s of wall time.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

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

Figures RunOnce(const std::string& mode, int rooms, int players, int rounds, int minutes,
                uint64_t seed) {
  sim::SimOptions o;
  o.mode = mode;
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

// The run in a child process of its own, so that its memory figures are its own.
Figures RunApart(const std::string& mode, int rooms, int players, int rounds, int minutes,
                 uint64_t seed) {
  int fds[2];
  if (pipe(fds) != 0) return RunOnce(mode, rooms, players, rounds, minutes, seed);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const Figures f = RunOnce(mode, rooms, players, rounds, minutes, seed);
    const ssize_t n = write(fds[1], &f, sizeof f);
    _exit(n == static_cast<ssize_t>(sizeof f) ? 0 : 1);
  }
  close(fds[1]);
  Figures f;
  f.status = -1;
  if (child > 0 && read(fds[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f.status = -1;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return f;
}

void Report(const char* label, int rooms, int players, const Figures& f) {
  const int apps = rooms * players;
  std::printf(
      "%-14s %5d apps  simulated %7.1f s  wall %7.2f s  %8.2f sim s/wall s  start %5.2f s  "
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
  std::string mode = "PropHunt";
  uint64_t seed = 1;
  bool skipMany = false;
  cli.add_option("--rounds", rounds)->capture_default_str();
  cli.add_option("--round-minutes", minutes)->capture_default_str();
  cli.add_option("--players", players)->capture_default_str();
  cli.add_option("--many-rooms", manyRooms, "rooms of the second run")->capture_default_str();
  cli.add_option("--seed", seed)->capture_default_str();
  cli.add_option("--mode", mode)
      ->check(CLI::IsMember({"PropHunt", "CaptureArea"}))
      ->capture_default_str();
  cli.add_flag("--only-one-room", skipMany, "skip the many-rooms run");
  CLI11_PARSE(cli, argc, argv);

  const Figures one = RunApart(mode, 1, players, rounds, minutes, seed);
  Figures many;
  if (!skipMany) many = RunApart(mode, manyRooms, players, rounds, minutes, seed);
  std::printf("prophunt-sim %s, %d round%s of %d min, %d bots per room, seed %llu\n", mode.c_str(),
              rounds, rounds == 1 ? "" : "s", minutes, players,
              static_cast<unsigned long long>(seed));
  Report("1 room", 1, players, one);
  if (!skipMany) Report(fmt::format("{} rooms", manyRooms).c_str(), manyRooms, players, many);
  // The goal is about the match, whatever a divergence says of the game.
  const bool finished = one.status == sim::kExitOk || one.status == sim::kExitDivergence;
  // Rounds end early when every prop is shot, so the match is also judged at its full length
  // (four rounds of three minutes with their hiding phases and pauses, about 15 minutes).
  constexpr double kFullMatch = 900.0;
  const double rate = one.wall > 0 ? one.simulated / one.wall : 0;
  const double full = rate > 0 ? kFullMatch / rate : 0;
  const bool goal = finished && one.wall < 2.0 && full < 2.0;
  std::printf(
      "goal (a whole match in under 2 s of wall time): %s (%.2f s for %.0f simulated s; "
      "%.2f s for a full %.0f s match at this rate)\n",
      goal ? "met" : "missed", one.wall, one.simulated, full, kFullMatch);
  return finished ? 0 : 1;
}
