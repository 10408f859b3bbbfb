/*
 * Wraps an ENet host with a single peer as a client connection that the caller drives. The
 * constructor sends the connect request, and Poll runs the socket, turns ENet's events into
 * transport events and moves the state along. Messages sent too early are parked until the connect
 * event. Nothing runs in the background: incoming packets and timeouts are handled only inside
 * Poll, so the caller has to keep polling, also after Disconnect().
 */
#include "platform/room/enet/enet_client_transport.h"

#include <enet/enet.h>
#include <poll.h>

#include <cstring>
#include <utility>

#include "platform/room/enet/enet_init.h"
#include "platform/room/enet/framing.h"

namespace room {

namespace framing = enet_framing;

struct EnetClientTransport::Impl {
  // Closing is entered only by Disconnect() on a live connection and lasts until Poll sees ENet's
  // disconnect event. A failed or cancelled attempt goes from Connecting straight to Closed.
  enum class State : uint8_t { Connecting, Connected, Closing, Closed };

  EnetClientOptions options;
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  State state = State::Connecting;
  bool report_failure = false;  // ConnectFailed found before the first Poll
  std::vector<std::pair<Channel, std::vector<uint8_t>>> waiting;  // sent while connecting
  EnetClientStats stats;

  ~Impl() {
    // The notice goes out through the host's socket, so this must come before the host is
    // destroyed.
    if (peer != nullptr && (state == State::Connected || state == State::Closing)) {
      enet_peer_disconnect_now(peer, framing::kDisconnectByClient);
    }
    if (host != nullptr) enet_host_destroy(host);
  }

  // Puts one marker byte before the message, so the peer must be connected and the caller has
  // already checked the size.
  void SendNow(Channel channel, std::span<const uint8_t> message) {
    ENetPacket* packet = enet_packet_create(
        nullptr, 1 + message.size(), channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    packet->data[0] = framing::kSingle;
    std::memcpy(packet->data + 1, message.data(), message.size());
    // ENet owns the packet once the send succeeds; after a refusal it is still ours to free.
    if (enet_peer_send(peer, channel == Channel::Unreliable ? 1 : 0, packet) != 0) {
      enet_packet_destroy(packet);
      return;
    }
    stats.messages_out++;
  }
};

EnetClientTransport::EnetClientTransport(const EnetClientOptions& options)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.options = options;
  ENetAddress address{};
  // A constructor has no event list to write to, so each failure here is only noted and the first
  // Poll reports it.
  if (!EnsureEnetInitialized() || enet_address_set_host(&address, options.host.c_str()) != 0 ||
      options.port == 0) {
    m.report_failure = true;
    return;
  }
  address.port = options.port;
  ENetAddress local{};
  if (!options.bind_host.empty() && enet_address_set_host(&local, options.bind_host.c_str()) != 0) {
    m.report_failure = true;
    return;
  }
  local.port = 0;
  m.host = enet_host_create(options.bind_host.empty() ? nullptr : &local, 1, 2, 0, 0);
  if (m.host == nullptr) {
    m.report_failure = true;
    return;
  }
  // The limit must exceed the message limit because framing adds bytes: a 65536-byte message
  // travels as 65537.
  m.host->maximumPacketSize = options.max_message_size + 8;
  m.peer = enet_host_connect(m.host, &address, 2, 0);
  if (m.peer == nullptr) {
    m.report_failure = true;
    return;
  }
  enet_peer_timeout(m.peer, 0, options.timeout_min_ms, options.timeout_max_ms);
  // Sends the connect request now instead of at the first Poll.
  enet_host_flush(m.host);
}

EnetClientTransport::~EnetClientTransport() = default;

bool EnetClientTransport::connected() const {
  return impl_->state == Impl::State::Connected;
}
bool EnetClientTransport::closed() const {
  return impl_->state == Impl::State::Closed;
}
bool EnetClientTransport::Drained() const {
  return impl_->state != Impl::State::Closing;
}
const EnetClientStats& EnetClientTransport::stats() const {
  return impl_->stats;
}
int EnetClientTransport::socket_handle() const {
  return impl_->host != nullptr ? static_cast<int>(impl_->host->socket) : -1;
}

// 1,500,000 microseconds become 1 second and 500,000,000 nanoseconds. Negative timeouts are
// clamped because ppoll rejects them. An error or a signal also returns false.
bool EnetClientTransport::Wait(std::chrono::microseconds timeout) {
  if (impl_->host == nullptr) return false;
  if (timeout.count() < 0) timeout = std::chrono::microseconds(0);
  timespec wait{static_cast<time_t>(timeout.count() / 1000000),
                static_cast<long>(timeout.count() % 1000000) * 1000};
  pollfd pfd{impl_->host->socket, POLLIN, 0};
  return ppoll(&pfd, 1, &wait, nullptr) > 0;
}

void EnetClientTransport::Poll(std::vector<TransportEvent>& out) {
  Impl& m = *impl_;
  using State = Impl::State;
  if (m.report_failure) {
    m.report_failure = false;
    m.state = State::Closed;
    TransportEvent& e = out.emplace_back();
    e.kind = TransportEvent::Kind::Disconnected;
    e.cause = DisconnectCause::ConnectFailed;
    return;
  }
  if (m.host == nullptr || m.state == State::Closed) return;
  ENetEvent event;
  // One round of socket I/O, then only the events it produced (see the server transport).
  for (int r = enet_host_service(m.host, &event, 0); r > 0;
       r = enet_host_check_events(m.host, &event)) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        m.state = State::Connected;
        out.emplace_back().kind = TransportEvent::Kind::Connected;
        // Runs before the caller can see the Connected event, so parked messages go ahead of
        // anything it sends in response.
        for (auto& [channel, message] : m.waiting) m.SendNow(channel, message);
        m.waiting.clear();
        enet_host_flush(m.host);
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE: {
        // Messages that arrive after Disconnect() are ignored, but their packets still have to be
        // freed.
        if (m.state == State::Connected)
          framing::ReceivePacket({event.packet->data, event.packet->dataLength}, event.channelID,
                                 0, m.options.max_message_size, out, m.stats);
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        // Kept before the overwrite, because the old state decides whether an event is reported
        // and with which cause.
        const State was = m.state;
        m.state = State::Closed;
        m.peer = nullptr;  // ENet has reset it
        m.waiting.clear();
        if (was == State::Closing) break;  // our own Disconnect(): no event
        TransportEvent& e = out.emplace_back();
        e.kind = TransportEvent::Kind::Disconnected;
        if (was == State::Connecting) {
          e.cause = DisconnectCause::ConnectFailed;
        } else {
          // Any reason code other than the server's counts as a timeout.
          e.cause = event.data == framing::kDisconnectByServer ? DisconnectCause::ServerRequest
                                                               : DisconnectCause::Timeout;
        }
        break;
      }
      case ENET_EVENT_TYPE_NONE:
        break;
    }
  }
}

