/*
 * Runs game servers in the master's process. The constructor prepares their options and completes
 * the master's, so it must run before the master is built from them. Listen then turns the options
 * into servers, and Service drives them and carries their reports to the master.
 */
#include "sim/game_servers.h"

#include <fmt/format.h>

#include "platform/room/join_token.h"

namespace sim {

EmbeddedGameServers::EmbeddedGameServers(size_t count, room::ServerOptions& master) {
  // A key of this run only: the servers live in this process and nothing outside checks it.
  std::vector<uint8_t> key;
  // Adds whole nonces, so the key may end up longer than the minimum.
  while (key.size() < room::kMinTokenKeyBytes) {
    const auto part = room::RandomNonce();
    key.insert(key.end(), part.begin(), part.end());
  }
  master.token_key = key;
  for (size_t i = 0; i < count; ++i) {
    // Ids start at 1; the first address is game-server-1, the name Listen uses again.
    const uint32_t id = static_cast<uint32_t>(i + 1);
    master.game_servers.push_back(room::GameServerAddress{id, fmt::format("game-server-{}", id)});
    room::ServerOptions game;
    game.game_server_id = id;
    game.token_key = key;
    game.log = master.log;
    // Captures this object, which must stay in place while its servers can report.
    game.report = [this](room::GameServerReport r) { mailbox_.push_back(std::move(r)); };
    options_.push_back(std::move(game));
  }
}

void EmbeddedGameServers::Listen(room::LoopbackNetwork& network) {
  network_ = &network;
  // Moving the options here is only a cast until the server is constructed, so the id can still be
  // read for the name.
  for (room::ServerOptions& game : options_)
    servers_.push_back(std::make_unique<room::Server>(
        network.Listen(fmt::format("game-server-{}", *game.game_server_id)), std::move(game)));
  options_.clear();
}

EmbeddedGameServers::~EmbeddedGameServers() = default;

void EmbeddedGameServers::Service(room::Server& master, double now) {
  // The queue is emptied before the servers run, so what they report in this pass waits for the
  // next call.
  while (!mailbox_.empty()) {
    master.ApplyReport(mailbox_.front());
    mailbox_.pop_front();
  }
  for (auto& server : servers_) server->Service(now);
}

room::AddressConnector EmbeddedGameServers::Connector() {
  // Copies the network pointer now, so Listen must come first.
  return [net = network_](const std::string& address) -> std::unique_ptr<room::ClientTransport> {
    return net->Connect(address);
  };
}

std::vector<room::RoomSnapshot> EmbeddedGameServers::Rooms() const {
  std::vector<room::RoomSnapshot> rooms;
  for (const auto& server : servers_)
    for (room::RoomSnapshot& r : server->Rooms()) rooms.push_back(std::move(r));
  return rooms;
}

}  // namespace sim
