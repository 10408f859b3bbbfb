#include "platform/room/enet/enet_server_transport.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/base/check.h"
#include "platform/room/enet/enet_init.h"
#include "platform/room/enet/framing.h"

namespace room {

namespace framing = enet_framing;

namespace {

constexpr uint32_t kSlotBits = 12;  // ENet peers are at most 4095
constexpr uint32_t kSlotMask = (1u << kSlotBits) - 1;
constexpr uint32_t kMaxGeneration = (1u << (32 - kSlotBits)) - 1;

// ENet's receive loop reads at most this many datagrams per service call (protocol.c).
constexpr enet_uint32 kReceiveBatch = 256;
// Rounds of reading per Poll, so that a flood cannot hold the replies back for long.
constexpr int kMaxRounds = 16;

enet_uint32 PacketFlags(Channel channel) {
  return channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
}

// The header checks ENet makes before it reads a datagram's commands (protocol.c), so the
// datagrams it would drop without a word can be counted.
bool DroppedUnread(const ENetHost& host) {
  if (host.receivedDataLength < sizeof(enet_uint16)) return true;
  enet_uint16 raw = 0;
  std::memcpy(&raw, host.receivedData, sizeof raw);
  raw = ENET_NET_TO_HOST_16(raw);
  const enet_uint16 flags = raw & ENET_PROTOCOL_HEADER_FLAG_MASK;
  const enet_uint8 session =
      (raw & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
  const enet_uint16 peer_id =
      raw & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
  const size_t header = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader)
                                                                       : sizeof(enet_uint16);
  if (host.receivedDataLength < header) return true;
  if ((flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) && host.compressor.context == nullptr)
    return true;
  if (peer_id == ENET_PROTOCOL_MAXIMUM_PEER_ID) return false;  // a connect: ENet checks it
  if (peer_id >= host.peerCount) return true;
  const ENetPeer& peer = host.peers[peer_id];
  if (peer.state == ENET_PEER_STATE_DISCONNECTED || peer.state == ENET_PEER_STATE_ZOMBIE)
    return true;
  if ((host.receivedAddress.host != peer.address.host ||
       host.receivedAddress.port != peer.address.port) &&
      peer.address.host != ENET_HOST_BROADCAST)
    return true;
  return peer.outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && session != peer.incomingSessionID;
}

// A datagram the transport sends to its own socket before a batched read (see Poll): a
// random cookie and the read's number.
struct Marker {
  std::array<uint8_t, 16> cookie{};
  uint64_t sequence = 0;
};
constexpr size_t kMarkerSize = sizeof(Marker::cookie) + sizeof(Marker::sequence);

}  // namespace

struct EnetServerTransport::Impl {
  struct Slot {
    uint32_t generation = 0;
    bool open = false;              // connected, and not dropped by Disconnect()
    bool dirty = false;             // listed in `dirty`
    std::vector<uint8_t> queue[2];  // per channel: kBatch, then frames
    uint32_t queued[2] = {0, 0};
    bool owed = false;  // listed in `owed`
  };

  EnetServerOptions options;
  ENetHost* host = nullptr;
  std::vector<Slot> slots;
  std::vector<uint32_t> dirty;
  EnetTransportStats stats;
  size_t connected = 0;
  // Something was queued with ENet since the last flush. enet_host_service's own send pass
  // after its receive already carries the acknowledgements, so a flush with nothing queued
  // would only walk every peer slot once more.
  bool queued = false;
  // Batched, a read stops at the marker this transport sent to itself just before, so ENet's
  // send pass after its receive does not run: the acknowledgements of what was read wait for
  // the flush, and ride in the datagrams of the batches it sends. `owed` lists the peers read
  // since (their batches go in that flush whatever their share).
  int marker_socket = -1;
  sockaddr_in marker_from{};  // the marker socket's address, as the host sees it
  Marker marker;
  bool at_marker = false;
  uint64_t markers_read = 0;  // ENet counts them among the datagrams in
  std::vector<uint32_t> owed;

  ~Impl() {
    if (host != nullptr) enet_host_destroy(host);
    if (marker_socket >= 0) close(marker_socket);
  }

  // ENet's intercept hook has no user pointer: the transport now reading its socket.
  static thread_local Impl* reading;
  static int ENET_CALLBACK Intercept(ENetHost* host, ENetEvent* event);
  void OpenMarker();
  void SendMarker();
  bool IsMarker(const ENetHost& h) const;
  void ClearOwed() {
    for (uint32_t index : owed) slots[index].owed = false;
    owed.clear();
  }

