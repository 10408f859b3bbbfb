/*
 * Drives a set of load clients through the room protocol over ENet from one thread, with a single
 * epoll set telling which links have data. Open starts a master link for each client; after that a
 * client's state advances inside Poll, where Service turns transport events into hellos, create or
 * join requests, followed redirects and Sink reports. A redirected client gains a second link,
 * which RoomLink then picks for room traffic. Close says goodbye on the links and polls them until
 * they are shut or its time is up.
 */
#include "loadtest/room_connections.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/room/address.h"
#include "platform/room/enet/enet_client_transport.h"
#include "platform/room/protocol.h"

namespace loadtest {

namespace {

// Send raises events with this code, and Handle reports a relayed event with another code as an
// empty payload.
constexpr uint8_t kEventCode = 1;
const char* const kAppVersion = "prophunt-loadtest";
// A game server may hear a joiner before the room's creator: ask the master again soon.
constexpr uint64_t kRetryDelayNs = 20000000;
constexpr uint32_t kMaxRetries = 200;
// ENet's timers need every host serviced now and then, readable or not; a master link that
// only waits beside a game server's does not need it often.
constexpr uint64_t kSweepNs = 10000000;
constexpr uint64_t kIdleMasterSweepNs = 100000000;

// The values are the low bit of the epoll key built in Connect, so they must stay 0 and 1.
enum Link : uint32_t { kMaster = 0, kGame = 1 };

// Owns both transports of each client and the epoll descriptor. `events_` and `out_` are scratch
// buffers reused by every client: `out_` has to be refilled before each send, and a Sink handler
// must not call Poll, because Service is still walking `events_` when it reports.
class RoomConnections final : public Connections {
 public:
  RoomConnections(std::string host, uint16_t port) : host_(std::move(host)), port_(port) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
  }
  ~RoomConnections() override { close(epoll_); }

  void Open(std::span<const ClientSlot> slots) override {
    // Sized once, before any link exists, since the index into this vector goes into the epoll
    // keys.
    clients_.resize(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
      Client& c = clients_[i];
      c.slot = slots[i];
      // The room name depends on the room number alone, so its members meet there, while the user
      // id is unique. With 10 clients a room, global id 37 is slot 7 of "load-3" and its user id
      // is "load-37".
      c.room_name = "load-" + std::to_string(slots[i].room);
      c.user_id = "load-" + std::to_string(slots[i].global);
      c.master = Connect(host_, port_, static_cast<uint32_t>(i), kMaster);
    }
  }

  void Poll(std::chrono::microseconds timeout, Sink& sink) override {
    epoll_event events[256];
    // The seconds part stays 0, so `timeout` has to be below one second; 500 us becomes 500000 ns.
    timespec wait{0, static_cast<long>(timeout.count()) * 1000};
    int n = epoll_pwait2(epoll_, events, 256, &wait, nullptr);
    if (n < 0 && errno == ENOSYS) {
      // Kernels without epoll_pwait2 get whole milliseconds, rounded up: 500 us waits 1 ms, where
      // rounding down would give 0 and make the caller spin.
      n = epoll_wait(epoll_, events, 256, static_cast<int>((timeout.count() + 999) / 1000));
    }
    for (int i = 0; i < n; ++i) {
      const uint64_t key = events[i].data.u64;
      // Undoes the packing done in Connect: key 11 is client 5 (11 >> 1) on its game link (11 &
      // 1).
      Service(static_cast<uint32_t>(key >> 1), static_cast<Link>(key & 1), sink);
    }
    const uint64_t now = MonotonicNs();
    if (now < next_sweep_ns_) return;
    // Counted from this sweep, not from the last due time, so a late sweep isn't followed by a
    // burst of catch-up ones.
    next_sweep_ns_ = now + kSweepNs;
    const bool idle_masters = now >= next_idle_master_sweep_ns_;
    if (idle_masters) next_idle_master_sweep_ns_ = now + kIdleMasterSweepNs;
    for (uint32_t i = 0; i < clients_.size(); ++i) {
      Client& c = clients_[i];
      if (c.game) Service(i, kGame, sink);
      // The master link is swept at the full rate while it still matters: when it is the client's
      // only link, or the client isn't in its room yet. Once the client plays on a game server,
      // every 100 ms is enough.
      if (!c.game || !c.in_room || idle_masters) Service(i, kMaster, sink);
      // Retries fall due only here, so the 20 ms delay is a minimum, stretched to the next sweep.
      if (c.retry_at_ns != 0 && now >= c.retry_at_ns) Retry(c);
    }
  }

