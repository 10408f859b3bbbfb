// Load client of the bare ENet relay: the workload of prophunt-loadtest over the relay's
// one-byte framing. Without --server it starts enet_relay_server beside this executable.
#include <enet/enet.h>
#include <poll.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "harness.h"
#include "relay_protocol.h"
#include "server_process.h"

namespace {

using loadtest::ClientSlot;

// One ENet host per worker thread, one peer per client: a single socket per thread.
class RelayConnections final : public loadtest::Connections {
 public:
  explicit RelayConnections(ENetAddress server) : server_(server) {}
  ~RelayConnections() override {
    if (host_ != nullptr) enet_host_destroy(host_);
  }

  void Open(std::span<const ClientSlot> clients) override {
    clients_.assign(clients.begin(), clients.end());
    host_ = enet_host_create(nullptr, clients_.size(), 2, 0, 0);
    if (host_ == nullptr) return;
    // One socket carries all of this thread's clients: give it the server's buffer size.
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
    for (size_t i = 0; i < clients_.size(); ++i) {
      ENetPeer* peer = enet_host_connect(host_, &server_, 2, 0);
      if (peer != nullptr) peer->data = reinterpret_cast<void*>(i);
      peers_.push_back(peer);
    }
    enet_host_flush(host_);
  }

  void Poll(std::chrono::microseconds timeout, loadtest::Sink& sink) override {
    if (host_ == nullptr) return;
    timespec wait{0, static_cast<long>(timeout.count()) * 1000};
    pollfd pfd{host_->socket, POLLIN, 0};
    ppoll(&pfd, 1, &wait, nullptr);
    ENetEvent event;
    while (enet_host_service(host_, &event, 0) > 0) {
      size_t local = reinterpret_cast<size_t>(event.peer->data);
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
          uint8_t join[enet_relay::kJoinSize] = {enet_relay::kJoin};
          uint32_t room = clients_[local].room;
          for (int i = 0; i < 4; ++i) join[1 + i] = static_cast<uint8_t>(room >> (8 * i));
          enet_peer_send(event.peer, 0, enet_packet_create(join, sizeof join, ENET_PACKET_FLAG_RELIABLE));
          break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
          const uint8_t* data = event.packet->data;
          size_t size = event.packet->dataLength;
          if (size > 0 && data[0] == enet_relay::kJoined) sink.Joined(static_cast<uint32_t>(local));
          if (size > 0 && data[0] == enet_relay::kEvent) {
            sink.Received(static_cast<uint32_t>(local), {data + 1, size - 1});
          }
          enet_packet_destroy(event.packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT:
          peers_[local] = nullptr;
          sink.Closed(static_cast<uint32_t>(local));
          break;
        case ENET_EVENT_TYPE_NONE:
          break;
      }
    }
  }

  void Send(uint32_t local, std::span<const uint8_t> payload) override {
    ENetPeer* peer = peers_[local];
    if (peer == nullptr) return;
    ENetPacket* packet = enet_packet_create(nullptr, payload.size() + 1, ENET_PACKET_FLAG_RELIABLE);
    packet->data[0] = enet_relay::kEvent;
    std::memcpy(packet->data + 1, payload.data(), payload.size());
    enet_peer_send(peer, 0, packet);
  }

  void Flush() override {
    if (host_ != nullptr) enet_host_flush(host_);
  }

  void Close() override {
    if (host_ == nullptr) return;
    size_t open = 0;
    for (ENetPeer* peer : peers_) {
      if (peer != nullptr) {
        enet_peer_disconnect(peer, 0);
        ++open;
      }
    }
    uint64_t deadline = loadtest::MonotonicNs() + 2000000000ull;
    ENetEvent event;
    while (open > 0 && loadtest::MonotonicNs() < deadline) {
      if (enet_host_service(host_, &event, 1) > 0) {
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) --open;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      }
    }
    enet_host_destroy(host_);
    host_ = nullptr;
  }

 private:
  ENetAddress server_;
  ENetHost* host_ = nullptr;
  std::vector<ClientSlot> clients_;
  std::vector<ENetPeer*> peers_;  // by local index; null once gone
};

std::optional<std::pair<std::string, uint16_t>> SplitHostPort(const std::string& text) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  try {
    unsigned long port = std::stoul(text.substr(colon + 1));
    if (port == 0 || port > 65535) return std::nullopt;
    return std::make_pair(text.substr(0, colon), static_cast<uint16_t>(port));
  } catch (...) {
    return std::nullopt;
  }
}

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
  app.add_option("--server-bin", server_bin, "relay executable to start (default: beside this one)");
  app.add_option("--max-clients", max_clients, "peers of a started relay")->check(CLI::Range(1, 4095));
  CLI11_PARSE(app, argc, argv);

  if (enet_initialize() != 0) {
    std::fprintf(stderr, "enet_initialize failed\n");
    return 1;
  }
  std::unique_ptr<loadtest::ServerProcess> child;
  std::string host_name = "127.0.0.1";
  uint16_t port = 0;
  if (!server_text.empty()) {
    auto split = SplitHostPort(server_text);
    if (!split) {
      std::fprintf(stderr, "--server wants HOST:PORT\n");
      return 2;
    }
    host_name = split->first;
    port = split->second;
  } else {
    if (server_bin.empty()) server_bin = loadtest::ExecutableDir() + "enet_relay_server";
    max_clients = std::max(max_clients, static_cast<size_t>(params.Clients()));
    child = loadtest::ServerProcess::Start(
        {server_bin, "--port", "0", "--max-clients", std::to_string(max_clients)},
        std::chrono::seconds(10));
    if (!child) {
      std::fprintf(stderr, "could not start %s\n", server_bin.c_str());
      return 1;
    }
    port = child->port();
    server_pid = child->pid();
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, host_name.c_str()) != 0) {
    std::fprintf(stderr, "cannot resolve %s\n", host_name.c_str());
    return 2;
  }
  address.port = port;

  auto report = loadtest::Run(
      params, [&](int) { return std::make_unique<RelayConnections>(address); },
      loadtest::ServerTarget{server_pid, 0});
  report["versions"] = {{"enet", "1.3." + std::to_string(ENET_VERSION_PATCH)}};
  if (child) child->Stop();
  enet_deinitialize();
  return loadtest::PrintReport("enet_relay", report);
}
