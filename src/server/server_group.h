#pragma once
// A master and N game servers in one process: each game server on its own thread with its
// own ENet host and port. They share nothing on the relay path; the master learns rooms and
// load from the game servers' reports, posted to its loop.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "server/server_loop.h"

namespace prophunt_server {

// What each of `game_servers` holds of a group's `max_clients`: an even share and a quarter
// more, rounded up (never more than the group). Rooms are placed by load when created and fill
// afterwards, so the servers are seldom exactly even; the master's own limit stays the group's.
size_t GameServerShare(size_t max_clients, size_t game_servers);

class ServerGroup {
 public:
  // The master binds config.port; game server i binds config.port + 1 + i (all free ports
  // when config.port is 0). config.max_clients counts the group's players: the master holds
  // that many (a player keeps its link to the master while in a room) and each game server
  // GameServerShare of them. Clients dial game servers at `public_host`. config.token_key must
  // hold the key. config.metrics_port, if set, serves every server's metrics, labelled by
  // role and game server. nullptr with *error on failure.
  static std::unique_ptr<ServerGroup> Create(const ServerConfig& config, size_t game_servers,
                                             const std::string& public_host, std::string* error);

  ServerLoop& master() { return *master_; }
  ServerLoop& game_server(size_t i) { return *games_[i]; }
  size_t game_servers() const { return games_.size(); }
  uint16_t metrics_port() const { return endpoint_ ? endpoint_->port() : 0; }
  // Every server's latest figures, the master first.
  std::vector<LabeledMetrics> Metrics() const;

  // Runs the game servers on their threads and the master on this one until `stop`.
  void Run(const std::atomic<bool>& stop);

 private:
  ServerGroup() = default;
  std::unique_ptr<ServerLoop> master_;
  std::vector<std::unique_ptr<ServerLoop>> games_;
  std::unique_ptr<MetricsEndpoint> endpoint_;  // reads the loops, so it goes first
};

}  // namespace prophunt_server
