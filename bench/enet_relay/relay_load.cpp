// Load client of the bare ENet relay: the workload of prophunt-loadtest over the relay's
// one-byte framing, with the same client-side structure. Without --server it starts
// enet_relay_server beside this executable.
#include <enet/enet.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "loadtest/harness.h"
#include "platform/room/address.h"
#include "relay_protocol.h"
#include "loadtest/server_process.h"

namespace {

using loadtest::ClientSlot;

// One ENet host (one socket) per client, as each room-service client has its own transport:
// the client side then costs both relays alike. A worker waits on its sockets with epoll.
class RelayConnections final : public loadtest::Connections {
 public:
  explicit RelayConnections(ENetAddress server) : server_(server) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
  }
  // Hosts are destroyed before the epoll descriptor is closed; slots whose host could not be
  // created are skipped.
  ~RelayConnections() override {
    for (Client& c : clients_) {
      if (c.host != nullptr) enet_host_destroy(c.host);
    }
    close(epoll_);
  }

  // Starts one connection for each slot and does not wait for any to complete: the connect event
  // arrives later, in Service, which then sends the join.
  void Open(std::span<const ClientSlot> slots) override {
    clients_.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      Client& c = clients_[i];
      c.slot = slots[i];
      c.host = enet_host_create(nullptr, 1, 2, 0, 0);
      // The slot stays in the list so that indexes still match. Its null peer makes Service, Send
      // and Close pass over it.
      if (c.host == nullptr) continue;
      c.peer = enet_host_connect(c.host, &server_, 2, 0);
      // The connect request is only queued by enet_host_connect; the flush puts it on the wire now
      // instead of at the first service call.
      enet_host_flush(c.host);
      epoll_event ev{};
      ev.events = EPOLLIN;
      // The index comes back with the event and leads Poll to the client. It stays valid because
      // clients_ is not resized after Open.
      ev.data.u64 = i;
      epoll_ctl(epoll_, EPOLL_CTL_ADD, c.host->socket, &ev);
    }
  }

  void Poll(std::chrono::microseconds timeout, loadtest::Sink& sink) override {
    epoll_event events[256];
    // The nanosecond field must stay below one second, so the timeout must as well: 1500 us
    // becomes 1500000 ns.
    timespec wait{0, static_cast<long>(timeout.count()) * 1000};
    int n = epoll_pwait2(epoll_, events, 256, &wait, nullptr);
    // Kernels without epoll_pwait2 get the millisecond call, rounded up: 1 us waits 1 ms and 1500
    // us waits 2 ms. Rounding down would turn short waits into a busy loop. A timeout of 0 stays
    // 0.
    if (n < 0 && errno == ENOSYS) {
      n = epoll_wait(epoll_, events, 256, static_cast<int>((timeout.count() + 999) / 1000));
    }
    for (int i = 0; i < n; ++i) Service(static_cast<uint32_t>(events[i].data.u64), sink);
    // ENet's timers (resends, pings) need every host serviced now and then.
    uint64_t now = loadtest::MonotonicNs();
    // At most one sweep every 10 ms, counted from this one, so a late call does not cause several
    // in a row. It runs even when the wait failed or returned no events.
    if (now >= next_sweep_ns_) {
      next_sweep_ns_ = now + 10000000;
      for (uint32_t i = 0; i < clients_.size(); ++i) Service(i, sink);
    }
  }

  // Drops the payload silently while the client is not connected. Otherwise the packet is the kind
  // byte followed by the payload, so 100 bytes travel as 101.
  void Send(uint32_t local, std::span<const uint8_t> payload) override {
    Client& c = clients_[local];
    if (c.peer == nullptr || !c.connected) return;
    ENetPacket* packet = enet_packet_create(nullptr, payload.size() + 1, ENET_PACKET_FLAG_RELIABLE);
    packet->data[0] = enet_relay::kEvent;
    std::memcpy(packet->data + 1, payload.data(), payload.size());
    // ENet owns the packet once it is queued; after a failed send it still belongs to the caller
    // and would leak.
    if (enet_peer_send(c.peer, 0, packet) != 0) enet_packet_destroy(packet);
    enet_host_flush(c.host);
  }

  // Nothing is left to do here, as Send flushes its host each time.
  void Flush() override {}

  // Asks each connected peer to disconnect, then services the hosts until all have been confirmed
  // or 2 s have passed, so a silent server cannot hold up the end of the run.
  void Close() override {
    for (Client& c : clients_) {
      if (c.peer != nullptr && c.connected) enet_peer_disconnect(c.peer, 0);
    }
    const uint64_t deadline = loadtest::MonotonicNs() + 2000000000ull;
    ENetEvent event;
    while (loadtest::MonotonicNs() < deadline) {
      bool open = false;
      for (Client& c : clients_) {
        if (c.peer == nullptr || !c.connected) continue;
        open = true;
        while (enet_host_service(c.host, &event, 0) > 0) {
          if (event.type == ENET_EVENT_TYPE_DISCONNECT) c.connected = false;
          // Events still in flight are thrown away here, but their packets must be freed all the
          // same.
          if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
        }
      }
      if (!open) break;
      usleep(500);
    }
  }

 private:
  struct Client {
    ClientSlot slot;
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;  // null once gone
    // Set by the connect event and cleared when the connection ends; Send and Close act only while
    // it is true.
    bool connected = false;
  };

  void Service(uint32_t local, loadtest::Sink& sink) {
    Client& c = clients_[local];
    if (c.host == nullptr || c.peer == nullptr) return;
    ENetEvent event;
    // One round of socket I/O, then only the events it produced (as the room transports do).
    for (int r = enet_host_service(c.host, &event, 0); r > 0;
         r = enet_host_check_events(c.host, &event)) {
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
          c.connected = true;
          uint8_t join[enet_relay::kJoinSize] = {enet_relay::kJoin};
          // Lowest byte first, as the relay reads it: room 300 (0x12C) gives 2C 01 00 00 after the
          // kind byte.
          for (int i = 0; i < 4; ++i) join[1 + i] = static_cast<uint8_t>(c.slot.room >> (8 * i));
          enet_peer_send(c.peer, 0,
                         enet_packet_create(join, sizeof join, ENET_PACKET_FLAG_RELIABLE));
          enet_host_flush(c.host);
          break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
          const uint8_t* data = event.packet->data;
          size_t size = event.packet->dataLength;
          if (size > 0 && data[0] == enet_relay::kJoined) sink.Joined(local, {});
          // The span points into the packet, which is destroyed right after, so the sink has to
          // finish with the bytes before it returns.
          if (size > 0 && data[0] == enet_relay::kEvent) sink.Received(local, {data + 1, size - 1});
          enet_packet_destroy(event.packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
          // Cleared before the sink is told, so a Send from within Closed does nothing. The early
          // return leaves the host alone, and later calls stop at the null check at the top.
          c.peer = nullptr;
          c.connected = false;
          sink.Closed(local);
          return;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
    }
  }

  ENetAddress server_;
  int epoll_ = -1;
  std::vector<Client> clients_;
  // Zero makes the first Poll sweep all the clients at once.
  uint64_t next_sweep_ns_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Load client of the bare ENet relay"};
  loadtest::Params params;
  loadtest::AddWorkloadOptions(app, params);
  std::string server_text, server_bin;
  int server_pid = 0;
  size_t max_clients = 1024;
  app.add_option("--server", server_text, "HOST:PORT of a running enet_relay_server");
  app.add_option("--server-pid", server_pid, "its pid, for CPU and memory figures");
  app.add_option("--server-bin", server_bin,
                 "relay executable to start (default: beside this one)");
  app.add_option("--max-clients", max_clients, "peers of a started relay")
      ->check(CLI::Range(1, 4095));
  std::vector<int> server_cpus;
  loadtest::AddServerCpusOption(app, server_cpus)->excludes("--server");
  CLI11_PARSE(app, argc, argv);

  if (enet_initialize() != 0) {
    std::fprintf(stderr, "enet_initialize failed\n");
    return 1;
  }
  std::unique_ptr<loadtest::ServerProcess> child;
  std::string host_name = "127.0.0.1";
  uint16_t port = 0;
  if (!server_text.empty()) {
    const auto address = room::ParseHostPort(server_text);
    if (!address) {
      std::fprintf(stderr, "--server wants HOST:PORT: %s\n", address.error().c_str());
      return 2;
    }
    host_name = address->host;
    port = address->port;
  } else {
    if (server_bin.empty()) server_bin = loadtest::ExecutableDir() + "enet_relay_server";
    // Raises the limit to the workload's size when that is larger: 500 clients leave it at 1024,
    // 3000 make it 3000.
    max_clients = std::max(max_clients, static_cast<size_t>(params.Clients()));
    child = loadtest::ServerProcess::Start(
        {server_bin, "--port", "0", "--max-clients", std::to_string(max_clients)},
        std::chrono::seconds(10), server_cpus);
    if (!child) {
      std::fprintf(stderr, "could not start %s\n", server_bin.c_str());
      return 1;
    }
    port = child->port();
    // Replaces any --server-pid value, since the process to measure is now the one started here.
    server_pid = child->pid();
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, host_name.c_str()) != 0) {
    std::fprintf(stderr, "cannot resolve %s\n", host_name.c_str());
    return 2;
  }
  // Resolving the name fills in the host only. ENet takes the port in host byte order, so it is
  // assigned as it is.
  address.port = port;

  // Each call of the factory builds a separate RelayConnections with its own epoll descriptor and
  // clients, all aimed at the same address.
  auto report = loadtest::Run(
      params, [&](int) { return std::make_unique<RelayConnections>(address); },
      loadtest::ServerTarget{server_pid, 0});
  if (!server_cpus.empty()) report["server_cpus"] = server_cpus;
  report["versions"] = {{"enet", "1.3." + std::to_string(ENET_VERSION_PATCH)}};
  // Stopped after the run, so the server is there for as long as the clients are measured.
  if (child) child->Stop();
  enet_deinitialize();
  return loadtest::PrintReport("enet_relay", report);
}