  void Send(uint32_t local, std::span<const uint8_t> payload) override {
    Client& c = clients_[local];
    // An event raised before the join is confirmed, or after a link was lost, is dropped without a
    // report; the caller has to wait for Joined.
    if (!c.in_room) return;
    out_.clear();
    room::EncodeRaiseEvent(kEventCode, room::Receivers::Others,
                           room::MakeArray(room::Bytes(payload.begin(), payload.end())), out_);
    room::EnetClientTransport& link = RoomLink(c);
    link.Send(room::Channel::Reliable, out_);
    // Each event goes out at once, which is why Flush below has nothing left to do.
    link.Flush();
  }

  void Flush() override {}

  void Close() override {
    for (Client& c : clients_) {
      if (c.in_room) {
        out_.clear();
        room::EncodeLeaveRoom(false, out_);
        RoomLink(c).Send(room::Channel::Reliable, out_);
      }
      if (c.game) c.game->Disconnect();
      // The master link is closed for redirected clients too, as it stays open beside the game
      // link.
      c.master->Disconnect();
    }
    const uint64_t deadline = MonotonicNs() + 2000000000ull;
    std::vector<room::TransportEvent> ignored;
    // Disconnecting needs further polling to complete, so the links are driven until each one
    // reports closed, for 2 seconds at most. What arrives meanwhile is thrown away.
    while (MonotonicNs() < deadline) {
      bool open = false;
      for (Client& c : clients_) {
        for (room::EnetClientTransport* t : {c.master.get(), c.game.get()}) {
          if (t == nullptr || t->closed()) continue;
          open = true;
          ignored.clear();
          t->Poll(ignored);
        }
      }
      if (!open) break;
      usleep(500);
    }
  }

 private:
  struct Client {
    ClientSlot slot;
    std::string room_name, user_id, region;
    std::unique_ptr<room::EnetClientTransport> master;
    std::unique_ptr<room::EnetClientTransport> game;  // from a JoinRedirect on
    // Set when the stored join has been sent on the current game link, and cleared for each new
    // one.
    bool game_welcomed = false;
    room::Bytes game_join;  // the token and the join, sent once the game server welcomes us
    bool in_room = false;
    // Set when either link is lost; Service then ignores both, so Closed is reported once at most.
    bool gone = false;
    JoinInfo join;
    uint64_t retry_at_ns = 0;  // nonzero: ask the master for the room again then
  };

  std::unique_ptr<room::EnetClientTransport> Connect(const std::string& host, uint16_t port,
                                                     uint32_t local, Link link) {
    room::EnetClientOptions options;
    options.host = host;
    options.port = port;
    // Many connections opening at once: give the handshakes time rather than fail them.
    options.timeout_min_ms = 10000;
    auto transport = std::make_unique<room::EnetClientTransport>(options);
    const int fd = transport->socket_handle();
    // A transport without a descriptor isn't in the epoll set and is serviced by the sweep alone.
    if (fd >= 0) {
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = uint64_t{local} << 1 | link;
      epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
    }
    return transport;
  }

  // Having a game link doesn't mean being in the room, so callers check `in_room` first.
  static room::EnetClientTransport& RoomLink(Client& c) { return c.game ? *c.game : *c.master; }

  void SendOn(room::EnetClientTransport& link) {
    link.Send(room::Channel::Reliable, out_);
    link.Flush();
  }

