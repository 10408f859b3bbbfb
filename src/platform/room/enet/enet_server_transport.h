#pragma once
// ServerTransport over ENet (UDP): channel 0 reliable ordered, channel 1 unreliable sequenced.
// ENet's headers stay inside this folder's sources.
//
// A message sent to several peers is one ENet packet that all of them share (ENet counts the
// references). With a send interval, messages are queued per peer and channel instead, and
// Flush() sends each queue as one packet of length-prefixed frames; the app calls Flush() once
// per interval, or FlushShare() for a part of the peers several times per interval (and
// Server's flush_each_service is off). Batched, ENet's acknowledgements of what a Poll read
// wait for the next flush and leave in the same datagrams as the readers' batches.
//
// PeerIds are unique for the transport's life (slot and generation), so a late event of a
// closed connection can never be mistaken for the client now in its ENet slot.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/room/log_sink.h"
#include "platform/room/transport.h"

namespace room {

struct EnetServerOptions {
  std::string bind_host = "127.0.0.1";
  uint16_t port = 0;          // 0: the system picks a free port; see port()
  size_t max_clients = 1024;  // ENet peers, at most 4095; a connection beyond them is ignored
  // ENet peers one host may hold, half-open handshakes included: one socket flooding
  // connects then holds only these, and the other slots stay free for everybody else.
  size_t max_peers_per_address = 32;
  size_t max_message_size = 64 * 1024;  // a larger message or frame is dropped as malformed
  bool batch = false;                   // queue per peer until Flush(); see above
  // Socket buffers (ENet's own are 256 KiB). A server that falls a few milliseconds behind
  // must not have the kernel drop datagrams, or ENet's resends pile more work on it. The
  // kernel caps these at net.core.rmem_max and wmem_max.
  int socket_buffer_bytes = 4 * 1024 * 1024;
  // ENet's packet throttle shrinks a peer's reliable window (down to one datagram in flight)
  // when its round trip grows. A server that is briefly behind grows every round trip at
  // once, the windows close, the queues behind them grow, and ENet walks those queues on
  // every pass: at 30 events/s per client the relay collapsed that way. Off, the window
  // stays ENet's 64 KiB per peer, far above what a game sends in a round trip.
  bool packet_throttle = false;
  // ENet peer timeout: a peer that acknowledges nothing for this long is dropped (Timeout).
  uint32_t timeout_min_ms = 5000;
  uint32_t timeout_max_ms = 30000;
  LogSink log;  // dropped sends are logged here; null: nowhere
};

struct EnetTransportStats {
  uint64_t packets_in = 0;         // ENet packets received
  uint64_t messages_in = 0;        // messages taken out of them
  uint64_t malformed_packets = 0;  // packets whose rest was dropped (bad kind or frame length)
  // UDP datagrams ENet drops unread: too short, compressed, or for no live peer (unknown slot,
  // wrong address or session). Bad commands inside a good header are not counted here.
  uint64_t bad_datagrams = 0;
  uint64_t packets_out = 0;        // ENet packets created (a shared one counts once)
  uint64_t messages_out = 0;       // per receiving peer
  uint64_t bytes_out = 0;          // per receiving peer, framing included
  uint64_t datagrams_in = 0;       // UDP datagrams, as ENet counts them
  uint64_t datagrams_out = 0;
  uint64_t connects = 0;
  uint64_t disconnects = 0;
  uint64_t dropped_sends = 0;  // per peer: over max_message_size, or refused by ENet
  uint64_t dropped_bytes = 0;
  // Queue depth when stats() was read: ENet commands waiting to go or to be acknowledged,
  // over all peers and for the worst peer, and bytes held in send batches.
  uint64_t queued_commands = 0;
  uint64_t max_peer_queued_commands = 0;
  uint64_t queued_batch_bytes = 0;
};

class EnetServerTransport final : public ServerTransport {
 public:
  // Binds and listens. nullptr when ENet cannot start or the address cannot be bound; the
  // reason goes to *error when given.
  static std::unique_ptr<EnetServerTransport> Create(const EnetServerOptions& options,
                                                     std::string* error = nullptr);
  ~EnetServerTransport() override;  // drops every peer at once, without notice
  EnetServerTransport(const EnetServerTransport&) = delete;
  EnetServerTransport& operator=(const EnetServerTransport&) = delete;

  uint16_t port() const;
  const EnetTransportStats& stats() const;
  size_t connected_peers() const;

  // Blocks until a datagram is waiting or `timeout` passes. Returns true when one is waiting.
  bool Wait(std::chrono::microseconds timeout);

  // For shutdown: services the socket until every connection closed by Disconnect() has
  // finished closing (so its client hears why), or `limit` passes. Incoming data is dropped.
  void Drain(std::chrono::milliseconds limit);

  void Poll(std::vector<TransportEvent>& out) override;
  void Send(std::span<const PeerId> peers, Channel channel,
            std::span<const uint8_t> message) override;
  void Disconnect(PeerId peer) override;
  void DisconnectNow(PeerId peer) override;
  void Flush() override;
  // Unsent batches, ENet's outgoing queue and reliable data not yet acknowledged.
  size_t QueuedBytes(PeerId peer) const override;
  // With batching: sends the batches of one share of the peers (ENet slot mod `shares`) and
  // keeps the rest. Called with share 0, 1, .. shares-1 in turn, each peer's batch leaves
  // once per `shares` calls, and the datagrams of one interval go out in `shares` smaller
  // bursts instead of one. A peer read since the last flush gets its batch now whatever its
  // share: its acknowledgement goes now anyway, and the batch rides with it.
  void FlushShare(uint32_t share, uint32_t shares);

 private:
  struct Impl;
  explicit EnetServerTransport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace room
