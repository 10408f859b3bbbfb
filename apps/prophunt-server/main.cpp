// prophunt-server: the dedicated room server (ENet over UDP, regions, lobby, rooms).
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "platform/studio/studio_service.h"
#include "server/server_loop.h"

namespace {

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "written from a signal handler");
void OnSignal(int) {
  g_stop.store(true);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"prophunt dedicated room server"};
  prophunt_server::ServerConfig config;
  std::string log_level = "info";
  uint16_t metrics_port = 0;
  app.add_option("--port", config.port, "UDP port; 0 picks a free one and prints it")
      ->capture_default_str();
  app.add_option("--bind", config.bind, "address to listen on")->capture_default_str();
  app.add_option("--regions", config.regions, "region codes served, e.g. eu,us,asia (default: any)")
      ->delimiter(',');
  app.add_option("--max-clients", config.max_clients, "connected clients at most")
      ->check(CLI::Range(1, 4000))
      ->capture_default_str();
  auto* metrics = app.add_option("--metrics-port", metrics_port,
                                 "HTTP port of the Prometheus metrics (/metrics); 0: a free one");
  app.add_option("--metrics-bind", config.metrics_bind,
                 "address of the metrics endpoint; it has no access control")
      ->capture_default_str();
  app.add_option("--send-interval-ms", config.send_interval_ms,
                 "batch each client's outgoing messages per interval; 0 sends at once")
      ->check(CLI::Range(0, 1000))
      ->capture_default_str();
  app.add_option("--max-clients-per-address", config.max_clients_per_address,
                 "connections one host may hold, handshakes included")
      ->check(CLI::Range(1, 4000))
      ->capture_default_str();
  app.add_option("--idle-timeout-s", config.idle_timeout_s,
                 "drop a client in neither lobby nor room this long")
      ->capture_default_str();
  app.add_option("--max-app-versions", config.max_app_versions,
                 "app versions held at once; hellos of another are refused")
      ->capture_default_str();
  app.add_option("--message-rate", config.message_rate, "messages per second per client")
      ->capture_default_str();
  app.add_option("--byte-rate", config.byte_rate, "bytes per second per client")
      ->capture_default_str();
  app.add_option("--max-queued-bytes", config.max_queued_bytes_per_client,
                 "unread bytes a client may leave waiting (5 s grace)")
      ->capture_default_str();
  app.add_option("--max-queued-bytes-total", config.max_queued_bytes_total,
                 "unread bytes of all clients together; over it the biggest backlogs go")
      ->capture_default_str();
  app.add_option("--max-buffered-bytes", config.max_buffered_bytes_total,
                 "spawns and buffered calls held for joiners, all rooms")
      ->capture_default_str();
  uint16_t http_port = 0;
  std::string studio_config;
  auto* http = app.add_option("--http-port", http_port,
                              "TCP port of the studio HTTP service (adverts, remote configuration)");
  app.add_option("--studio-config", studio_config,
                 "JSON file of the studio service's inventory and configuration (default: built in)");
  app.add_option("--log-level", log_level, "debug, info, warn or error")
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}))
      ->capture_default_str();
  CLI11_PARSE(app, argc, argv);
  if (*metrics) config.metrics_port = metrics_port;

  // Logs go to stderr; stdout carries only the start-up lines that tools read.
  spdlog::set_default_logger(spdlog::stderr_color_mt("prophunt-server"));
  spdlog::set_level(spdlog::level::from_str(log_level));

  std::string error;
  std::unique_ptr<studio::StudioService> studio_service;
  if (*http) {
    studio::StudioConfig inventory = studio::DefaultStudioConfig();
    if (!studio_config.empty()) {
      std::ifstream file(studio_config, std::ios::binary);
      std::ostringstream text;
      text << file.rdbuf();
      auto parsed = file ? studio::ParseStudioConfig(text.str(), &error) : std::nullopt;
      if (!parsed) {
        spdlog::error("--studio-config {}: {}", studio_config, file ? error : "cannot be read");
        return 1;
      }
      inventory = std::move(*parsed);
    }
    studio_service = studio::StudioService::Start(std::move(inventory), config.bind, http_port, &error);
    if (!studio_service) {
      spdlog::error("{}", error);
      return 1;
    }
  }
  auto loop = prophunt_server::ServerLoop::Create(config, &error);
  if (!loop) {
    spdlog::error("{}", error);
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  std::printf("prophunt-server listening on %s:%u\n", config.bind.c_str(), loop->port());
  if (loop->metrics_port() != 0) {
    std::printf("prophunt-server metrics on http://%s:%u/metrics\n", config.metrics_bind.c_str(),
                loop->metrics_port());
  }
  if (studio_service)
    std::printf("prophunt-server studio service on http://%s:%u/\n", config.bind.c_str(),
                studio_service->port());
  std::fflush(stdout);
  spdlog::info("listening on {}:{} (regions: {}, max clients {}, send interval {} ms)", config.bind,
               loop->port(),
               config.regions.empty() ? "any" : fmt::format("{}", fmt::join(config.regions, ",")),
               config.max_clients, config.send_interval_ms);
  loop->Run(g_stop);
  spdlog::info("stopped");
  return 0;
}
