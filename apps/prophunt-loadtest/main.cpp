// prophunt-loadtest: the relay load workload with real room-service clients. Against a
// running server (--server), a server it starts (--spawn-server, with --game-servers N a
// master and N game servers whose handoffs the clients follow), or by default a server
// embedded in a thread of this process.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "loadtest/harness.h"
#include "platform/room/address.h"
#include "platform/room/protocol.h"
#include "loadtest/proc_stats.h"
#include "loadtest/room_connections.h"
#include "server/server_loop.h"
#include "loadtest/server_process.h"

// Measures a room server under load: it parses the workload, settles on one of three servers, runs
// the clients against it and prints a report. Each branch leaves the same things behind for the
// run: host, port, mode and a target naming what to measure. The connections are then made from
// host and port alone, so the workload is the same for all three. A started or embedded server is
// stopped only after the run. A malformed --server returns 2, a server that does not start returns
// 1.
int main(int argc, char** argv) {
  CLI::App app{"Room service load workload"};
  loadtest::Params params;
  loadtest::AddWorkloadOptions(app, params);
  std::string server_text, spawn_path, server_log_level = "warn";
  int server_pid = 0;
  int send_interval_ms = 0;
  int game_servers = 0;
  std::vector<int> server_cpus;
  app.add_option("--server", server_text, "HOST:PORT of a running prophunt-server");
  app.add_option("--server-pid", server_pid, "its pid, for CPU and memory figures");
  app.add_option("--spawn-server", spawn_path,
                 "start this prophunt-server on 127.0.0.1 for the run")
      ->excludes("--server");
  app.add_option("--send-interval-ms", send_interval_ms,
                 "batching interval of a started or embedded server")
      ->check(CLI::Range(0, 1000));
  app.add_option("--game-servers", game_servers,
                 "start the server as a master with this many game servers (a fresh token key "
                 "in a temporary file)")
      ->check(CLI::Range(0, 64))
      ->needs("--spawn-server");
  loadtest::AddServerCpusOption(app, server_cpus)->needs("--spawn-server");
  app.add_option("--server-log-level", server_log_level,
                 "log level of a started or embedded server")
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}));
  CLI11_PARSE(app, argc, argv);

  // ENet peers as the bare relay has them (1024 for the default 500 clients): the server
  // adds 16 to max-clients.
  const size_t max_clients = std::max<size_t>(1024, params.Clients() + 16) - 16;
  // The workload may ask for more than a player sends; the server's budget follows it.
  const double message_rate = std::max(500.0, 4 * params.rate);
  // The floor is 524288 bytes a second; above it the budget is two payloads for each message
  // allowed. With a rate of 200, message_rate is max(500, 800) = 800, which makes the second term
  // 1600 payloads a second.
  const double byte_rate = std::max(512.0 * 1024, message_rate * 2 * loadtest::kPayloadSize);
  std::string host = "127.0.0.1";
  uint16_t port = 0;
  std::string mode;
  std::unique_ptr<loadtest::ServerProcess> child;
  std::unique_ptr<prophunt_server::ServerLoop> embedded;
  std::atomic<bool> stop_embedded{false};
  // Doubles as the start signal: 0 means the embedded thread has not stored its id yet, and main
  // yields until it has, so target.tid is never filled with 0 in that mode.
  std::atomic<int> embedded_tid{0};
  std::thread embedded_thread;
  loadtest::ServerTarget target;

  if (!server_text.empty()) {
    const auto address = room::ParseHostPort(server_text);
    if (!address) {
      std::fprintf(stderr, "--server wants HOST:PORT: %s\n", address.error().c_str());
      return 2;
    }
    host = address->host;
    port = address->port;
    // Stays 0 unless --server-pid was given: the address alone does not tell which process is
    // listening.
    target.pid = server_pid;
    mode = "external";
  } else if (!spawn_path.empty()) {
    // Port 0 lets the server pick a free port, which child->port() reports afterwards. The limit
    // per address equals the total limit because all the clients connect from 127.0.0.1.
    std::vector<std::string> argv{
        spawn_path, "--port", "0", "--bind", "127.0.0.1", "--max-clients",
        std::to_string(max_clients), "--max-clients-per-address", std::to_string(max_clients),
        "--message-rate", std::to_string(message_rate), "--byte-rate", std::to_string(byte_rate),
        "--send-interval-ms", std::to_string(send_interval_ms),
        "--log-level", server_log_level};
    std::unique_ptr<loadtest::TokenKeyFile> key;
    if (game_servers > 0) {
      key = loadtest::TokenKeyFile::Create();
      if (!key) {
        std::fprintf(stderr, "could not write a token key file\n");
        return 1;
      }
      argv.insert(argv.end(), {"--game-servers", std::to_string(game_servers),
                               "--token-key-file", key->path()});
    }
    // The key file has to exist while the server starts, so it is removed after this call, yet
    // before the null check, so that a failed start does not leave it behind.
    child = loadtest::ServerProcess::Start(argv, std::chrono::seconds(10), server_cpus);
    if (key) key->Remove();  // read by now, or the server is not coming
    if (!child) {
      std::fprintf(stderr, "could not start %s\n", spawn_path.c_str());
      return 1;
    }
    port = child->port();
    target.pid = child->pid();
    mode = "process";
  } else {
    spdlog::set_default_logger(spdlog::stderr_color_mt("embedded-server"));
    spdlog::set_level(spdlog::level::from_str(server_log_level));
    prophunt_server::ServerConfig config;
    config.bind = "127.0.0.1";
    config.port = 0;
    config.max_clients = max_clients;
    config.max_clients_per_address = max_clients;  // every client comes from this host
    config.message_rate = message_rate;
    config.byte_rate = byte_rate;
    config.send_interval_ms = send_interval_ms;
    std::string error;
    // The port is read from the loop before its thread starts; from then on main leaves the loop
    // alone until the thread has been joined.
    embedded = prophunt_server::ServerLoop::Create(config, &error);
    if (!embedded) {
      std::fprintf(stderr, "embedded server: %s\n", error.c_str());
      return 1;
    }
    port = embedded->port();
    // The lambda holds references to locals of main, so the thread must be joined before main
    // returns normally.
    embedded_thread = std::thread([&] {
      embedded_tid.store(loadtest::CurrentThreadId());
      embedded->Run(stop_embedded);
    });
    while (embedded_tid.load() == 0) std::this_thread::yield();
    target.pid = getpid();
    target.tid = embedded_tid.load();
    mode = "embedded";
  }

  // The factory ignores its argument: each call makes a new set of connections to the same host
  // and port.
  auto report = loadtest::Run(
      params, [&](int) { return loadtest::MakeRoomConnections(host, port); }, target);
  report["server_mode"] = mode;
  if (game_servers > 0) report["game_servers"] = game_servers;
  if (!server_cpus.empty()) report["server_cpus"] = server_cpus;
  // An external server never received this option, so reporting it there would describe a setting
  // that was not in force.
  if (send_interval_ms > 0 && mode != "external") report["send_interval_ms"] = send_interval_ms;
  if (embedded) {
    // The process's peak memory includes the load tool's own.
    report["server"]["peak_rss_includes_load_tool"] = true;
    // The order matters: the flag ends Run, the join waits for the thread to finish, and only then
    // are the counters read, when nothing changes them any more.
    stop_embedded.store(true);
    embedded_thread.join();
    auto counters = embedded->Metrics().server;
    report["server_counters"] = {{"messages_in", counters.messages_in},
                                 {"messages_out", counters.messages_out},
                                 {"rejected", counters.rejected_total()},
                                 {"kicked", counters.kicked}};
  }
  if (child) child->Stop();
  report["versions"] = {{"protocol", room::kProtocolVersion}};
  return loadtest::PrintReport("prophunt", report);
}
