// The soak: R rooms of C honest clients against a prophunt-server process on 127.0.0.1 for
// M minutes, with clients leaving their rooms and dropping their connections at random and
// coming back throughout. Every minute: the server's resident set and open descriptors, what
// was sent and delivered, the delivery p99. At the end: reliable deliveries owed and lost.
// Exit 1 when one was lost, duplicated or went astray.
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <CLI/CLI.hpp>

#include "fleet.h"
#include "loadtest/server_process.h"

namespace {

// The key includes its colon. For "VmRSS:    5120 kB", stol skips the blanks and stops at the
// unit, giving 5120. Empty when the file cannot be read or has no such line.
std::optional<long> StatusKb(int pid, const std::string& key) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return std::nullopt;
}

// Uses the error_code overloads, so a process that has gone ends the count instead of throwing.
long OpenDescriptors(int pid) {
  long n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", pid), ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

// Borrows FleetFigures so that the per-minute figure uses the same percentile rule as the final
// one.
double P99Ms(std::vector<uint64_t> v) {
  reliability::FleetFigures f;
  f.latenciesNs = std::move(v);
  return f.P99Ms();
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Honest clients joining and leaving against a prophunt-server for minutes"};
  reliability::FleetOptions fleet;
  fleet.rooms = 50;
  fleet.clients = 10;
  fleet.rate = 2;
  fleet.churnPerMinute = 1;
  fleet.roomPrefix = "soak";
  int minutes = 10;
  std::string serverPath = loadtest::ExecutableDir() + "../../apps/prophunt-server/prophunt-server";
  cli.add_option("--minutes", minutes)->check(CLI::Range(1, 1440));
  cli.add_option("--rooms", fleet.rooms)->check(CLI::Range(1, 1000));
  cli.add_option("--clients", fleet.clients, "per room")->check(CLI::Range(2, 20));
  cli.add_option("--rate", fleet.rate, "events per second per client")->check(CLI::Range(0.1, 100.0));
  cli.add_option("--churn", fleet.churnPerMinute, "leaves per client per minute")
      ->check(CLI::Range(0.0, 60.0));
  cli.add_option("--seed", fleet.seed);
  cli.add_option("--server-path", serverPath, "the prophunt-server to start on 127.0.0.1");
  // Returns from main on a bad option or --help, before any server is started.
  CLI11_PARSE(cli, argc, argv);

  const int total = fleet.rooms * fleet.clients;
  // All clients share one address here, so the per-address limit must cover the whole fleet: 500
  // clients give 564, and 1024 overall. Port 0 lets the system choose, and the port in use is read
  // back below.
  auto server = loadtest::ServerProcess::Start(
      {serverPath, "--port", "0", "--bind", "127.0.0.1", "--max-clients",
       std::to_string(std::max(1024, total + 64)), "--max-clients-per-address",
       std::to_string(total + 64), "--log-level", "warn"},
      std::chrono::seconds(10));
  if (!server) {
    fmt::print(stderr, "could not start {}\n", serverPath);
    return 2;
  }
  fleet.port = server->port();
  reliability::Fleet f(fleet);
  if (!f.Start(120)) {
    fmt::print(stderr, "not every client got into its room within 120 s\n");
    return 1;
  }
  fmt::print("| minute | server RSS KiB | open fds | sent | delivered | p99 ms |\n|---|---|---|---|---|---|\n");
  // Sent and delivered are running totals, but TakeLatencies empties its list, so the p99 covers
  // only the time since the previous row. A memory reading that is unavailable prints as -1.
  const auto line = [&](int minute) {
    fmt::print("| {} | {} | {} | {} | {} | {:.2f} |\n", minute,
               StatusKb(server->pid(), "VmRSS:").value_or(-1), OpenDescriptors(server->pid()),
               f.Sent(), f.Delivered(), P99Ms(f.TakeLatencies()));
    std::fflush(stdout);
  };
  // The baseline row: everyone is in a room and nothing has been sent yet.
  line(0);
  for (int m = 1; m <= minutes; ++m) {
    // Send schedules and stays carry over between calls, so the minutes form one continuous run.
    f.Run(60);
    line(m);
  }
  const reliability::FleetFigures r = f.Finish(5);
  // The kernel's high-water mark for resident memory, read before Stop because the /proc entry
  // goes away with the process.
  const long peak = StatusKb(server->pid(), "VmHWM:").value_or(-1);
  server->Stop();
  fmt::print(
      "{} clients, {} min: {} events sent, {} deliveries owed, {} delivered, {} lost, {} "
      "duplicated, {} astray; {} joins, {} leaves, {} dropped connections, {} failed joins, {} "
      "unexpected disconnects; delivery p50 {:.2f} ms, p99 {:.2f} ms; server peak RSS {} KiB\n",
      total, minutes, r.sent, r.expected, r.delivered, r.lost, r.duplicates, r.strays, r.joins,
      r.leaves, r.drops, r.joinFailures, r.unexpectedDisconnects, r.P50Ms(), r.P99Ms(), peak);
  for (const std::string& lost : r.lostSamples) fmt::print("lost: {}\n", lost);
  // Requiring expected above 0 keeps a run in which no delivery was owed from passing.
  return r.lost == 0 && r.duplicates == 0 && r.strays == 0 && r.expected > 0 ? 0 : 1;
}
