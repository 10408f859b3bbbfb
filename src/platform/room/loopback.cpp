/*
 * Simulates a network in memory, with latency, jitter and loss, on a clock that moves only through
 * SetTime. A send stores an event with its delivery time in the receiver's inbox, and that end's
 * Poll hands out what is due. The network and its transports share one State, which lives until
 * the last of them is gone. Nothing here locks, so all ends belong on one thread.
 */
#include "platform/room/loopback.h"

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>

namespace room {
namespace loopback_detail {

struct Pending {
  TransportEvent event;
  uint64_t sequence = 0;  // unreliable packets: send order on their link and direction
  // Needed beside event.peer, which is 0 in events for the client.
  PeerId link = 0;
};

// Events waiting for their delivery time, in (time, global send order).
using Inbox = std::map<std::pair<double, uint64_t>, Pending>;

struct Listener {
  std::string address;
  Inbox inbox;
  // Links keep this object in memory after its transport is gone, so this flag, not the pointer,
  // tells whether the server still exists.
  bool alive = true;
};

// One connection, held by State::links and by the client transport, so the client can still use it
// after Forget has erased it from the map. The client's inbox is its own; the server's is shared
// by all links of its Listener.
struct Link {
  PeerId id = 0;
  std::string from;  // the client's host as the server sees it
  std::shared_ptr<Listener> server;  // null: nobody listened at the address
  Inbox client_inbox;
  bool client_closed = false;  // the client disconnected or its transport died
  // Also set when nobody listened, when the server transport is destroyed, and when the server has
  // polled the peer's Disconnected event.
  bool server_closed = false;  // the server disconnected the peer
  bool cut = false;
  // Reliable packets may not overtake each other, whatever the jitter.
  double last_reliable_to_server = 0, last_reliable_to_client = 0;
  // Numbers start at 1, so a seen value of 0 means that nothing has arrived yet.
  uint64_t unreliable_sent_to_server = 0, unreliable_sent_to_client = 0;
  uint64_t unreliable_seen_by_server = 0, unreliable_seen_by_client = 0;
  size_t bytes_to_client = 0;  // sent by the server, not yet polled by the client
};

struct State {
  LoopbackOptions options;
  double now = 0;
  uint64_t order = 0;
  uint64_t rng = 0;
  uint64_t dropped = 0;
  // Starts at 1 because 0 stands for the server in events the client polls.
  PeerId next_peer = 1;
  std::unordered_map<std::string, std::weak_ptr<Listener>> listeners;
  std::unordered_map<PeerId, std::shared_ptr<Link>> links;