  // The region is still empty in the hello to the master. The master's Welcome fills it in, so a
  // later hello to a game server carries the region the master named.
  void SendHello(Client& c, room::EnetClientTransport& link) {
    out_.clear();
    room::EncodeHello(room::HelloMsg{room::kProtocolVersion, kAppVersion, c.region, c.user_id,
                                     c.user_id},
                      out_);
    SendOn(link);
  }

  void Service(uint32_t local, Link link, Sink& sink) {
    Client& c = clients_[local];
    room::EnetClientTransport* transport = link == kGame ? c.game.get() : c.master.get();
    if (c.gone || transport == nullptr) return;
    events_.clear();
    transport->Poll(events_);
    for (room::TransportEvent& e : events_) {
      // A handler may have let this game link go (a refused join): the rest is its past.
      if (c.gone || (link == kGame && c.game.get() != transport)) return;
      switch (e.kind) {
        case room::TransportEvent::Kind::Connected:
          SendHello(c, *transport);
          break;
        case room::TransportEvent::Kind::Received:
          if (link == kGame && !c.game_welcomed && !e.data.empty() &&
              e.data[0] == static_cast<uint8_t>(room::MessageType::Welcome)) {
            // The game server's Welcome is taken here, before Handle, because the answer to it is
            // the join kept by FollowRedirect. The flag makes sure the token is sent once per
            // link.
            c.game_welcomed = true;
            out_ = c.game_join;
            SendOn(*c.game);
            break;
          }
          Handle(local, link, e.data, sink);
          break;
        case room::TransportEvent::Kind::Disconnected:
          c.gone = true;
          c.in_room = false;
          std::fprintf(stderr, "client %u: %s link closed: %s\n", c.slot.global,
                       link == kGame ? "game server" : "master", room::ToString(e.cause));
          sink.Closed(local);
          break;
      }
    }
  }

  void AskMaster(Client& c, room::MessageType op) {
    out_.clear();
    if (op == room::MessageType::CreateRoom) {
      room::CreateRoomMsg create;
      create.name = c.room_name;
      room::EncodeCreateRoom(create, out_);
    } else {
      room::EncodeJoinRoom(c.room_name, out_);
    }
    SendOn(*c.master);
  }

  // Asks to join, not create. Should the room be missing, the master's RoomNotFound answer makes
  // Handle switch to creating it.
  void Retry(Client& c) {
    c.retry_at_ns = 0;
    AskMaster(c, room::MessageType::JoinRoom);
  }

  // Encodes the operation the master asked for, wrapped with its token, and only then opens the
  // game link. Nothing can be sent yet: the join waits in `game_join` through connect, hello and
  // Welcome.
  void FollowRedirect(Client& c, uint32_t local, const room::JoinRedirectMsg& m) {
    const auto address = room::ParseHostPort(m.address);
    if (!address) {
      std::fprintf(stderr, "client %u: redirected to a bad address '%s'\n", c.slot.global,
                   m.address.c_str());
      return;
    }
    room::Bytes inner;
    if (m.operation == room::MessageType::CreateRoom) {
      room::CreateRoomMsg create;
      create.name = m.room;
      room::EncodeCreateRoom(create, inner);
    } else {
      room::EncodeJoinRoom(m.room, inner);
    }
    c.game_join.clear();
    room::EncodeJoinWithToken(m.token, inner, c.game_join);
    c.game_welcomed = false;
    c.game = Connect(address->host, address->port, local, kGame);
  }

  // The game server would not take the join (its room not there yet, or the token refused):
  // leave it and ask the master again, as a player would try again.
  void Refused(Client& c, const room::OperationFailedMsg& failed) {
    // Dropping the link also lets the next JoinRedirect through, as Handle turns one down while a
    // game link exists. Service notices the change and skips the remaining events of the old link.
    c.game.reset();
    c.game_welcomed = false;
    // Refusals 1 to 200 each schedule another try; number 201 schedules none, and the client stays
    // out of its room.
    if (++c.join.retries > kMaxRetries) {
      std::fprintf(stderr, "client %u: gave up after %u refused joins: %s\n", c.slot.global,
                   kMaxRetries, failed.message.c_str());
      return;
    }
    c.retry_at_ns = MonotonicNs() + kRetryDelayNs;
  }

