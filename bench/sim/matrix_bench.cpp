// The loss and latency matrix: seeded matches of 5 to 10 bots in both modes at one-way
// latencies of 0, 100, 400 and 1500 ms (jitter a quarter of the latency) and unreliable loss
// of 0, 10 and 30 %, the others joining within one round trip. Each match plays on an
// embedded server of its own, on worker threads. Per cell: divergences, lost and ghost
// records, rounds closed twice, stuck rooms; the goal is 0 of each. Exit 1 when one is not.
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "sim/runner.h"
#include "sim/threads.h"

int main(int argc, char** argv) {
  CLI::App cli{"Seeded matches across latency, jitter and loss, both modes"};
  int perCell = 100;
  int threads = 3;
  uint64_t seed = 1;
  int rounds = 2;
  std::vector<double> latencies{0, 100, 400, 1500};
  std::vector<double> losses{0, 0.1, 0.3};
  std::vector<std::string> modes{"PropHunt", "CaptureArea"};
  bool churn = false;
  cli.add_option("--per-cell", perCell, "matches per cell")->check(CLI::Range(1, 10000));
  cli.add_option("--threads", threads, "worker threads")->check(CLI::Range(1, 256));
  cli.add_option("--seed", seed, "seed of a cell's first match");
  cli.add_option("--rounds", rounds, "rounds of one minute per match")->check(CLI::Range(1, 10));
  cli.add_option("--latency-ms", latencies, "one-way latencies");
  cli.add_option("--loss", losses, "unreliable loss shares");
  cli.add_option("--modes", modes, "PropHunt, CaptureArea");
  cli.add_flag("--churn", churn,
               "a player leaves (some come back), the master leaves, a phone pauses, in the first "
               "round");
  CLI11_PARSE(cli, argc, argv);

  std::printf(
      "| mode | one way ms | jitter ms | loss %% | matches | divergences | lost records | ghost "
      "records | rounds closed twice | stuck | wall s |\n|---|---|---|---|---|---|---|---|---|---|"
      "---|\n");
  bool clean = true;
  for (const std::string& mode : modes)
    for (double latency : latencies)
      for (double loss : losses) {
        sim::ThreadedRun cell;
        // The players cycle through 5 to 10 across the cell's matches.
        for (int players = 5; players <= 10; ++players) {
          const int share = perCell / 6 + (players - 5 < perCell % 6 ? 1 : 0);
          if (share == 0) continue;
          sim::SimOptions o;
          o.mode = mode;
          o.players = players;
          o.rooms = share;
          o.rounds = rounds;
          o.roundMinutes = 1;
          o.latencyMs = latency;
          o.jitterMs = latency / 4;
          o.loss = loss;
          o.joinWithinMs = std::max(2 * latency, 50.0);
          o.seed = seed + static_cast<uint64_t>(players) * 100000;
          o.churn = churn;
          o.story = false;
          o.progress = false;
          sim::ThreadedRun part = sim::RunRoomsOnThreads(o, threads);
          for (sim::RoomFigures& r : part.rooms) {
            if (r.status != sim::kExitOk)
              std::fprintf(stderr, "%s %.0f ms %.0f%%: %d players, seed %llu: exit %d\n%s",
                           mode.c_str(), latency, loss * 100, players,
                           static_cast<unsigned long long>(r.seed), r.status, r.story.c_str());
            cell.rooms.push_back(std::move(r));
          }
          cell.wallSeconds += part.wallSeconds;
        }
        clean = clean && cell.Status() == sim::kExitOk;
        std::printf("| %s | %.0f | %.0f | %.0f | %zu | %llu | %llu | %llu | %llu | %d | %.1f |\n",
                    mode.c_str(), latency, latency / 4, loss * 100, cell.rooms.size(),
                    static_cast<unsigned long long>(cell.Divergences()),
                    static_cast<unsigned long long>(cell.LostRecords()),
                    static_cast<unsigned long long>(cell.GhostRecords()),
                    static_cast<unsigned long long>(cell.RoundsClosedTwice()), cell.Stuck(),
                    cell.wallSeconds);
        std::fflush(stdout);
      }
  return clean ? 0 : 1;
}