  // splitmix64: small, and the same sequence on every platform.
  uint64_t Next() {
    uint64_t z = (rng += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // The top 53 bits fill a double's precision exactly, and the result is at least 0 and below 1. A
  // loss of 1 therefore drops every unreliable packet.
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

  // Jitter only adds: latency 0.05 with jitter 0.02 gives delays from 0.05 up to about 0.07.
  // Without jitter no random number is drawn, so the options also affect which numbers later draws
  // get.
  double Delay() {
    double d = options.latency;
    if (options.jitter > 0) d += options.jitter * Uniform();
    return d;
  }

  // The running order makes each key unique. Without it, emplace would discard a second event with
  // the same time; with it, events due together come out in the order they were queued.
  void Put(Inbox& inbox, double at, TransportEvent e, PeerId link, uint64_t sequence = 0) {
    inbox.emplace(std::make_pair(at, order++), Pending{std::move(e), sequence, link});
  }

  static TransportEvent Event(TransportEvent::Kind kind, PeerId peer) {
    TransportEvent e{};
    e.kind = kind;
    e.peer = peer;
    return e;
  }

  // Queues a packet or a notice on one direction of a link.
  void Carry(Link& link, bool to_server, Channel channel, std::span<const uint8_t> data) {
    if (link.cut) return;
    // Only the way to the server is checked here; for the way to the client,
    // LoopbackServerTransport::Send has checked both ends already.
    if (to_server && (!link.server || !link.server->alive || link.server_closed)) return;
    double at = now + Delay();
    uint64_t sequence = 0;
    if (channel == Channel::Unreliable) {
      if (options.loss > 0 && Uniform() < options.loss) {
        ++dropped;
        return;
      }
      sequence = ++(to_server ? link.unreliable_sent_to_server : link.unreliable_sent_to_client);
    } else {
      // If one packet is due at 0.10 and the next draws 0.08, the next is moved to 0.10 too, and
      // its higher order number keeps it behind.
      double& last = to_server ? link.last_reliable_to_server : link.last_reliable_to_client;
      at = std::max(at, last);
      last = at;
    }
    TransportEvent e = Event(TransportEvent::Kind::Received, to_server ? link.id : 0);
    e.channel = channel;
    e.data.assign(data.begin(), data.end());
    if (!to_server) link.bytes_to_client += data.size();
    Put(to_server ? link.server->inbox : link.client_inbox, at, std::move(e), link.id, sequence);
  }

  // Notice to one end after what is already in flight on the reliable channel.
  void Notify(Link& link, bool to_server, DisconnectCause cause, double at) {
    TransportEvent e = Event(TransportEvent::Kind::Disconnected, to_server ? link.id : 0);
    e.cause = cause;
    if (to_server) {
      if (!link.server || !link.server->alive) return;
      // A reliable packet due at the same moment still comes first, as it was queued earlier.
      at = std::max(at, link.last_reliable_to_server);
      Put(link.server->inbox, at, std::move(e), link.id);
    } else {
      at = std::max(at, link.last_reliable_to_client);
      Put(link.client_inbox, at, std::move(e), link.id);
    }
  }

  static void DropLink(Inbox& inbox, PeerId link) {
    for (auto it = inbox.begin(); it != inbox.end();)
      it = it->second.link == link ? inbox.erase(it) : std::next(it);
  }

  // Hands out every event due by now, dropping late unreliable packets.
  void Drain(Inbox& inbox, std::vector<TransportEvent>& out, bool server_side) {
    while (!inbox.empty() && inbox.begin()->first.first <= now) {
      // The event leaves the inbox before it is handled, since Forget below may erase other
      // entries of this same inbox.
      Pending p = std::move(inbox.begin()->second);
      inbox.erase(inbox.begin());
      auto it = links.find(p.link);
      Link* link = it == links.end() ? nullptr : it->second.get();
      // Done before the checks below, so a packet dropped as late is uncounted as well. The min
      // keeps the unsigned count from wrapping.
      if (link && !server_side && p.event.kind == TransportEvent::Kind::Received)
        link->bytes_to_client -= std::min(link->bytes_to_client, p.event.data.size());
      if (link && p.event.kind == TransportEvent::Kind::Received) {
        if (server_side ? link->server_closed : link->client_closed) continue;
        if (p.event.channel == Channel::Unreliable) {
          uint64_t& seen =
              server_side ? link->unreliable_seen_by_server : link->unreliable_seen_by_client;
          // If packet 2 is due at 0.06 and packet 1 at 0.09, packet 2 sets seen to 2 and packet 1
          // is then dropped, because 1 <= 2.
          if (p.sequence <= seen) {
            ++dropped;
            continue;
          }
          seen = p.sequence;
        }
      }
      // Read before the event is moved into the output.
      const bool gone = p.event.kind == TransportEvent::Kind::Disconnected;
      out.push_back(std::move(p.event));
      if (gone && link && server_side) {
        link->server_closed = true;  // the server has been told; the link may be forgotten
        Forget(p.link);
      }
    }
  }

  // Called whenever an end closes; it does nothing until both ends are finished. The erase may
  // destroy the Link, so callers must not touch their reference afterwards.
  void Forget(PeerId id) {
    auto it = links.find(id);
    if (it == links.end()) return;
    Link& l = *it->second;
    // Both ends are done once the client has closed and the server knows or was told.
    if (l.client_closed && (l.server_closed || !l.server || !l.server->alive || l.cut)) {
      if (l.server) DropLink(l.server->inbox, id);
      links.erase(it);
    }
  }
};

}  // namespace loopback_detail

using namespace loopback_detail;

// --- server transport --------------------------------------------------------------------

LoopbackServerTransport::LoopbackServerTransport(std::shared_ptr<State> state,
                                                 std::shared_ptr<Listener> listener)
    : state_(std::move(state)), listener_(std::move(listener)) {}

// Erasing the address lets Listen bind it again at once, even while old links still hold this
// Listener. Links already closed by the server or cut are skipped, as their clients need no second
// notice.
LoopbackServerTransport::~LoopbackServerTransport() {
  listener_->alive = false;
  listener_->inbox.clear();
  state_->listeners.erase(listener_->address);
  // Clients notice a vanished server only by silence.
  for (auto& [id, link] : state_->links) {
    if (link->server != listener_ || link->server_closed || link->cut) continue;
    link->server_closed = true;
    state_->Notify(*link, false, DisconnectCause::Timeout, state_->now + state_->options.timeout);
  }
}

void LoopbackServerTransport::Poll(std::vector<TransportEvent>& out) {
  state_->Drain(listener_->inbox, out, true);
}

void LoopbackServerTransport::Send(std::span<const PeerId> peers, Channel channel,
                                   std::span<const uint8_t> message) {
  // Delay and loss are drawn for each peer separately, so one message can reach some peers and
  // miss others.
  for (PeerId peer : peers) {
    auto it = state_->links.find(peer);
    if (it == state_->links.end()) continue;
    Link& link = *it->second;
    // The links map covers every server of the network, so a peer of another listener must be
    // skipped.
    if (link.server != listener_ || link.server_closed || link.client_closed) continue;
    state_->Carry(link, false, channel, message);
  }
}

// Counts bytes still in flight as well as those due but not yet polled; an unknown peer gives 0.
size_t LoopbackServerTransport::QueuedBytes(PeerId peer) const {
  auto it = state_->links.find(peer);
  if (it == state_->links.end() || it->second->server != listener_) return 0;
  return it->second->bytes_to_client;
}

void LoopbackServerTransport::Disconnect(PeerId peer) {
  auto it = state_->links.find(peer);
  if (it == state_->links.end()) return;
  Link& link = *it->second;
  if (link.server != listener_ || link.server_closed) return;
  link.server_closed = true;
  // Removes everything the peer sent that was not polled yet. With server_closed set, nothing more
  // is queued for this peer, so the server gets no Disconnected event for a peer it closed itself.
  State::DropLink(listener_->inbox, peer);
  if (!link.client_closed && !link.cut)
    state_->Notify(link, false, DisconnectCause::ServerRequest, state_->now + state_->Delay());
  state_->Forget(peer);
}

// --- client transport --------------------------------------------------------------------

LoopbackClientTransport::LoopbackClientTransport(std::shared_ptr<State> state,
                                                 std::shared_ptr<Link> link)
    : state_(std::move(state)), link_(std::move(link)) {}

// Destruction without Disconnect looks like a crash: the server hears of it only after the
// timeout, as a Timeout. After Disconnect there is nothing left to do.
LoopbackClientTransport::~LoopbackClientTransport() {
  if (link_->client_closed) return;
  link_->client_closed = true;
  link_->client_inbox.clear();
  link_->bytes_to_client = 0;
  if (!link_->server_closed && !link_->cut)
    state_->Notify(*link_, true, DisconnectCause::Timeout, state_->now + state_->options.timeout);
  state_->Forget(link_->id);
}

void LoopbackClientTransport::Poll(std::vector<TransportEvent>& out) {
  if (link_->client_closed) return;
  state_->Drain(link_->client_inbox, out, false);
}

void LoopbackClientTransport::Send(Channel channel, std::span<const uint8_t> message) {
  if (link_->client_closed) return;
  state_->Carry(*link_, true, channel, message);
}

// The client gets no further events, not even a Disconnected one. What it sent earlier stays in
// flight, with the notice behind its reliable packets. With a live server, the link stays in the
// map until the server polls that notice.
void LoopbackClientTransport::Disconnect() {
  if (link_->client_closed) return;
  link_->client_closed = true;
  link_->client_inbox.clear();
  link_->bytes_to_client = 0;
  if (!link_->server_closed && !link_->cut)
    state_->Notify(*link_, true, DisconnectCause::ClientRequest, state_->now + state_->Delay());
  state_->Forget(link_->id);
}

// Computed from the configured latency, not measured; jitter is left out.
double LoopbackClientTransport::RoundTripSeconds() const {
  return 2 * state_->options.latency;
}

PeerId LoopbackClientTransport::Peer() const {
  return link_->id;
}

// --- network -----------------------------------------------------------------------------

LoopbackNetwork::LoopbackNetwork(LoopbackOptions options) : state_(std::make_shared<State>()) {
  state_->options = options;
  state_->rng = options.seed;
}

LoopbackNetwork::~LoopbackNetwork() = default;

// Time never runs backwards: an earlier value is ignored. Events that become due wait for the next
// Poll.
void LoopbackNetwork::SetTime(double now) {
  state_->now = std::max(state_->now, now);
}
double LoopbackNetwork::Now() const {
  return state_->now;
}

std::unique_ptr<LoopbackServerTransport> LoopbackNetwork::Listen(const std::string& address) {
  auto existing = state_->listeners.find(address);
  // The map holds weak pointers, so it does not keep a listener alive by itself.
  if (existing != state_->listeners.end() && !existing->second.expired()) return nullptr;
  auto listener = std::make_shared<Listener>();
  listener->address = address;
  state_->listeners[address] = listener;
  return std::unique_ptr<LoopbackServerTransport>(
      new LoopbackServerTransport(state_, std::move(listener)));
}

// Returns a transport even when nobody listens; the client then polls ConnectFailed once the
// timeout has passed.
std::unique_ptr<LoopbackClientTransport> LoopbackNetwork::Connect(const std::string& address,
                                                                  const std::string& from) {
  auto link = std::make_shared<Link>();
  link->id = state_->next_peer++;
  link->from = from.empty() ? "client-" + std::to_string(link->id) : from;
  auto it = state_->listeners.find(address);
  if (it != state_->listeners.end()) link->server = it->second.lock();
  state_->links[link->id] = link;
  State& s = *state_;
  if (!link->server) {
    link->server_closed = true;
    s.Notify(*link, false, DisconnectCause::ConnectFailed, s.now + s.options.timeout);
  } else {
    // The handshake is a reliable round trip; what the client sends meanwhile follows it.
    double there = s.now + s.Delay();
    link->last_reliable_to_server = there;
    TransportEvent hello = State::Event(TransportEvent::Kind::Connected, link->id);
    hello.address = link->from;
    s.Put(link->server->inbox, there, std::move(hello), link->id);
    // With latency 0.05, no jitter and a start at 1.0, the server sees Connected at 1.05 and the
    // client at 1.10. Storing that time as the last reliable one keeps the server's early reliable
    // replies behind the client's Connected.
    double back = there + s.Delay();
    link->last_reliable_to_client = back;
    s.Put(link->client_inbox, back, State::Event(TransportEvent::Kind::Connected, 0), link->id);
  }
  return std::unique_ptr<LoopbackClientTransport>(new LoopbackClientTransport(state_, link));
}

// Acts like a broken wire: events in flight vanish both ways, later sends are swallowed by Carry,
// and each end still open gets a Timeout after the configured wait. Put is enough here, since no
// earlier packets are left for the notice to follow.
void LoopbackNetwork::CutLink(PeerId peer) {
  auto it = state_->links.find(peer);
  if (it == state_->links.end()) return;
  Link& link = *it->second;
  if (link.cut) return;
  link.cut = true;
  link.client_inbox.clear();
  link.bytes_to_client = 0;
  double at = state_->now + state_->options.timeout;
  if (link.server && link.server->alive && !link.server_closed) {
    State::DropLink(link.server->inbox, peer);
    TransportEvent e = State::Event(TransportEvent::Kind::Disconnected, peer);
    e.cause = DisconnectCause::Timeout;
    state_->Put(link.server->inbox, at, std::move(e), peer);
  }
  if (!link.client_closed) {
    TransportEvent e = State::Event(TransportEvent::Kind::Disconnected, 0);
    e.cause = DisconnectCause::Timeout;
    state_->Put(link.client_inbox, at, std::move(e), peer);
  }
}

// Events already queued keep their delivery times; only later draws use the new options.
void LoopbackNetwork::SetOptions(const LoopbackOptions& options) {
  uint64_t rng = state_->rng;
  state_->options = options;
  state_->rng = rng;  // keep the sequence going; the seed only counts at construction
}

const LoopbackOptions& LoopbackNetwork::Options() const {
  return state_->options;
}

// Counts connection notices too, and events that are due but not polled. Server inboxes are
// counted through the listeners, because a link does not own one.
size_t LoopbackNetwork::PacketsInFlight() const {
  size_t n = 0;
  for (const auto& [id, link] : state_->links) n += link->client_inbox.size();
  for (const auto& [address, weak] : state_->listeners)
    if (auto l = weak.lock()) n += l->inbox.size();
  return n;
}

// Covers unreliable packets lost on sending or dropped as late, not those erased by CutLink or by
// an end closing.
uint64_t LoopbackNetwork::PacketsDropped() const {
  return state_->dropped;
}

}  // namespace room
