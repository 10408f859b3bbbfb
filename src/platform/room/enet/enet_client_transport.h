#pragma once
// ClientTransport over ENet (UDP): one connection to a room server, opened on construction.
// Channel 0 reliable ordered, channel 1 unreliable sequenced; splits the server's batched
// packets back into messages. ENet's headers stay inside this folder's sources.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/room/transport.h"

namespace room {

struct EnetClientOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 5055;
  // Local address to send from; empty: any. Another loopback address (127.0.0.2) makes the
  // client a host of its own to the server's per-address limits.
  std::string bind_host;
  size_t max_message_size = 64 * 1024;  // a larger message or frame is dropped as malformed
  // ENet peer timeout, which also bounds the connection attempt (ConnectFailed).
  uint32_t timeout_min_ms = 5000;
  uint32_t timeout_max_ms = 30000;
};

struct EnetClientStats {
  uint64_t packets_in = 0;
  uint64_t messages_in = 0;
  uint64_t malformed_packets = 0;  // packets whose rest was dropped
  uint64_t messages_out = 0;
};

class EnetClientTransport final : public ClientTransport {
 public:
  // Starts connecting; Poll reports Connected, or Disconnected(ConnectFailed) when the server
  // cannot be reached (also for a host name that does not resolve).
  explicit EnetClientTransport(const EnetClientOptions& options);
  // Never blocks: a connection still open is closed at once with a notice to the server.
  ~EnetClientTransport() override;
  EnetClientTransport(const EnetClientTransport&) = delete;
  EnetClientTransport& operator=(const EnetClientTransport&) = delete;

  bool connected() const;
  // True once the connection is over: refused, lost, or closed by Disconnect() and
  // acknowledged by the server (keep polling after Disconnect() until then).
  bool closed() const;
  bool Drained() const override;
  const EnetClientStats& stats() const;
  // The UDP socket, for waiting on many transports at once (poll(2)); -1 when there is none.
  int socket_handle() const;
  // Blocks until a datagram is waiting or `timeout` passes. Returns true when one is waiting.
  bool Wait(std::chrono::microseconds timeout);

  void Poll(std::vector<TransportEvent>& out) override;
  // Messages sent while connecting wait and go out, in order, once connected.
  void Send(Channel channel, std::span<const uint8_t> message) override;
  void Disconnect() override;
  void Flush() override;
  // ENet's smoothed round trip of the connection.
  double RoundTripSeconds() const override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace room
