#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace room {

using PeerId = uint32_t;

// Reliable is ordered and never dropped; Unreliable is sequenced (late packets dropped).
enum class Channel : uint8_t { Reliable = 0, Unreliable = 1 };

enum class DisconnectCause : uint8_t {
  None,
  ClientRequest,
  ServerRequest,
  Timeout,
  ConnectFailed,
  Kicked,
  TransportError,
  InvalidRegion,  // the server refused the hello: unknown region or protocol version
  GameServerLost,  // the room's game server went silent or away; the master link is still up
};

struct TransportEvent {
  enum class Kind : uint8_t { Connected, Received, Disconnected } kind;
  PeerId peer = 0;  // server side: which client; client side: 0
  Channel channel = Channel::Reliable;
  std::vector<uint8_t> data;                      // Received only
  std::string address;  // Connected only: the peer's host, without port (per-address limits)
  DisconnectCause cause = DisconnectCause::None;  // Disconnected only
};

class ServerTransport {
 public:
  virtual ~ServerTransport() = default;
  // Appends what happened since the last call; never blocks.
  virtual void Poll(std::vector<TransportEvent>& out) = 0;
  // Sends one message to several peers; implementations share one buffer among them.
  virtual void Send(std::span<const PeerId> peers, Channel channel,
                    std::span<const uint8_t> message) = 0;
  // Drops the peer after the messages already sent to it (the server sends a reason first;
  // ENet: enet_peer_disconnect_later). The caller treats the peer as gone at once; a
  // Disconnected event for it may still follow from Poll and is ignored.
  virtual void Disconnect(PeerId peer) = 0;
  // Drops the peer and whatever still waits for it (a reader that fell too far behind).
  virtual void DisconnectNow(PeerId peer) { Disconnect(peer); }
  virtual void Flush() = 0;  // pushes queued messages out now
  // Bytes sent to the peer that it has not taken yet (queued, or unacknowledged in flight).
  // A transport that hands every message over at once holds nothing back: 0.
  virtual size_t QueuedBytes(PeerId) const { return 0; }
};

// Client side: one connection, opened when the transport is made. Poll reports Connected once
// the link is up, or Disconnected(ConnectFailed) when it cannot be opened.
class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  virtual void Poll(std::vector<TransportEvent>& out) = 0;
  virtual void Send(Channel channel, std::span<const uint8_t> message) = 0;
  // Closes after the messages already sent; no event follows for the caller.
  virtual void Disconnect() = 0;
  virtual void Flush() = 0;
  // Seconds to the server and back as the transport measures it; below 0 while unknown.
  virtual double RoundTripSeconds() const { return -1; }
  // After Disconnect: false while what was sent before it still needs Poll to get out (its
  // acknowledgements, then the close). A transport that hands everything over at once: true.
  virtual bool Drained() const { return true; }
};

inline const char* ToString(DisconnectCause cause) {
  switch (cause) {
    case DisconnectCause::None:
      return "None";
    case DisconnectCause::ClientRequest:
      return "ClientRequest";
    case DisconnectCause::ServerRequest:
      return "ServerRequest";
    case DisconnectCause::Timeout:
      return "Timeout";
    case DisconnectCause::ConnectFailed:
      return "ConnectFailed";
    case DisconnectCause::Kicked:
      return "Kicked";
    case DisconnectCause::TransportError:
      return "TransportError";
    case DisconnectCause::InvalidRegion:
      return "InvalidRegion";
    case DisconnectCause::GameServerLost:
      return "GameServerLost";
  }
  return "Unknown";
}

}  // namespace room
