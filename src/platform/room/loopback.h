#pragma once
// In-process transport on a virtual clock: a LoopbackNetwork hub that server and client
// transports attach to by address. The owner of the clock calls SetTime(); a message sent at
// t becomes visible to Poll at t + latency (+ jitter). The reliable channel is never dropped
// and stays in order; the unreliable channel may be dropped (loss) and is sequenced (a packet
// older than one already delivered is dropped). Same seed, same calls: same run.
// Not thread safe; transports and the hub share their state, so they may die in any order.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/room/transport.h"

namespace room {

struct LoopbackOptions {
  double latency = 0.0;  // seconds, one way
  double jitter = 0.0;   // up to this much extra, uniform, per packet
  double loss = 0.0;     // probability of dropping an unreliable packet
  double timeout = 5.0;  // how long a cut link or a vanished peer takes to be noticed
  uint64_t seed = 1;
};

namespace loopback_detail {
struct State;
struct Link;
struct Listener;
}  // namespace loopback_detail

class LoopbackServerTransport final : public ServerTransport {
 public:
  ~LoopbackServerTransport() override;
  void Poll(std::vector<TransportEvent>& out) override;
  void Send(std::span<const PeerId> peers, Channel channel,
            std::span<const uint8_t> message) override;
  void Disconnect(PeerId peer) override;
  void Flush() override {}
  // What the client has not polled yet, in flight or arrived.
  size_t QueuedBytes(PeerId peer) const override;

 private:
  friend class LoopbackNetwork;
  LoopbackServerTransport(std::shared_ptr<loopback_detail::State> state,
                          std::shared_ptr<loopback_detail::Listener> listener);
  std::shared_ptr<loopback_detail::State> state_;
  std::shared_ptr<loopback_detail::Listener> listener_;
};

class LoopbackClientTransport final : public ClientTransport {
 public:
  // Dropping the transport without Disconnect() looks to the server like a vanished device:
  // it notices after the timeout.
  ~LoopbackClientTransport() override;
  void Poll(std::vector<TransportEvent>& out) override;
  void Send(Channel channel, std::span<const uint8_t> message) override;
  void Disconnect() override;
  void Flush() override {}
  // Twice the network's one-way latency (its jitter left out).
  double RoundTripSeconds() const override;

  PeerId Peer() const;  // the id the server sees

 private:
  friend class LoopbackNetwork;
  LoopbackClientTransport(std::shared_ptr<loopback_detail::State> state,
                          std::shared_ptr<loopback_detail::Link> link);
  std::shared_ptr<loopback_detail::State> state_;
  std::shared_ptr<loopback_detail::Link> link_;
};

class LoopbackNetwork {
 public:
  explicit LoopbackNetwork(LoopbackOptions options = {});
  ~LoopbackNetwork();

  // Moves the clock forward (earlier times are ignored).
  void SetTime(double now);
  double Now() const;

  // A server endpoint at `address`; one per address at a time.
  std::unique_ptr<LoopbackServerTransport> Listen(const std::string& address = "server");
  // A client connection to `address`; with no listener there it fails with ConnectFailed
  // after the timeout. `from` is the host the server sees; empty: one of the client's own.
  std::unique_ptr<LoopbackClientTransport> Connect(const std::string& address = "server",
                                                   const std::string& from = "");

  // Cuts a link as if the radio went silent: nothing more crosses, packets in flight are
  // lost, and both ends see Disconnected(Timeout) after the timeout.
  void CutLink(PeerId peer);

  // Changes latency, jitter and loss for packets sent from now on.
  void SetOptions(const LoopbackOptions& options);
  const LoopbackOptions& Options() const;
  size_t PacketsInFlight() const;
  uint64_t PacketsDropped() const;  // unreliable packets lost or out of sequence

 private:
  std::shared_ptr<loopback_detail::State> state_;
};

}  // namespace room
