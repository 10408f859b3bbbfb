/*
 * Builds a master and its game servers from one config and runs them in one process. Create makes
 * the game servers first, since the master's list needs the port and instance each one ended up
 * with, then the master, then an optional metrics endpoint for the group. Reports travel from a
 * game server's callback into the master's inbox, so no game loop may run before master_ is set.
 */
#include "server/server_group.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <fmt/format.h>

namespace prophunt_server {

// Rounds 5 * max_clients / (4 * game_servers) up: 1000 clients on 4 servers give 5015 / 16 = 313
// each. One server would get 1250, which min cuts back to 1000.
size_t GameServerShare(size_t max_clients, size_t game_servers) {
  if (game_servers == 0) return max_clients;
  return std::min(max_clients, (5 * max_clients + 4 * game_servers - 1) / (4 * game_servers));
}

std::unique_ptr<ServerGroup> ServerGroup::Create(const ServerConfig& config, size_t game_servers,
                                                 const std::string& public_host,
                                                 std::string* error) {
  std::unique_ptr<ServerGroup> group(new ServerGroup());
  const auto epoch = std::chrono::steady_clock::now();
  ServerConfig master_config = config;
  master_config.epoch = epoch;
  master_config.metrics_port.reset();  // the group's endpoint serves them all
  const size_t share = GameServerShare(config.max_clients, game_servers);
  for (size_t i = 0; i < game_servers; ++i) {
    ServerConfig game = config;
    game.max_clients = share;
    game.epoch = epoch;
    // Port 0 must stay 0, or the sum would ask for the fixed ports 1, 2 and so on.
    game.port = config.port == 0 ? 0 : static_cast<uint16_t>(config.port + 1 + i);
    game.metrics_port.reset();
    game.game_servers.clear();
    game.game_server_id = static_cast<uint32_t>(i + 1);
    ServerGroup* self = group.get();  // the master exists before any loop runs
    game.report = [self](room::GameServerReport report) { self->master_->Post(std::move(report)); };
    auto loop = ServerLoop::Create(game, error);
    if (!loop) return nullptr;
    master_config.game_servers.push_back(room::GameServerAddress{
        *game.game_server_id, fmt::format("{}:{}", public_host, loop->port()), loop->instance(),
        share});
    group->games_.push_back(std::move(loop));
  }
  group->master_ = ServerLoop::Create(master_config, error);
  if (!group->master_) return nullptr;
  // Comes last because the endpoint's callback reads master_ and games_ through Metrics().
  if (config.metrics_port) {
    const ServerGroup* self = group.get();
    group->endpoint_ = MetricsEndpoint::Start(
        config.metrics_bind, *config.metrics_port,
        [self] {
          const std::vector<LabeledMetrics> all = self->Metrics();
          return FormatMetrics(all);
        },
        error);
    if (!group->endpoint_) return nullptr;
  }
  return group;
}

std::vector<LabeledMetrics> ServerGroup::Metrics() const {
  std::vector<LabeledMetrics> all;
  all.push_back({{{"role", "master"}}, master_->Metrics()});
  for (size_t i = 0; i < games_.size(); ++i)
    all.push_back(
        {{{"role", "game"}, {"game_server", std::to_string(i + 1)}}, games_[i]->Metrics()});
  return all;
}

void ServerGroup::Run(const std::atomic<bool>& stop) {
  std::vector<std::thread> threads;
  for (auto& game : games_) threads.emplace_back([&stop, loop = game.get()] { loop->Run(stop); });
  master_->Run(stop);
  // The threads hold a reference to stop and raw pointers into games_, so Run must not return
  // before them.
  for (std::thread& t : threads) t.join();
}

}  // namespace prophunt_server
