#pragma once
// The load workload's clients speaking the room protocol, as the game's clients do, each over
// its own ENet client transports: hello, create-or-join the room "load-<r>", raise events to
// Others whose payload is an object array holding one byte array (the 100 bytes). When the
// server is a master that sends rooms to game servers, each client follows the JoinRedirect
// with its token to the game server and keeps its master link open beside it, as
// room::Client does.
#include <memory>
#include <string>

#include "loadtest/harness.h"

namespace loadtest {

std::unique_ptr<Connections> MakeRoomConnections(const std::string& host, uint16_t port);

}  // namespace loadtest