  PeerId MakeId(uint32_t index) const { return slots[index].generation << kSlotBits | index; }

  // The ENet peer of a live connection, or nullptr for a closed or unknown one.
  ENetPeer* Resolve(PeerId id, uint32_t* index_out = nullptr) {
    uint32_t index = id & kSlotMask;
    if (index >= slots.size()) return nullptr;
    const Slot& slot = slots[index];
    if (!slot.open || slot.generation != id >> kSlotBits) return nullptr;
    if (index_out != nullptr) *index_out = index;
    return &host->peers[index];
  }

  void Emit(uint32_t index, int channel) {
    Slot& slot = slots[index];
    std::vector<uint8_t>& queue = slot.queue[channel];
    if (slot.queued[channel] == 0) return;
    const Channel ch = static_cast<Channel>(channel);
    ENetPacket* packet = nullptr;
    if (slot.queued[channel] == 1) {
      // A lone message goes as a single, without its length.
      size_t pos = 1;
      uint32_t length = 0;
      framing::GetVarint(queue, pos, length);
      packet = enet_packet_create(nullptr, 1 + length, PacketFlags(ch));
      packet->data[0] = framing::kSingle;
      std::memcpy(packet->data + 1, queue.data() + pos, length);
    } else {
      packet = enet_packet_create(queue.data(), queue.size(), PacketFlags(ch));
    }
    stats.packets_out++;
    stats.bytes_out += packet->dataLength;
    queued = true;
    if (enet_peer_send(&host->peers[index], static_cast<enet_uint8>(channel), packet) != 0) {
      Dropped(slot.queued[channel], packet->dataLength, "ENet refused the batch");
      enet_packet_destroy(packet);
    }
    queue.clear();
    slot.queued[channel] = 0;
  }

  void Append(uint32_t index, int channel, std::span<const uint8_t> message) {
    Slot& slot = slots[index];
    std::vector<uint8_t>& queue = slot.queue[channel];
    const size_t frame =
        framing::VarintSize(static_cast<uint32_t>(message.size())) + message.size();
    if (slot.queued[channel] > 0 && queue.size() + frame > framing::kBatchBytes)
      Emit(index, channel);
    if (queue.empty()) queue.push_back(framing::kBatch);
    framing::PutVarint(static_cast<uint32_t>(message.size()), queue);
    queue.insert(queue.end(), message.begin(), message.end());
    slot.queued[channel]++;
    stats.messages_out++;
    if (!slot.dirty) {
      slot.dirty = true;
      dirty.push_back(index);
    }
  }

  void Dispatch(ENetEvent& event, std::vector<TransportEvent>& out);

  // A message that never leaves loses its receiver's state silently otherwise.
  void Dropped(size_t receivers, size_t bytes, const char* why) {
    stats.dropped_sends += receivers;
    stats.dropped_bytes += receivers * bytes;
    if (options.log)
      options.log(LogLevel::Warning, "dropped a send of " + std::to_string(bytes) + " bytes to " +
                                         std::to_string(receivers) + " peer(s): " + why);
  }

  void EmitAll(uint32_t index) {
    Emit(index, 0);
    Emit(index, 1);
  }

  void Close(uint32_t index) {
    Slot& slot = slots[index];
    slot.open = false;
    for (int channel = 0; channel < 2; ++channel) {
      slot.queue[channel].clear();
      slot.queued[channel] = 0;
    }
    --connected;
    stats.disconnects++;
  }
};

thread_local EnetServerTransport::Impl* EnetServerTransport::Impl::reading = nullptr;

int ENET_CALLBACK EnetServerTransport::Impl::Intercept(ENetHost* host, ENetEvent* event) {
  Impl* m = reading;
  if (m == nullptr) return 0;
  if (m->IsMarker(*host)) {
    m->markers_read++;
    uint64_t sequence = 0;
    std::memcpy(&sequence, host->receivedData + sizeof(Marker::cookie), sizeof sequence);
    // Only the last marker sent ends a read; an older one left in the socket is skipped.
    if (sequence != m->marker.sequence || event == nullptr) return 1;
    m->at_marker = true;
    event->type = ENET_EVENT_TYPE_RECEIVE;  // a non-empty event ends enet_host_service here
    event->peer = nullptr;
    event->packet = nullptr;
    return 1;
  }
  if (DroppedUnread(*host)) m->stats.bad_datagrams++;
  return 0;  // ENet handles every other datagram as usual
}

void EnetServerTransport::Impl::OpenMarker() {
  ENetAddress bound{};
  if (enet_socket_get_address(host->socket, &bound) != 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(bound.port);
  // A host bound to every address reads the loopback too.
  to.sin_addr.s_addr = bound.host == ENET_HOST_ANY ? htonl(INADDR_LOOPBACK) : bound.host;
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  socklen_t length = sizeof marker_from;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&marker_from), &length) != 0) {
    close(fd);
    return;  // reads then end as ENet's do, and the acknowledgements go on their own
  }
  std::random_device random;
  for (uint8_t& b : marker.cookie) b = static_cast<uint8_t>(random());
  marker_socket = fd;
}

