#pragma once
// --game-servers N: the embedded server as a master with N game servers beside it on the same
// loopback network, so simulated matches go through the handoff at the network's latency.
// The game servers' reports reach the master on its next pass, as messages would.
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/room/client.h"
#include "platform/room/loopback.h"
#include "platform/room/server.h"

namespace sim {

class EmbeddedGameServers {
 public:
  // Adds what the master needs to `master`: the game servers' addresses and the join token key.
  EmbeddedGameServers(size_t count, room::ServerOptions& master);
  ~EmbeddedGameServers();

  // Starts the game servers on the master's network, which outlives this.
  void Listen(room::LoopbackNetwork& network);

  // After the master's pass at `now`: hands it the reports, then serves each game server.
  void Service(room::Server& master, double now);
  // How clients reach a game server at an address the master sends them to.
  room::AddressConnector Connector();
  // Every room of every game server, with its members: the truth.
  std::vector<room::RoomSnapshot> Rooms() const;

 private:
  room::LoopbackNetwork* network_ = nullptr;
  std::vector<room::ServerOptions> options_;
  std::vector<std::unique_ptr<room::Server>> servers_;
  std::deque<room::GameServerReport> mailbox_;
};

}  // namespace sim
