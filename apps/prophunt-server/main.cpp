// prophunt-server: the dedicated room server (ENet over UDP, regions, lobby, rooms).
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>

#include "platform/studio/studio_service.h"
#include "server/redis_directory.h"
#include "server/server_group.h"
#include "server/server_loop.h"

namespace {

// Runs the room server in one of two shapes: a ServerGroup, which is a master and its game servers
// in one process, or a single ServerLoop, which may also take the role of master or game server on
// a shared Redis directory. The options fill one ServerConfig, the checks that span several
// options follow, and then the chosen server is created, announced on stdout and run. A signal
// sets this flag, which both Run calls are given to know when to stop. An optional studio HTTP
// service starts before either.
std::atomic<bool> g_stop{false};
// A handler may interrupt the very thread that is using the flag; an atomic built on a lock could
// then deadlock, so the build fails where that would be the case.
static_assert(std::atomic<bool>::is_always_lock_free, "written from a signal handler");
// Does no more than set the flag, since logging, allocating or locking is not allowed in a signal
// handler. The shutdown itself happens in the code that reads the flag.
void OnSignal(int) {
  g_stop.store(true);
}

// The join token key: the file's bytes, or else PROPHUNT_TOKEN_KEY's. Never logged.
bool ReadTokenKey(const std::string& file_name, std::vector<uint8_t>& key, std::string& error) {
  std::string text;
  // A named file wins outright: if it cannot be read the call fails and does not fall back to the
  // environment, so a mistyped path cannot start a server with another key.
  if (!file_name.empty()) {
    std::ifstream file(file_name, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    // Tests file and not read: copying an empty file sets the fail bit on the receiving stream,
    // while file stays good. An empty file therefore gets past this point and is judged by the
    // length check.
    if (!file) {
      error = "--token-key-file " + file_name + " cannot be read";
      return false;
    }
    // Line ends at the end of the file are dropped, because editors add them and they would make
    // the key differ from the same text given elsewhere: "abc\r\n" counts as "abc". The
    // environment's value is taken as it stands.
    text = read.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  } else if (const char* env = std::getenv("PROPHUNT_TOKEN_KEY")) {
    text = env;
  } else {
    error = "a master or game server needs a join token key: --token-key-file FILE or "
            "PROPHUNT_TOKEN_KEY";
    return false;
  }
  // Measured after the trimming, so trailing line ends do not help a short key to pass.
  if (text.size() < room::kMinTokenKeyBytes) {
    error = "the join token key is shorter than " + std::to_string(room::kMinTokenKeyBytes) +
            " bytes";
    return false;
  }
  // The caller's key is written only here, after the checks; on failure it keeps what it held and
  // error says why.
  key.assign(text.begin(), text.end());
  return true;
}

// Game servers that name no id pick one at random; two alike among a fleet are unlikely
// (2^31 ids); a fleet manager that numbers its servers passes --id.
uint32_t RandomId() {
  std::random_device device;
  // Starts at 1 because main reads an id of 0 as "none given". The upper bound is the one --id
  // accepts.
  return std::uniform_int_distribution<uint32_t>(1, 0x7fffffff)(device);
}

constexpr double kDirectoryTimeoutS = 0.5;  // a directory call waits this long at most

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"prophunt dedicated room server"};
  prophunt_server::ServerConfig config;
  std::string log_level = "info";
  // Kept apart from config because 0 is a valid request here (a free port). Whether the option was
  // given at all is read from the option object, and only then is the value copied into config.
  uint16_t metrics_port = 0;
  app.add_option("--port", config.port, "UDP port; 0 picks a free one and prints it")
      ->capture_default_str();
  app.add_option("--bind", config.bind, "address to listen on")->capture_default_str();
  app.add_option("--regions", config.regions, "region codes served, e.g. eu,us,asia (default: any)")
      ->delimiter(',');
  app.add_option("--max-clients", config.max_clients,
                 "connected clients at most; with --game-servers N, players of the whole group: "
                 "the master holds this many and each game server an even share and a quarter "
                 "more; with --role, this process's own")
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
  // The pointer is kept to tell "not given" from "given as 0"; without the option no studio
  // service starts.
  auto* http = app.add_option("--http-port", http_port,
                              "TCP port of the studio HTTP service (adverts, remote configuration)");
  app.add_option("--studio-config", studio_config,
                 "JSON file of the studio service's inventory and configuration (default: built in)");
  app.add_option("--log-level", log_level, "debug, info, warn or error")
      ->check(CLI::IsMember({"debug", "info", "warn", "error"}))
      ->capture_default_str();
  size_t game_servers = 0;
  std::string token_key_file, public_host = "127.0.0.1";
  app.add_option("--game-servers", game_servers,
                 "run a master and this many game servers, each on its own thread and port "
                 "(the ports after --port); 0: one server for everything")
      ->check(CLI::Range(0, 64))
      ->capture_default_str();
  app.add_option("--token-key-file", token_key_file,
                 "file holding the key that signs join tokens (else PROPHUNT_TOKEN_KEY)");
  app.add_option("--public-host", public_host,
                 "host clients dial to reach the game servers")
      ->capture_default_str();
  std::string role, directory_url;
  uint32_t game_server_id = 0;
  app.add_option("--role", role,
                 "with --directory: master (lobby and matchmaking) or game (holds rooms)")
      ->check(CLI::IsMember({"master", "game"}));
  app.add_option("--directory", directory_url,
                 "the room directory shared by masters and game servers: redis://HOST:PORT");
  app.add_option("--id", game_server_id,
                 "game server id in the directory (default: a random one)")
      ->check(CLI::Range(uint32_t{1}, uint32_t{0x7fffffff}));
  // A reference into config, so the timing options below write straight to what the server will be
  // given.
  prophunt_server::DirectoryTiming& timing = config.directory_timing;
  app.add_option("--directory-ttl-s", timing.ttl_s,
                 "a game server's directory entry outlives its last heartbeat this long")
      ->check(CLI::Range(0.1, 3600.0))
      ->capture_default_str();
  app.add_option("--heartbeat-s", timing.heartbeat_s, "seconds between a game server's heartbeats")
      ->check(CLI::Range(0.01, 3600.0))
      ->capture_default_str();
  app.add_option("--directory-poll-s", timing.poll_s, "seconds between a master's reads")
      ->check(CLI::Range(0.01, 3600.0))
      ->capture_default_str();
  app.add_option("--directory-grace-s", timing.grace_s,
                 "a master keeps listing what it last read this long while the directory is down")
      ->check(CLI::Range(0.0, 3600.0))
      ->capture_default_str();
  // Returns from main on bad options and also after --help, so nothing below runs in those cases.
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
      // An unreadable file is turned into an empty result, so one check covers both failures; the
      // message then picks between the parser's error and "cannot be read".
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
  // The braces zero the structure: no extra signals are blocked and SA_RESTART is off, so a
  // blocking system call that a signal interrupts can return early instead of being resumed.
  struct sigaction action {};
  action.sa_handler = OnSignal;
  // True when exactly one of the two was given: a role needs a directory to work on, and a
  // directory needs to know the role.
  if (role.empty() != directory_url.empty()) {
    spdlog::error("--role and --directory go together");
    return 1;
  }
  if (!role.empty()) {
    if (game_servers > 0) {
      spdlog::error("--game-servers runs one process; with --directory use --role");
      return 1;
    }
    // With a heartbeat of 5 s and a lifetime of 3 s, the entry of a healthy game server would be
    // gone for 2 s out of every 5. Equal values are refused too, as they leave no margin.
    if (timing.heartbeat_s >= timing.ttl_s) {
      spdlog::error("--heartbeat-s must be shorter than --directory-ttl-s");
      return 1;
    }
    // Both steps report through error, so one message serves either. The key is not read when the
    // URL is already wrong.
    auto address = prophunt_server::ParseDirectoryUrl(directory_url, &error);
    if (!address || !ReadTokenKey(token_key_file, config.token_key, error)) {
      spdlog::error("{}", error);
      return 1;
    }
    config.directory =
        std::make_shared<prophunt_server::RedisDirectory>(*address, kDirectoryTimeoutS);
    config.wall_clock = true;
    config.public_host = public_host;
    // Only a game server gets an id. A master leaves the field unset, and the start-up lines below
    // use that to tell the two apart.
    if (role == "game") config.game_server_id = game_server_id ? game_server_id : RandomId();
  }
  // Reached only without --role, which was ruled out above, so the key is read once, by one branch
  // or the other.
  if (game_servers > 0) {
    if (!ReadTokenKey(token_key_file, config.token_key, error)) {
      spdlog::error("{}", error);
      return 1;
    }
    auto group =
        prophunt_server::ServerGroup::Create(config, game_servers, public_host, &error);
    if (!group) {
      spdlog::error("{}", error);
      return 1;
    }
    // Installed once the servers exist and before the start-up lines: an interrupt during creation
    // ends the process at once, while a tool that has read the lines can already ask for an
    // orderly stop.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // Prints the port really bound, which is how a caller that asked for port 0 learns it.
    std::printf("prophunt-server listening on %s:%u\n", config.bind.c_str(),
                group->master().port());
    for (size_t i = 0; i < group->game_servers(); ++i)
      std::printf("prophunt-server game server %zu on %s:%u\n", i + 1, config.bind.c_str(),
                  group->game_server(i).port());
    if (group->metrics_port() != 0)
      std::printf("prophunt-server metrics on http://%s:%u/metrics\n", config.metrics_bind.c_str(),
                  group->metrics_port());
    // Output to a pipe is buffered in full, and Run does not return until the server stops;
    // without the flush a tool waiting for these lines would not see them.
    std::fflush(stdout);
    group->Run(g_stop);  // each server logs its start and its shutdown
    return 0;
  }
  // Serves both the plain server and the --role ones; they differ only in what config holds.
  auto loop = prophunt_server::ServerLoop::Create(config, &error);
  if (!loop) {
    spdlog::error("{}", error);
    return 1;
  }
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  std::printf("prophunt-server listening on %s:%u\n", config.bind.c_str(), loop->port());
  if (config.game_server_id)
    std::printf("prophunt-server game server %u on %s:%u\n", *config.game_server_id,
                config.bind.c_str(), loop->port());
  // A metrics port of 0 at this point means there is no endpoint; a requested free port has been
  // replaced by the real one.
  if (loop->metrics_port() != 0) {
    std::printf("prophunt-server metrics on http://%s:%u/metrics\n", config.metrics_bind.c_str(),
                loop->metrics_port());
  }
  if (studio_service)
    std::printf("prophunt-server studio service on http://%s:%u/\n", config.bind.c_str(),
                studio_service->port());
  std::fflush(stdout);
  // The id brings its own trailing space so that a master leaves no gap: "game 7 on the room
  // directory" against "master on the room directory".
  if (config.directory)
    spdlog::info("{} {}on the room directory {}", role,
                 config.game_server_id ? fmt::format("{} ", *config.game_server_id) : "",
                 directory_url);
  // Blocks until the flag is set. On return the loop is destroyed before the studio service, which
  // was declared earlier and so serves until the end.
  loop->Run(g_stop);
  return 0;
}