void EnetServerTransport::Impl::SendMarker() {
  if (marker_socket < 0) return;
  marker.sequence++;
  uint8_t datagram[kMarkerSize];
  std::memcpy(datagram, marker.cookie.data(), marker.cookie.size());
  std::memcpy(datagram + marker.cookie.size(), &marker.sequence, sizeof marker.sequence);
  // Not sent (a full socket buffer): the read ends as ENet's do.
  (void)send(marker_socket, datagram, sizeof datagram, 0);
}

bool EnetServerTransport::Impl::IsMarker(const ENetHost& h) const {
  return marker_socket >= 0 && h.receivedDataLength == kMarkerSize &&
         h.receivedAddress.host == marker_from.sin_addr.s_addr &&
         h.receivedAddress.port == ntohs(marker_from.sin_port) &&
         std::memcmp(h.receivedData, marker.cookie.data(), marker.cookie.size()) == 0;
}

std::unique_ptr<EnetServerTransport> EnetServerTransport::Create(const EnetServerOptions& options,
                                                                 std::string* error) {
  auto fail = [&](std::string why) -> std::unique_ptr<EnetServerTransport> {
    if (error != nullptr) *error = std::move(why);
    return nullptr;
  };
  if (!EnsureEnetInitialized()) return fail("ENet could not be initialised");
  if (options.max_clients == 0 || options.max_clients > ENET_PROTOCOL_MAXIMUM_PEER_ID) {
    return fail("max clients must be 1.." + std::to_string(ENET_PROTOCOL_MAXIMUM_PEER_ID));
  }
  ENetAddress address{};
  if (enet_address_set_host(&address, options.bind_host.c_str()) != 0) {
    return fail("cannot resolve " + options.bind_host);
  }
  address.port = options.port;
  auto impl = std::make_unique<Impl>();
  impl->options = options;
  impl->host = enet_host_create(&address, options.max_clients, 2, 0, 0);
  if (impl->host == nullptr) {
    return fail("cannot bind " + options.bind_host + ":" + std::to_string(options.port));
  }
  impl->host->maximumPacketSize = options.max_message_size + 8;
  impl->host->duplicatePeers = std::max<size_t>(1, options.max_peers_per_address);
  impl->host->intercept = Impl::Intercept;
  enet_socket_set_option(impl->host->socket, ENET_SOCKOPT_RCVBUF, options.socket_buffer_bytes);
  enet_socket_set_option(impl->host->socket, ENET_SOCKOPT_SNDBUF, options.socket_buffer_bytes);
  impl->slots.resize(options.max_clients);
  if (options.batch) impl->OpenMarker();
  return std::unique_ptr<EnetServerTransport>(new EnetServerTransport(std::move(impl)));
}

EnetServerTransport::EnetServerTransport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EnetServerTransport::~EnetServerTransport() = default;

uint16_t EnetServerTransport::port() const {
  ENetAddress bound{};
  enet_socket_get_address(impl_->host->socket, &bound);
  return bound.port;
}

const EnetTransportStats& EnetServerTransport::stats() const {
  // ENet's own 32-bit totals, folded into ours so they never wrap.
  Impl& m = *impl_;
  m.stats.datagrams_in += m.host->totalReceivedPackets - m.markers_read;
  m.markers_read = 0;
  m.stats.datagrams_out += m.host->totalSentPackets;
  m.host->totalReceivedPackets = 0;
  m.host->totalSentPackets = 0;
  m.stats.queued_commands = 0;
  m.stats.max_peer_queued_commands = 0;
  m.stats.queued_batch_bytes = 0;
  for (size_t i = 0; i < m.slots.size(); ++i) {
    if (!m.slots[i].open) continue;
    ENetPeer& peer = m.host->peers[i];
    const uint64_t commands =
        enet_list_size(&peer.outgoingCommands) + enet_list_size(&peer.sentReliableCommands);
    m.stats.queued_commands += commands;
    m.stats.max_peer_queued_commands = std::max(m.stats.max_peer_queued_commands, commands);
    m.stats.queued_batch_bytes += m.slots[i].queue[0].size() + m.slots[i].queue[1].size();
  }
  return m.stats;
}
size_t EnetServerTransport::connected_peers() const {
  return impl_->connected;
}

