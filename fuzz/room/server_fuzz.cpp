// Arbitrary bytes as messages from three peers to a Server through a fake transport. The
// peers start welcomed and in one room, so the fuzzer starts deep. Input, repeated:
//   [op] then, for op % 8 < 5: [peer][u16 length][message bytes]
//   op % 8 == 5: the clock moves 0.5 s;  6: peer (next byte) drops;  7: peer reconnects.
// The server must not crash, and its rooms must stay sane.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>

#include "platform/room/protocol.h"
#include "platform/room/server.h"

namespace {

class FakeTransport : public room::ServerTransport {
 public:
  std::deque<room::TransportEvent> queue;
  size_t sent = 0;

  void Poll(std::vector<room::TransportEvent>& out) override {
    while (!queue.empty()) {
      out.push_back(std::move(queue.front()));
      queue.pop_front();
    }
  }
  void Send(std::span<const room::PeerId> peers, room::Channel,
            std::span<const uint8_t> message) override {
    if (message.empty() || peers.empty()) std::abort();  // the server never sends nothing
    sent += peers.size();
  }
  void Disconnect(room::PeerId) override {}
  void Flush() override {}

  void Connect(room::PeerId peer) {
    room::TransportEvent e{};
    e.kind = room::TransportEvent::Kind::Connected;
    e.peer = peer;
    queue.push_back(std::move(e));
  }
  void Drop(room::PeerId peer) {
    room::TransportEvent e{};
    e.kind = room::TransportEvent::Kind::Disconnected;
    e.peer = peer;
    e.cause = room::DisconnectCause::Timeout;
    queue.push_back(std::move(e));
  }
  void Receive(room::PeerId peer, room::Bytes data) {
    room::TransportEvent e{};
    e.kind = room::TransportEvent::Kind::Received;
    e.peer = peer;
    e.data = std::move(data);
    queue.push_back(std::move(e));
  }
};

void Welcome(FakeTransport& t, room::PeerId peer, bool create) {
  t.Connect(peer);
  room::Bytes b;
  room::EncodeHello(room::HelloMsg{room::kProtocolVersion, "v1", "eu", "p", "id"}, b);
  t.Receive(peer, b);
  b.clear();
  if (create) {
    room::CreateRoomMsg m;
    m.name = "R";
    m.options.lobby_properties = {"GameMode"};
    m.properties = {{"GameMode", room::Value("PropHunt")}};
    room::EncodeCreateRoom(m, b);
  } else {
    room::EncodeJoinRoom("R", b);
  }
  t.Receive(peer, b);
}

void CheckRooms(const room::Server& server) {
  for (const room::RoomSnapshot& r : server.Rooms()) {
    if (r.actors.empty()) std::abort();  // empty rooms go at once
    bool master_in = false;
    for (size_t i = 0; i < r.actors.size(); ++i) {
      if (i && r.actors[i] <= r.actors[i - 1]) std::abort();  // join order = actor order
      master_in |= r.actors[i] == r.master;
    }
    if (!master_in) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto owned = std::make_unique<FakeTransport>();
  FakeTransport& t = *owned;
  room::ServerOptions options;
  options.log = [](room::LogLevel, std::string_view) {};
  options.max_strikes = 8;
  options.lobby_update_interval = 0;
  room::Server server(std::move(owned), options);
  double now = 0;
  Welcome(t, 1, true);
  Welcome(t, 2, false);
  Welcome(t, 3, false);
  room::Bytes lobby;
  room::EncodeEmpty(room::MessageType::JoinLobby, lobby);
  t.Connect(4);  // a lobby watcher sees the room-list diffs
  room::Bytes hello;
  room::EncodeHello(room::HelloMsg{room::kProtocolVersion, "v1", "eu", "w", ""}, hello);
  t.Receive(4, hello);
  t.Receive(4, lobby);
  server.Service(now);

  size_t i = 0;
  auto byte = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const uint8_t op = byte() % 8;
    const room::PeerId peer = 1 + byte() % 3;
    if (op < 5) {
      size_t len = byte();
      len |= size_t(byte()) << 8;
      if (len > size - i) len = size - i;
      t.Receive(peer, room::Bytes(data + i, data + i + len));
      i += len;
    } else if (op == 5) {
      now += 0.5;
    } else if (op == 6) {
      t.Drop(peer);
    } else {
      Welcome(t, peer, false);
    }
    server.Service(now);
    CheckRooms(server);
  }
  now += 20;  // hello timeouts, strike decay
  server.Service(now);
  CheckRooms(server);
  return 0;
}