  // The first byte of a message is its type; the reader starts at the byte after it.
  void Handle(uint32_t local, Link link, std::span<const uint8_t> message, Sink& sink) {
    Client& c = clients_[local];
    if (message.empty()) return;
    room::Reader r(message.subspan(1));
    switch (static_cast<room::MessageType>(message[0])) {
      case room::MessageType::Welcome:
        // Every slot asks to create the room; all but the first are told it exists and join.
        if (link == kMaster && c.join.lobby_ns == 0) {
          c.region = std::string(r.Str(room::kMaxShortString));
          c.join.lobby_ns = MonotonicNs();
          AskMaster(c, room::MessageType::CreateRoom);
        }
        break;
      case room::MessageType::JoinRedirect: {
        room::JoinRedirectMsg redirect;
        if (link != kMaster || c.game || !room::DecodeJoinRedirect(r, redirect)) {
          std::fprintf(stderr, "client %u: unexpected JoinRedirect\n", c.slot.global);
          break;
        }
        FollowRedirect(c, local, redirect);
        break;
      }
      case room::MessageType::OperationFailed: {
        room::OperationFailedMsg failed;
        if (!room::DecodeOperationFailed(r, failed)) break;
        if (link == kGame) {
          Refused(c, failed);
        } else if (failed.code == room::ErrorCode::RoomNameTaken) {
          AskMaster(c, room::MessageType::JoinRoom);
        } else if (failed.code == room::ErrorCode::RoomNotFound) {
          AskMaster(c, room::MessageType::CreateRoom);  // gone between the two answers
        } else {
          std::fprintf(stderr, "client %u: %s failed: %s\n", c.slot.global,
                       room::ToString(failed.operation), failed.message.c_str());
        }
        break;
      }
      case room::MessageType::JoinedRoom:
        if (c.in_room) break;
        // Set before the report, so that Send already works from inside the Joined handler.
        c.in_room = true;
        c.join.handed_off = link == kGame;
        sink.Joined(local, c.join);
        break;
      case room::MessageType::EventRelay: {
        room::EventRelayView relay;
        if (!room::DecodeEventRelay(r, limits_, relay) || relay.code != kEventCode) {
          // A relay that can't be decoded is still reported, as an empty span, which ReadPayload
          // turns down for its length.
          sink.Received(local, {});
          break;
        }
        // Decoded as a game client would: the whole value, then its one byte-array element.
        auto value = room::Decode(relay.payload, limits_);
        const room::ValueArray* array = value ? value->If<room::ValueArray>() : nullptr;
        const room::Bytes* bytes =
            array != nullptr && array->size() == 1 ? (*array)[0].If<room::Bytes>() : nullptr;
        if (bytes == nullptr) {
          sink.Received(local, {});
          break;
        }
        // The bytes belong to `value`, so the span is good only during this call.
        sink.Received(local, *bytes);
        break;
      }
      case room::MessageType::Kick:
      case room::MessageType::HelloRejected:
      case room::MessageType::Error:
        std::fprintf(stderr, "client %u: %s said %s\n", c.slot.global,
                     link == kGame ? "game server" : "master",
                     room::ToString(static_cast<room::MessageType>(message[0])));
        break;
      default:
        break;  // actors joining and leaving, room lists: not part of the workload
    }
  }

  std::string host_;
  uint16_t port_;
  int epoll_ = -1;
  std::vector<Client> clients_;
  std::vector<room::TransportEvent> events_;
  room::Bytes out_;
  room::CodecLimits limits_;
  // Zero makes the first Poll sweep every client.
  uint64_t next_sweep_ns_ = 0;
  uint64_t next_idle_master_sweep_ns_ = 0;
};

}  // namespace

std::unique_ptr<Connections> MakeRoomConnections(const std::string& host, uint16_t port) {
  return std::make_unique<RoomConnections>(host, port);
}

}  // namespace loadtest
