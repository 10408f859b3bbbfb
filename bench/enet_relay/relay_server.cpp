// The bare ENet relay: the workload's traffic with no features, the floor that the room service
// is measured against. One thread; join by room index; every event goes to the other members.
#include <enet/enet.h>
#include <signal.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "relay_protocol.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
  g_stop = 1;
}

struct Member {
  uint32_t room = 0;
  bool joined = false;
};

uint32_t ReadU32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

class Relay {
 public:
  void Receive(ENetPeer* peer, ENetPacket* packet) {
    const uint8_t* data = packet->data;
    size_t size = packet->dataLength;
    Member* member = static_cast<Member*>(peer->data);
    if (size == 0 || member == nullptr) return;
    if (data[0] == enet_relay::kJoin && size == enet_relay::kJoinSize && !member->joined) {
      uint32_t room = ReadU32(data + 1);
      if (room >= enet_relay::kMaxRooms) return;
      if (rooms_.size() <= room) rooms_.resize(room + 1);
      rooms_[room].push_back(peer);
      member->room = room;
      member->joined = true;
      uint8_t reply[enet_relay::kJoinSize];
      std::memcpy(reply, data, sizeof reply);
      reply[0] = enet_relay::kJoined;
      enet_peer_send(peer, 0, enet_packet_create(reply, sizeof reply, ENET_PACKET_FLAG_RELIABLE));
      return;
    }
    if (data[0] == enet_relay::kEvent && member->joined) {
      // One packet for every receiver: ENet counts the references and frees it after the last.
      ENetPacket* out = nullptr;
      for (ENetPeer* other : rooms_[member->room]) {
        if (other == peer) continue;
        if (out == nullptr) out = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(other, 0, out);
      }
    }
  }

  void Leave(ENetPeer* peer) {
    Member* member = static_cast<Member*>(peer->data);
    if (member == nullptr) return;
    if (member->joined) {
      auto& peers = rooms_[member->room];
      peers.erase(std::remove(peers.begin(), peers.end(), peer), peers.end());
    }
    delete member;
    peer->data = nullptr;
  }

 private:
  std::vector<std::vector<ENetPeer*>> rooms_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Bare ENet relay (benchmark floor)"};
  uint16_t port = 0;
  size_t max_clients = 1024;
  app.add_option("--port", port, "UDP port on 127.0.0.1; 0 picks a free one");
  app.add_option("--max-clients", max_clients, "ENet peers")->check(CLI::Range(1, 4095));
  CLI11_PARSE(app, argc, argv);

  if (enet_initialize() != 0) {
    std::fprintf(stderr, "enet_initialize failed\n");
    return 1;
  }
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = port;
  ENetHost* host = enet_host_create(&address, max_clients, 2, 0, 0);
  if (host == nullptr) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%u\n", port);
    return 1;
  }
  // The same socket buffers as prophunt-server: a relay a few milliseconds behind must not
  // lose datagrams to the kernel (the kernel caps them at net.core.rmem_max and wmem_max).
  enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, 4 * 1024 * 1024);
  enet_socket_set_option(host->socket, ENET_SOCKOPT_SNDBUF, 4 * 1024 * 1024);
  ENetAddress bound{};
  enet_socket_get_address(host->socket, &bound);
  std::printf("enet_relay_server listening on 127.0.0.1:%u\n", bound.port);
  std::fflush(stdout);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);

  Relay relay;
  ENetEvent event;
  while (!g_stop) {
    // The same pattern as prophunt-server's transport: a round of socket I/O (waiting up to
    // 1 ms), then only the events it produced; while rounds come back full (ENet reads 256
    // datagrams a round) the backlog is read before the relays are flushed, so a relay that
    // fell behind sends one datagram per peer for all of it. Looping on enet_host_service
    // instead would add an empty receive and two passes over every peer per round.
    for (int round = 0; round < 16; ++round) {
      const enet_uint32 received_before = host->totalReceivedPackets;
      int r = enet_host_service(host, &event, round == 0 ? 1 : 0);
      for (; r > 0; r = enet_host_check_events(host, &event)) {
        switch (event.type) {
          case ENET_EVENT_TYPE_CONNECT:
            event.peer->data = new Member();
            // As prophunt-server: no packet throttle (see its transport for why).
            enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                         ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
            break;
          case ENET_EVENT_TYPE_RECEIVE:
            relay.Receive(event.peer, event.packet);
            enet_packet_destroy(event.packet);
            break;
          case ENET_EVENT_TYPE_DISCONNECT:
            relay.Leave(event.peer);
            break;
          case ENET_EVENT_TYPE_NONE:
            break;
        }
      }
      if (host->totalReceivedPackets - received_before < 256) break;
    }
    enet_host_flush(host);
  }
  std::fprintf(stderr, "enet_relay_server: datagrams in %u out %u\n", host->totalReceivedPackets,
               host->totalSentPackets);
  for (size_t i = 0; i < host->peerCount; ++i) relay.Leave(&host->peers[i]);
  enet_host_destroy(host);
  enet_deinitialize();
  return 0;
}
