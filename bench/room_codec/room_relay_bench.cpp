// Server CPU per relayed event, without a network: 10 actors in a room, each event from one
// of them goes to the 9 others (the load test's traffic). The transport hands in copies of a
// prepared message and counts what goes out, so the figure is the server's own cost.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/room/protocol.h"
#include "platform/room/server.h"

namespace {

class BenchTransport : public room::ServerTransport {
 public:
  std::vector<room::TransportEvent> pending;
  uint64_t deliveries = 0;

  void Poll(std::vector<room::TransportEvent>& out) override {
    for (auto& e : pending) out.push_back(std::move(e));
    pending.clear();
  }
  void Send(std::span<const room::PeerId> peers, room::Channel,
            std::span<const uint8_t> message) override {
    deliveries += peers.size();
    benchmark::DoNotOptimize(message.data());
  }
  void Disconnect(room::PeerId) override {}
  void Flush() override {}

  void Receive(room::PeerId peer, const room::Bytes& data) {
    room::TransportEvent e{};
    e.kind =
        data.empty() ? room::TransportEvent::Kind::Connected : room::TransportEvent::Kind::Received;
    e.peer = peer;
    e.data = data;
    pending.push_back(std::move(e));
  }
};

void BM_ServerRelayEvent(benchmark::State& state) {
  const int clients = static_cast<int>(state.range(0));
  auto owned = std::make_unique<BenchTransport>();
  BenchTransport& t = *owned;
  room::ServerOptions options;
  options.log = [](room::LogLevel, std::string_view) {};
  room::Server server(std::move(owned), options);
  for (int i = 1; i <= clients; ++i) {
    t.Receive(i, {});
    room::Bytes b;
    room::EncodeHello(room::HelloMsg{room::kProtocolVersion, "v1", "eu", "p", ""}, b);
    t.Receive(i, b);
    b.clear();
    if (i == 1)
      room::EncodeCreateRoom(room::CreateRoomMsg{"R", {}, {}}, b);
    else
      room::EncodeJoinRoom("R", b);
    t.Receive(i, b);
  }
  server.Service(0);
  // The load test's event: one byte-array element of 100 bytes.
  room::Bytes event;
  room::EncodeRaiseEvent(1, room::Receivers::Others, room::MakeArray(room::Bytes(100, 7)), event);
  const int batch = 64;
  double now = 0;
  t.deliveries = 0;
  for (auto _ : state) {
    for (int i = 0; i < batch; ++i) t.Receive(1 + i % clients, event);
    server.Service(now += 0.001);
  }
  state.SetItemsProcessed(int64_t(t.deliveries));  // items = deliveries
  state.counters["deliveries_per_event"] =
      double(t.deliveries) / double(state.iterations() * batch);
}
BENCHMARK(BM_ServerRelayEvent)->Arg(10);

}  // namespace