void EnetClientTransport::Send(Channel channel, std::span<const uint8_t> message) {
  Impl& m = *impl_;
  // Empty and oversized messages are dropped without an error or a count.
  if (message.empty() || message.size() > m.options.max_message_size) return;
  if (m.state == Impl::State::Connecting && !m.report_failure && m.peer != nullptr) {
    // Copied, since the caller's buffer need not outlive this call.
    m.waiting.emplace_back(channel, std::vector<uint8_t>(message.begin(), message.end()));
  } else if (m.state == Impl::State::Connected) {
    m.SendNow(channel, message);
  }
}

void EnetClientTransport::Disconnect() {
  Impl& m = *impl_;
  switch (m.state) {
    case Impl::State::Connected:
      // ENet sends what is already queued before it disconnects, so earlier messages are not cut
      // off.
      enet_peer_disconnect_later(m.peer, framing::kDisconnectByClient);
      m.state = Impl::State::Closing;
      enet_host_flush(m.host);
      break;
    case Impl::State::Connecting:
      // A reset sends no notice and raises no event. With the pending failure cleared too, a
      // cancelled attempt ends silently.
      if (m.peer != nullptr) enet_peer_reset(m.peer);
      m.peer = nullptr;
      m.report_failure = false;
      m.waiting.clear();
      m.state = Impl::State::Closed;
      break;
    case Impl::State::Closing:
    case Impl::State::Closed:
      break;
  }
}

void EnetClientTransport::Flush() {
  if (impl_->host != nullptr) enet_host_flush(impl_->host);
}

// Converts ENet's milliseconds, so 45 gives 0.045; -1 means there is no open connection to
// measure.
double EnetClientTransport::RoundTripSeconds() const {
  if (!connected() || !impl_->peer) return -1;
  return impl_->peer->roundTripTime / 1000.0;
}

}  // namespace room
