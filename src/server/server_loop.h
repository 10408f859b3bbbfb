#pragma once
// The dedicated server's event loop: room::Server over the ENet transport on one thread,
// with the metrics endpoint on a thread of its own. prophunt-server runs it on its main
// thread; prophunt-loadtest embeds it in a thread when given no --server.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/directory.h"
#include "server/metrics.h"

namespace prophunt_server {

struct ServerConfig {
  std::string bind = "0.0.0.0";
  uint16_t port = 5055;              // 0: a free port, see ServerLoop::port()
  std::vector<std::string> regions;  // empty: any region
  // Clients this server holds at most (its ENet host has a few slots more, to say it is full).
  // A game server's limit reaches its master, which sends it nobody once it is full.
  size_t max_clients = 1000;
  std::optional<uint16_t> metrics_port;  // none: no endpoint; 0: a free port
  // The endpoint has no access control, so it stays on the loopback unless told otherwise.
  std::string metrics_bind = "127.0.0.1";
  int send_interval_ms = 0;  // 0: every message leaves at once; N: per-peer batches every N ms
  // Abuse limits; the defaults are far above honest play (see room::ServerOptions).
  size_t max_clients_per_address = 32;
  double idle_timeout_s = 120;
  size_t max_app_versions = 16;
  double message_rate = 500, byte_rate = 512 * 1024;
  size_t max_queued_bytes_per_client = 4 * 1024 * 1024;
  size_t max_queued_bytes_total = 512 * 1024 * 1024;
  size_t max_buffered_bytes_total = 256 * 1024 * 1024;
  // Rooms on game servers (see room::ServerOptions): a master lists its game servers; a game
  // server has an id and a place for its reports. Both sign or check join tokens with the key.
  std::vector<room::GameServerAddress> game_servers;
  std::optional<uint32_t> game_server_id;
  std::function<void(room::GameServerReport)> report;
  std::vector<uint8_t> token_key;
  double token_lifetime_s = 30;
  // Servers of one process share this clock, so a token's expiry means the same to all of
  // them. Default: the time Run starts.
  std::optional<std::chrono::steady_clock::time_point> epoch;
  // Copy every room and its members for Rooms() every 100 ms: for tests that hold clients
  // against the server's truth; a serving loop has no reader for it.
  bool publish_rooms = false;
  // Servers in different processes: the server's clock reads wall-clock seconds (steadily
  // from the system clock at start), so a token's expiry means the same on every host.
  bool wall_clock = false;
  // Several hosts: the room directory this master reads (no game_servers needed) or this
  // game server (game_server_id set) publishes to, reached at public_host and its port.
  std::shared_ptr<Directory> directory;
  DirectoryTiming directory_timing;
  std::string public_host = "127.0.0.1";
  // Where this server's lines go (from its own thread); null: spdlog's default logger.
  room::LogSink log;
};

// `sink` with `prefix` before every line; a null sink stands for spdlog's default logger.
room::LogSink PrefixedLog(room::LogSink sink, std::string prefix);

class ServerLoop {
 public:
  // Binds the game port (and the metrics port). nullptr with *error on failure.
  static std::unique_ptr<ServerLoop> Create(const ServerConfig& config, std::string* error);
  ~ServerLoop();

  uint16_t port() const;
  uint16_t metrics_port() const;  // 0 when there is no endpoint
  // A game server's run, fresh at every Create (0 for a master or lone server).
  uint64_t instance() const;

  // Serves until `stop` turns true, then tells every client (ServerShutdown), waits up to a
  // second for them to hear it, and returns.
  void Run(const std::atomic<bool>& stop);

  MetricsSnapshot Metrics() const { return board_.Read(); }
  // From any thread: a read or write of the shared room directory failed.
  void CountDirectoryError() { board_.CountDirectoryError(); }
  // The rooms and their members as the loop last published them (every 100 ms, with
  // config.publish_rooms; empty without).
  std::vector<room::RoomSnapshot> Rooms() const {
    std::lock_guard lock(rooms_mutex_);
    return rooms_;
  }

  // Master: a game server's report, from any thread; the loop applies it before its next pass.
  void Post(room::GameServerReport report);

 private:
  struct Impl;
  explicit ServerLoop(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  MetricsBoard board_;
  std::mutex inbox_mutex_;
  std::vector<room::GameServerReport> inbox_;
  std::unique_ptr<MetricsEndpoint> endpoint_;  // reads board_, so it goes first
  mutable std::mutex rooms_mutex_;
  std::vector<room::RoomSnapshot> rooms_;
};

}  // namespace prophunt_server