bool EnetServerTransport::Wait(std::chrono::microseconds timeout) {
  if (timeout.count() < 0) timeout = std::chrono::microseconds(0);
  timespec wait{static_cast<time_t>(timeout.count() / 1000000),
                static_cast<long>(timeout.count() % 1000000) * 1000};
  pollfd pfd{impl_->host->socket, POLLIN, 0};
  return ppoll(&pfd, 1, &wait, nullptr) > 0;
}

void EnetServerTransport::Drain(std::chrono::milliseconds limit) {
  Impl& m = *impl_;
  Flush();
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto closing = [&] {
    for (size_t i = 0; i < m.host->peerCount; ++i) {
      if (m.host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) return true;
    }
    return false;
  };
  ENetEvent event;
  Impl::reading = &m;  // markers still in the socket are skipped
  while (closing() && std::chrono::steady_clock::now() < deadline) {
    if (enet_host_service(m.host, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE &&
        event.packet != nullptr) {  // null: a marker
      enet_packet_destroy(event.packet);
    }
  }
  Impl::reading = nullptr;
}

void EnetServerTransport::Poll(std::vector<TransportEvent>& out) {
  Impl& m = *impl_;
  // A round is one pass of socket I/O (what is queued goes out, what waits comes in), then
  // only the events it produced; looping on enet_host_service instead would add an empty
  // receive and two passes over every peer to each Poll. ENet reads at most kReceiveBatch
  // datagrams a round: a full round means more are waiting, and they are read before the
  // caller answers, so that a server that fell behind sends one datagram per peer for the
  // whole backlog instead of one per round. A negative result is a socket error; the next
  // Poll retries.
  Impl::reading = &m;
  m.SendMarker();
  for (int round = 0; round < kMaxRounds; ++round) {
    const enet_uint32 received_before = m.host->totalReceivedPackets;
    m.ClearOwed();  // the send pass ENet runs before it reads carries what was owed
    m.at_marker = false;
    ENetEvent event;
    for (int r = enet_host_service(m.host, &event, 0); r > 0;
         r = enet_host_check_events(m.host, &event)) {
      if (event.peer != nullptr) m.Dispatch(event, out);
    }
    if (m.at_marker) {
      m.queued = true;  // acknowledgements wait for the flush
      break;
    }
    m.ClearOwed();  // ENet's send pass after its receive carried them
    if (m.host->totalReceivedPackets - received_before < kReceiveBatch) break;
  }
  Impl::reading = nullptr;
}

void EnetServerTransport::Impl::Dispatch(ENetEvent& event, std::vector<TransportEvent>& out) {
  Impl& m = *this;
  {
    const uint32_t index = static_cast<uint32_t>(event.peer - m.host->peers);
    PH_CHECK(index < m.slots.size(), "event for a peer outside the host");
    Impl::Slot& slot = m.slots[index];
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        slot.generation = slot.generation == kMaxGeneration ? 1 : slot.generation + 1;
        slot.open = true;
        ++m.connected;
        m.stats.connects++;
        enet_peer_timeout(event.peer, 0, m.options.timeout_min_ms, m.options.timeout_max_ms);
        if (!m.options.packet_throttle) {
          enet_peer_throttle_configure(event.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                       ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
          m.queued = true;  // ENet tells the peer
        }
        TransportEvent& e = out.emplace_back();
        e.kind = TransportEvent::Kind::Connected;
        e.peer = m.MakeId(index);
        char host[64] = {};
        if (enet_address_get_host_ip(&event.peer->address, host, sizeof host) == 0) e.address = host;
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        if (slot.open)
          framing::ReceivePacket({event.packet->data, event.packet->dataLength}, event.channelID,
                                 m.MakeId(index), m.options.max_message_size, out, m.stats);
        enet_packet_destroy(event.packet);
        if (m.options.batch && slot.open && !slot.owed) {
          slot.owed = true;
          m.owed.push_back(index);
        }
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        // A peer dropped by Disconnect() was already reported gone; stay silent for it.
        if (slot.open) {
          const PeerId id = m.MakeId(index);
          m.Close(index);
          TransportEvent& e = out.emplace_back();
          e.kind = TransportEvent::Kind::Disconnected;
          e.peer = id;
          e.cause = event.data == framing::kDisconnectByClient ? DisconnectCause::ClientRequest
                                                               : DisconnectCause::Timeout;
        }
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

void EnetServerTransport::Send(std::span<const PeerId> peers, Channel channel,
                               std::span<const uint8_t> message) {
  Impl& m = *impl_;
  if (message.empty()) return;
  if (message.size() > m.options.max_message_size) {
    size_t receivers = 0;
    for (PeerId id : peers) receivers += m.Resolve(id) != nullptr;
    if (receivers > 0) m.Dropped(receivers, message.size(), "larger than the message limit");
    return;
  }
  const int ch = channel == Channel::Unreliable ? 1 : 0;
  if (m.options.batch) {
    for (PeerId id : peers) {
      uint32_t index = 0;
      if (m.Resolve(id, &index) != nullptr) m.Append(index, ch, message);
    }
    return;
  }
  ENetPacket* packet = nullptr;
  for (PeerId id : peers) {
    ENetPeer* peer = m.Resolve(id);
    if (peer == nullptr) continue;
    if (packet == nullptr) {
      // Created once; every peer's send takes a reference, ENet frees it after the last.
      packet = enet_packet_create(nullptr, 1 + message.size(), PacketFlags(channel));
      packet->data[0] = framing::kSingle;
      std::memcpy(packet->data + 1, message.data(), message.size());
      m.stats.packets_out++;
    }
    m.queued = true;
    if (enet_peer_send(peer, static_cast<enet_uint8>(ch), packet) == 0) {
      m.stats.messages_out++;
      m.stats.bytes_out += packet->dataLength;
    } else {
      m.Dropped(1, message.size(), "ENet refused it");
    }
  }
  // No peer took it (all gone): nobody else will free it.
  if (packet != nullptr && packet->referenceCount == 0) enet_packet_destroy(packet);
}

void EnetServerTransport::Disconnect(PeerId id) {
  Impl& m = *impl_;
  uint32_t index = 0;
  ENetPeer* peer = m.Resolve(id, &index);
  if (peer == nullptr) return;
  m.EmitAll(index);  // what was sent before still goes first
  enet_peer_disconnect_later(peer, framing::kDisconnectByServer);
  m.queued = true;
  m.Close(index);
}

void EnetServerTransport::DisconnectNow(PeerId id) {
  Impl& m = *impl_;
  uint32_t index = 0;
  ENetPeer* peer = m.Resolve(id, &index);
  if (peer == nullptr) return;
  // Resets the peer's queues: its backlog is freed now, not when it finally reads it.
  enet_peer_disconnect(peer, framing::kDisconnectByServer);
  m.queued = true;
  m.Close(index);
}

size_t EnetServerTransport::QueuedBytes(PeerId id) const {
  Impl& m = *impl_;
  uint32_t index = 0;
  ENetPeer* peer = m.Resolve(id, &index);
  if (peer == nullptr) return 0;
  const Impl::Slot& slot = m.slots[index];
  size_t bytes = slot.queue[0].size() + slot.queue[1].size();
  for (ENetListIterator it = enet_list_begin(&peer->outgoingCommands);
       it != enet_list_end(&peer->outgoingCommands); it = enet_list_next(it)) {
    bytes += reinterpret_cast<const ENetOutgoingCommand*>(it)->fragmentLength;
  }
  return bytes + peer->reliableDataInTransit;
}

void EnetServerTransport::Flush() {
  Impl& m = *impl_;
  for (uint32_t index : m.dirty) {
    m.slots[index].dirty = false;
    if (m.slots[index].open) m.EmitAll(index);
  }
  m.dirty.clear();
  m.ClearOwed();
  if (!m.queued) return;
  m.queued = false;
  enet_host_flush(m.host);
}

void EnetServerTransport::FlushShare(uint32_t share, uint32_t shares) {
  Impl& m = *impl_;
  if (shares <= 1) return Flush();
  size_t kept = 0;
  for (uint32_t index : m.dirty) {
    Impl::Slot& slot = m.slots[index];
    // A peer owed an acknowledgement gets its batch now: the datagram goes anyway, and what
    // it carries early need not leave at the peer's turn.
    if (index % shares != share && !slot.owed) {
      m.dirty[kept++] = index;
      continue;
    }
    slot.dirty = false;
    if (slot.open) m.EmitAll(index);
  }
  m.dirty.resize(kept);
  m.ClearOwed();
  if (!m.queued) return;
  m.queued = false;
  enet_host_flush(m.host);
}

}  // namespace room
