// Server core. Sections:
//   [state]     sessions, lobbies, rooms
//   [plumbing]  sending, rejecting, closing sessions, logging
//   [dispatch]  transport events and the message switch
//   [lobby]     hello, lobby membership, room-list diffs
//   [rooms]     create, join, join random, leave, properties, master
//   [relay]     events, networked objects, remote calls, serialization, scene
#include "platform/room/server.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "platform/base/check.h"

namespace room {

// --- [state] -----------------------------------------------------------------------------

namespace {

// Ownership is one tree: Impl holds sessions and lobbies, and a lobby holds its rooms. The
// pointers between Session, Room and Lobby own nothing, so whoever destroys one of them must first
// take it out of the lists that name it. RemoveSession, RemoveRoom and RemoveLobby are where that
// happens.
struct Lobby;
struct Room;

// A handler only marks a session with this; Handle or a scan then calls CloseSession once the
// handler is done with the reference. Drop ends the link without a kick message, for a client that
// already got its refusal in another reply. Kick sends the reason first.
enum class Close : uint8_t { None, Drop, Kick };

// One connected peer, from OnConnected to RemoveSession. lobby stays null until a hello is
// accepted, and every other message is refused before then, so handlers may follow lobby without a
// check. room and actor are set and reset together, and actor is 0 outside a room.
struct Session {
  PeerId peer = 0;
  bool welcomed = false;
  double connected_at = 0;
  Lobby* lobby = nullptr;
  bool in_lobby = false;
  Room* room = nullptr;
  int32_t actor = 0;
  std::string nickname, user_id;
  // The strike count as it stood at strikes_at. It is not lowered over time by a timer; Reject
  // takes off the decay for the elapsed time before it adds the next strike.
  double strikes = 0, strikes_at = 0;
  Close close = Close::None;
  KickReason kick_reason = KickReason::TooManyRejected;
  std::string address;
  double idle_since = 0;                     // in neither lobby nor room since then
  // What is left of the message and byte budgets as of tokens_at. WithinBudget refills them when
  // the next message arrives.
  double message_tokens = 0, byte_tokens = 0, tokens_at = 0;
  double unread_since = -1;  // over the unread limit since then; -1: under it
  bool handed_off = false;   // master: sent to a game server, so not idle here
  // Key into Impl::claims, 0 for none; tickets start at 1. A session has one at a time, and
  // OnCreateRoom refuses a second create while it is set.
  uint64_t claim = 0;        // master: the room name claim its create waits for
  // Game server: a token-borne join for a room not created here yet, held until then.
  std::string awaited_room;
  // Meaningful only while awaited_room is not empty, which is the sign that a join is being held.
  double await_until = 0;
};

// The session pointer stays good because RemoveSession takes a session out of its room before it
// destroys it.
struct Member {
  int32_t actor;
  Session* session;
};

// One message replayed to later joiners, either an object's spawn or a call made on it. view_id
// and sender are kept beside the bytes so that PurgeBuffer can pick entries without decoding them.
struct Buffered {
  int32_t view_id;
  int32_t sender;
  bool spawn;
  Bytes bytes;         // the relay message exactly as first sent
  std::string method;  // a call's, for the replacing targets; empty for a spawn
};

// Two kinds share this type. A room hosted here has members, objects and a buffer, and no server.
// A master's record of a room elsewhere has server set, and its members, objects and buffer stay
// empty.
struct Room {
  std::string name;
  Lobby* lobby = nullptr;
  RoomOptions options;
  PropertyList props;
  std::vector<Member> members;  // join order, so ascending actor numbers
  // Only ever goes up, so a leaver's number is not given out again. The top number 2047 is what
  // fits in the view ids: 2047 * 1048576 + 1048575 is 2147483647, the largest int32_t.
  int32_t next_actor = 1;
  // 0 only until the first member enters; after that it is always the number of a present member.
  int32_t master = 0;
  std::string scene;
  std::unordered_map<int32_t, int32_t> objects;  // view id -> owner actor
  std::vector<Buffered> buffer;                  // in send order
  // Sum of the bytes sizes in buffer. Each change is mirrored in counters.buffered_bytes, which is
  // the same sum over all rooms, so the two must be changed together.
  size_t buffer_bytes = 0;
  // Set when a flush has announced the room. A room that is hidden or removed is only withdrawn
  // from the lobby members' lists if this is set.
  bool listed = false;  // lobby members currently see it
  bool dirty = false;   // lobby members need an update
  // Master: the room lives on this game server; counts come from its reports. Until the
  // first report it is only a reservation of the name.
  std::optional<uint32_t> server;
  // Before the first report this counts the clients redirected to the room; from then on it is the
  // game server's own figure. PlayerCount uses it in place of members.size().
  uint8_t remote_players = 0;
  bool reported = false;
  double reserved_until = 0;
  bool visible_once_reported = false;  // a reservation a random join may already be sent to
};

// Rooms and sessions that can see each other: one lobby per pair of region and app version. Room
// names are unique only within a lobby. sessions counts every welcomed client, while members holds
// just those that asked for room lists.
struct Lobby {
  std::string region, version;
  std::unordered_map<std::string, std::unique_ptr<Room>> rooms;
  std::vector<Room*> order;  // creation order: list and join-random order
  std::vector<Session*> members;
  std::vector<Room*> dirty;
  // Kept as finished entries rather than pointers, since the rooms are already destroyed when the
  // next flush sends these.
  std::vector<RoomListEntry> removed;
  uint64_t generated_names = 0;
  size_t sessions = 0;  // welcomed into it; at 0 it has no rooms either and goes
};

constexpr size_t kMaxObjectsPerRoom = 4096;
constexpr double kUnreadScanInterval = 0.25;
constexpr double kLimitLogInterval = 10.0;  // one line per limit this often, with a count
// How long a game server holds a join for a room whose create has not arrived yet: the
// master sent the creator first, so the create is at most a connection set-up behind.
constexpr double kAwaitCreateSeconds = 5.0;

// Lines a client can cause at will: the first of a kind, then one per kLimitLogInterval that
// says how many were held back, so a hostile client cannot flood the log.
struct LogThrottle {
  // So far back that the first line passes at any clock value, including 0.
  double logged_at = -1e300;
  uint64_t unlogged = 0;

  // Empty when the line is held back; else what to append to it.
  std::optional<std::string> Pass(double now) {
    // Held lines do not move logged_at, so a steady flood still yields a line per interval. With
    // lines at 0, 3, 9 and 12 s, the first passes, those at 3 and 9 are counted, and the one at 12
    // passes with " (2 more since the last line)".
    if (now - logged_at < kLimitLogInterval) {
      ++unlogged;
      return std::nullopt;
    }
    std::string suffix = unlogged ? fmt::format(" ({} more since the last line)", unlogged) : "";
    logged_at = now;
    unlogged = 0;
    return suffix;
  }
};

}  // namespace

// All of the server's state and logic. Service polls the transport and passes each event to
// Handle, which runs one message handler to its end before the next. Handlers parse first, then
// check the room and the sender's rights, then change state, then send. They share the scratch
// buffers below, so a message built in one of them has to be sent or copied before another is
// started.
struct Server::Impl {
  std::unique_ptr<ServerTransport> transport;
  ServerOptions options;
  ServerCounters counters;
  // The clock of the latest Service call. Deadlines and throttles compare against it, and calls
  // made between two Service calls see the earlier value.
  double now = 0;
  double last_lobby_flush = -1e300;
  double last_hello_scan = 0;
  double last_unread_scan = 0;
  // Admitted sessions per address. RemoveSession erases an entry that falls to 0, so the map holds
  // only addresses with live connections.
  std::unordered_map<std::string, size_t> per_address;
  std::array<LogThrottle, kLimitCount> limit_log;
  std::array<LogThrottle, kRejectReasonCount> reject_log;
  std::array<LogThrottle, kTokenRefusalCount> token_log;
  // Failed uses the last slot for any code beyond the array, so a new ErrorCode cannot index past
  // the end.
  std::array<LogThrottle, 16> failed_log;  // by ErrorCode
  LogThrottle hello_log;

  // Sessions are held by pointer so that their addresses stay put when the table rehashes; lobbies
  // and rooms keep raw Session pointers.
  std::unordered_map<PeerId, std::unique_ptr<Session>> sessions;
  // Keyed by region, then app version. OnHello counts regions by watching the key change and so
  // depends on the sorted order.
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Lobby>> lobbies;

  // Reused on every message so the relay path does not allocate once warm.
  std::vector<TransportEvent> events;
  // The message being built. Begin empties it, so a span of it is good only until the next Begin.
  Bytes out;
  // The receiver list being built, overwritten by each RoomPeers call and by the handlers that
  // pick receivers themselves.
  std::vector<PeerId> peers;
  std::vector<int32_t> ids;
  std::vector<std::span<const uint8_t>> kept;

  // Master: per game server (as in options.game_servers), the clients it reported, and when
  // each client sent there stops counting as on its way. A report does not clear these: one
  // sent before a client arrived would make the master send the next one to the same server.
  std::vector<uint64_t> server_clients;
  // Each inner list is in order of expiry as entries are appended, because the clock does not run
  // back and all get the same lifetime. This vector, server_clients and options.game_servers share
  // one index, so adding or dropping a server has to change all three.
  std::vector<std::vector<double>> server_pending;
  // Game server: nonces of tokens used, with their expiry; rooms to report.
  std::map<std::array<uint8_t, kTokenNonceBytes>, double> used_nonces;
  // RemoveRoom puts removals here as they happen, and Report adds the changed rooms behind them.
  std::vector<RoomReport> reports;
  // Starts at a count no server can have, so the first Report goes out even with no clients and no
  // rooms.
  uint64_t reported_clients = ~uint64_t{0};
  bool token_checked = false;  // the create or join being handled came with a good token
  // Master: creates waiting for the directory's answer on their room name.
  struct PendingClaim {
    PeerId peer = 0;
    std::string region, version, name;
    bool generated = false;
    int attempts = 0;
  };
  std::unordered_map<uint64_t, PendingClaim> claims;
  uint64_t next_claim = 0;
  std::vector<PeerId> awaiting;  // game server: sessions holding a join for a room to come

  // A master signs join tokens and a game server opens them, so both need a key of at least
  // kMinTokenKeyBytes. A server in neither role hosts its rooms itself and needs none.
  Impl(std::unique_ptr<ServerTransport> t, ServerOptions o)
      : transport(std::move(t)), options(std::move(o)) {
    server_clients.assign(options.game_servers.size(), 0);
    server_pending.assign(options.game_servers.size(), {});
    if (IsMaster() || IsGameServer())
      PH_CHECK(options.token_key.size() >= kMinTokenKeyBytes, "join token key too short");
  }

  // The flag lets a master start with no game servers and stay a master after its last one is
  // dropped. In that state creates fail with ServerFull instead of making the room here.
  bool IsMaster() const { return options.master || !options.game_servers.empty(); }
  bool IsGameServer() const { return options.game_server_id.has_value(); }

  // --- [plumbing] ------------------------------------------------------------------------

  template <class... A>
  void Log(LogLevel level, fmt::format_string<A...> f, A&&... a) {
    std::string line = fmt::format(f, std::forward<A>(a)...);
    // Names and nicknames come from clients: a line break in one would start a forged line.
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    // A log callback takes the place of spdlog; a line goes to one or the other.
    if (options.log) {
      options.log(level, line);
      return;
    }
    switch (level) {
      case LogLevel::Debug:
        // The finished line is passed as an argument, not as the format, so braces in a nickname
        // are not read as placeholders.
        spdlog::debug("{}", line);
        break;
      case LogLevel::Info:
        spdlog::info("{}", line);
        break;
      case LogLevel::Warning:
        spdlog::warn("{}", line);
        break;
      case LogLevel::Error:
        spdlog::error("{}", line);
        break;
    }
  }

  // Clearing keeps the capacity, which is what lets later messages be built without allocating.
  // Whatever out held before must already have been sent.
  Bytes& Begin() {
    out.clear();
    return out;
  }

  void Send(std::span<const PeerId> to, std::span<const uint8_t> bytes,
            Channel channel = Channel::Reliable) {
    // Callers may pass an empty list, as when the sender is alone in the room; nothing is sent or
    // counted then. Otherwise the counters go by receiver: 100 bytes to 3 peers add 3 messages and
    // 300 bytes.
    if (to.empty()) return;
    transport->Send(to, channel, bytes);
    counters.messages_out += to.size();
    counters.bytes_out += bytes.size() * to.size();
  }
  void SendTo(const Session& s, std::span<const uint8_t> bytes) {
    PeerId p = s.peer;
    Send(std::span<const PeerId>(&p, 1), bytes);
  }

  // Fills `peers` with the room's members, leaving out `except` (0: nobody).
  std::span<const PeerId> RoomPeers(const Room& room, int32_t except) {
    // The returned span looks into peers, so it is only good until the next call that refills it.
    // Send it before asking for another.
    peers.clear();
    for (const Member& m : room.members)
      if (m.actor != except) peers.push_back(m.session->peer);
    return peers;
  }

  // For messages the server will not carry out: counts the reason, logs through its throttle,
  // answers with an Error and adds a strike. Outcomes an honest client may run into on a create or
  // join go through Failed, which adds no strike.
  void Reject(Session& s, uint8_t request, RejectReason reason, std::string_view text) {
    ++counters.rejected[static_cast<size_t>(reason)];
    if (auto more = reject_log[static_cast<size_t>(reason)].Pass(now))
      Log(LogLevel::Warning, "rejected {} from client {} (actor {}): {}: {}{}",
          ToString(static_cast<MessageType>(request)), s.peer, s.actor, ToString(reason), text,
          *more);
    EncodeError(ErrorMsg{static_cast<MessageType>(request), reason, std::string(text)}, Begin());
    SendTo(s, out);
    // Leaky bucket: a burst of honest races stays under the limit, a stream of garbage does not.
    s.strikes = std::max(0.0, s.strikes - (now - s.strikes_at) * options.strike_decay_per_second);
    s.strikes_at = now;
    s.strikes += 1.0;
    // The comparison is strict: with max_strikes at 10 and no time to decay, ten rejections are
    // let through and the eleventh kicks. A session already marked for closing keeps its first
    // reason.
    if (s.strikes > options.max_strikes && s.close == Close::None) {
      s.close = Close::Kick;
      s.kick_reason = KickReason::TooManyRejected;
    }
  }

  // Counts a limit at work; logs the first of its kind, then at most one line per interval.
  void NoteLimit(Limit limit, std::string_view what) {
    const size_t i = static_cast<size_t>(limit);
    ++counters.limited[i];
    if (auto more = limit_log[i].Pass(now))
      Log(LogLevel::Warning, "limit {}: {}{}", ToString(limit), what, *more);
  }

  // Only marks the session. Message handling leaves the closing to Handle, while the scans must
  // call CloseSession themselves. The limit is counted even if the session was already on its way
  // out.
  void KickFor(Session& s, KickReason reason, Limit limit, std::string_view what) {
    NoteLimit(limit, what);
    if (s.close != Close::None) return;
    s.close = Close::Kick;
    s.kick_reason = reason;
  }

  // Destroys the session, so the caller's reference is dead on return. The kick message must be
  // queued before the disconnect. The session is removed at once rather than on the transport's
  // Disconnected event; if that event still comes, RemoveSession finds nothing and returns.
  void CloseSession(Session& s) {
    PeerId peer = s.peer;
    const bool slow = s.close == Close::Kick && s.kick_reason == KickReason::SlowReader;
    if (s.close == Close::Kick) {
      EncodeKick(KickMsg{s.kick_reason, ToString(s.kick_reason)}, Begin());
      SendTo(s, out);
      ++counters.kicked;
      Log(LogLevel::Info, "client {} kicked: {}", peer, ToString(s.kick_reason));
    }
    // A slow reader's backlog is what is being refused: drop it rather than wait it out.
    if (slow)
      transport->DisconnectNow(peer);
    else
      transport->Disconnect(peer);
    RemoveSession(peer, s.close == Close::Kick ? "kicked" : "dropped");
  }

  // The single way out for a session, whether the transport lost it or the server closed it. Its
  // room and lobby let go of it first, since both hold raw pointers to it, and only then is it
  // erased.
  void RemoveSession(PeerId peer, std::string_view why) {
    auto it = sessions.find(peer);
    if (it == sessions.end()) return;
    Session& s = *it->second;
    if (s.room) LeaveRoom(s);
    if (s.in_lobby) LeaveLobby(s);
    Log(LogLevel::Info, "client {} gone ({}){}{}", peer, why, s.nickname.empty() ? "" : ": ",
        s.nickname);
    if (!s.address.empty()) {
      auto a = per_address.find(s.address);
      if (a != per_address.end() && --a->second == 0) per_address.erase(a);
    }
    // Copied out because the erase below destroys the session. Only an accepted hello raised the
    // lobby's count, so only a welcomed session lowers it.
    Lobby* lobby = s.welcomed ? s.lobby : nullptr;
    sessions.erase(it);
    // The master's lobby also holds the rooms of game servers, listed with nobody here.
    if (lobby && --lobby->sessions == 0 && lobby->rooms.empty()) RemoveLobby(*lobby);
    counters.clients = sessions.size();
  }

  // --- [dispatch] ------------------------------------------------------------------------

  void Service(double t) {
    // A clock that steps back is ignored, so elapsed times in the token buckets and strike decay
    // are never negative.
    now = std::max(now, t);
    events.clear();
    transport->Poll(events);
    for (TransportEvent& e : events) Handle(e);
    // Runs after the events, so a create that arrived in this same batch admits the joins waiting
    // for it before they can time out.
    if (!awaiting.empty()) ExpireAwaitedJoins();
    if (now - last_lobby_flush >= options.lobby_update_interval) {
      last_lobby_flush = now;
      FlushLobbies();
    }
    // Once a second is enough for timeouts counted in seconds. The same scan also drops expired
    // name reservations and spent tokens' nonces.
    if (now - last_hello_scan >= 1.0) {
      last_hello_scan = now;
      ScanHelloTimeouts();
    }
    if (now - last_unread_scan >= kUnreadScanInterval) {
      last_unread_scan = now;
      ScanUnread();
    }
    // With this off, sends wait in the transport until the owner calls Server::Flush.
    if (options.flush_each_service) transport->Flush();
  }

  void Handle(TransportEvent& e) {
    switch (e.kind) {
      case TransportEvent::Kind::Connected:
        return OnConnected(e.peer, e.address);
      case TransportEvent::Kind::Disconnected:
        return RemoveSession(e.peer, ToString(e.cause));
      case TransportEvent::Kind::Received: {
        auto it = sessions.find(e.peer);
        if (it == sessions.end()) return;  // late packet of a dropped peer
        Session& s = *it->second;
        HandleMessage(s, e.channel, e.data);
        // Closing waits until the handler has returned, because it frees the session the handler
        // was working on. Nothing after this line may touch s.
        if (s.close != Close::None) CloseSession(s);
        return;
      }
    }
  }

  // Never admitted, so no session: say why and drop.
  void Refuse(PeerId peer, KickReason reason) {
    EncodeKick(KickMsg{reason, ToString(reason)}, Begin());
    Send(std::span<const PeerId>(&peer, 1), out);
    transport->Disconnect(peer);
    ++counters.kicked;
  }

  void OnConnected(PeerId peer, const std::string& address) {
    // A second Connected for a known peer must not replace the session that rooms and lobbies
    // point to.
    if (sessions.count(peer)) return;
    if (sessions.size() >= options.max_clients) {
      Refuse(peer, KickReason::ServerFull);
      Log(LogLevel::Warning, "client {} refused: server full", peer);
      return;
    }
    // A transport that names no address is not limited by it.
    if (!address.empty()) {
      size_t& from = per_address[address];
      // Counts admitted connections only. With a limit of 2, the third finds 2 and is refused
      // without raising the count, so there is nothing to take back when its link ends.
      if (from >= options.max_clients_per_address) {
        Refuse(peer, KickReason::AddressLimit);
        NoteLimit(Limit::AddressConnections,
                  fmt::format("client {} refused: {} has {} connections", peer, address, from));
        return;
      }
      ++from;
    }
    auto s = std::make_unique<Session>();
    s->peer = peer;
    s->address = address;
    s->connected_at = now;
    s->strikes_at = now;
    s->tokens_at = now;
    // Both buckets start full, so a client can send its opening burst at once.
    s->message_tokens = options.message_burst;
    s->byte_tokens = options.byte_burst;
    sessions.emplace(peer, std::move(s));
    counters.clients = sessions.size();
    ++counters.connections_total;
    Log(LogLevel::Info, "client {} connected", peer);
  }

  // Sessions are collected first and closed afterwards, because CloseSession erases from the map
  // being walked. A session is either not yet welcomed or welcomed, so none can be in both lists
  // and be closed twice.
  void ScanHelloTimeouts() {
    std::vector<Session*> late;
    std::vector<Session*> idle;
    for (auto& [peer, s] : sessions) {
      if (!s->welcomed && now - s->connected_at > options.hello_timeout) late.push_back(s.get());
      if (s->welcomed && !s->in_lobby && !s->room && !s->handed_off &&
          now - s->idle_since > options.idle_timeout)
        idle.push_back(s.get());
    }
    ExpireReservations();
    // A nonce may go only when its token can no longer be used. OnJoinWithToken refuses a token
    // under the same condition, now past expires_at, so there is no moment when a token still
    // opens but its nonce is forgotten.
    std::erase_if(used_nonces, [&](const auto& n) { return n.second < now; });
    for (Session* s : late) {
      s->close = Close::Kick;
      s->kick_reason = KickReason::HelloTimeout;
      CloseSession(*s);
    }
    for (Session* s : idle) {
      KickFor(*s, KickReason::IdleTimeout, Limit::Idle,
              fmt::format("client {} joined nothing for {:.0f} s", s->peer, now - s->idle_since));
      CloseSession(*s);
    }
  }

  // A client that leaves too much unread for too long is dropped with its backlog.
  void ScanUnread() {
    std::vector<Session*> slow;
    std::vector<std::pair<size_t, Session*>> backlogs;
    uint64_t most = 0, total = 0;
    for (auto& [peer, s] : sessions) {
      const size_t unread = transport->QueuedBytes(peer);
      most = std::max<uint64_t>(most, unread);
      total += unread;
      if (unread > 0) backlogs.emplace_back(unread, s.get());
      // Falling to the limit or below even once, as seen by a scan, restarts the grace period;
      // only a backlog seen over it on every scan for slow_reader_grace gets the client dropped.
      if (unread <= options.max_queued_bytes_per_client) {
        s->unread_since = -1;
        continue;
      }
      if (s->unread_since < 0) s->unread_since = now;
      if (now - s->unread_since >= options.slow_reader_grace) slow.push_back(s.get());
    }
    counters.queued_bytes_max = most;
    // When all backlogs together are too large, the largest go first, with no grace period, until
    // the rest fits. With a total limit of 100 and backlogs of 80, 50 and 20, dropping the 80
    // leaves 70 and the other two stay.
    if (total > options.max_queued_bytes_total) {
      std::sort(backlogs.begin(), backlogs.end(), std::greater<>());
      for (const auto& [unread, s] : backlogs) {
        if (total <= options.max_queued_bytes_total) break;
        total -= unread;
        // A client may already be listed for its own backlog. Listing it twice would close a
        // session that the first close has freed.
        if (std::find(slow.begin(), slow.end(), s) == slow.end()) slow.push_back(s);
      }
    }
    for (Session* s : slow) {
      KickFor(*s, KickReason::SlowReader, Limit::SlowReader,
              fmt::format("client {} left {} bytes unread", s->peer, transport->QueuedBytes(s->peer)));
      CloseSession(*s);
    }
  }

  // Token buckets: false (and the client on its way out) when the message is over budget.
  bool WithinBudget(Session& s, size_t bytes) {
    const double dt = now - s.tokens_at;
    s.tokens_at = now;
    // Refill is by elapsed time and capped at the burst, so a long silence saves up no more than
    // one burst. At a rate of 10 and a burst of 20, twenty messages may come at once, the
    // twenty-first takes the count to -1 and kicks, and half a second of quiet earns back 5.
    s.message_tokens = std::min(options.message_burst, s.message_tokens + dt * options.message_rate);
    s.byte_tokens = std::min(options.byte_burst, s.byte_tokens + dt * options.byte_rate);
    s.message_tokens -= 1.0;
    s.byte_tokens -= static_cast<double>(bytes);
    if (s.message_tokens < 0) {
      KickFor(s, KickReason::RateLimited, Limit::MessageRate,
              fmt::format("client {} over {:.0f} messages/s", s.peer, options.message_rate));
      return false;
    }
    if (s.byte_tokens < 0) {
      KickFor(s, KickReason::RateLimited, Limit::ByteRate,
              fmt::format("client {} over {:.0f} bytes/s", s.peer, options.byte_rate));
      return false;
    }
    return true;
  }

  // The order of the checks counts. The budget is charged before anything else, so empty,
  // oversized and unknown messages cost a client as much as good ones. The type byte is read only
  // after the empty check, and nothing but Hello gets past an unwelcomed session.
  void HandleMessage(Session& s, Channel channel, std::span<const uint8_t> data) {
    ++counters.messages_in;
    counters.bytes_in += data.size();
    if (!WithinBudget(s, data.size())) return;
    if (data.empty()) return Reject(s, 0, RejectReason::Malformed, "empty message");
    const uint8_t type = data[0];
    if (data.size() > kMaxMessageSize)
      return Reject(s, type, RejectReason::TooLarge, fmt::format("{} bytes", data.size()));
    if (!s.welcomed && type != static_cast<uint8_t>(MessageType::Hello))
      return Reject(s, type, RejectReason::NotWelcomed, "hello first");
    // The reader starts after the type byte, so its positions are offsets into the body, not into
    // data. OnSerialize depends on this when it cuts entries out of the packet.
    Reader r(data.subspan(1));
    switch (static_cast<MessageType>(type)) {
      case MessageType::Hello:
        return OnHello(s, r);
      case MessageType::JoinLobby:
        return OnJoinLobby(s, r);
      case MessageType::LeaveLobby:
        return OnLeaveLobby(s, r);
      case MessageType::CreateRoom:
        return OnCreateRoom(s, r);
      case MessageType::JoinRoom:
        return OnJoinRoom(s, r);
      case MessageType::JoinRandom:
        return OnJoinRandom(s, r);
      case MessageType::LeaveRoom:
        return OnLeaveRoom(s, r);
      case MessageType::SetRoomProperties:
        return OnSetRoomProperties(s, r);
      case MessageType::SetMaster:
        return OnSetMaster(s, r);
      case MessageType::RaiseEvent:
        return OnRaiseEvent(s, r);
      case MessageType::Instantiate:
        return OnInstantiate(s, r, data);
      case MessageType::Destroy:
        return OnDestroy(s, r);
      case MessageType::DestroyAll:
        return OnDestroyAll(s, r);
      case MessageType::RemoteCall:
        return OnRemoteCall(s, r, data);
      case MessageType::Serialize:
        return OnSerialize(s, r, data, channel);
      case MessageType::LoadScene:
        return OnLoadScene(s, r);
      case MessageType::SetNickname:
        return OnSetNickname(s, r);
      case MessageType::JoinWithToken:
        return OnJoinWithToken(s, r);
      case MessageType::SetRoomFlags:
        return OnSetRoomFlags(s, r);
      // Types only the server sends end here too, such as Welcome (64).
      default:
        return Reject(s, type, RejectReason::UnknownMessage, fmt::format("type {}", type));
    }
  }

  void Malformed(Session& s, MessageType type, const Reader& r) {
    // An ok reader means the fields could be read, but one was out of range or bytes were left
    // over.
    Reject(s, static_cast<uint8_t>(type), RejectReason::Malformed,
           r.ok() ? "bad field or trailing bytes" : ToString(r.error()));
  }

  // Handlers call this after parsing, so a broken message is reported as Malformed whether or not
  // the client is in a room. Once it returns true, s.room may be followed.
  bool RequireRoom(Session& s, MessageType type) {
    if (s.room) return true;
    Reject(s, static_cast<uint8_t>(type), RejectReason::NotInRoom, "not in a room");
    return false;
  }

  // --- [lobby] ---------------------------------------------------------------------------

  void OnHello(Session& s, Reader& r) {
    if (s.welcomed)
      return Reject(s, uint8_t(MessageType::Hello), RejectReason::AlreadyWelcomed, "second hello");
    HelloMsg m;
    if (!DecodeHello(r, m)) return Malformed(s, MessageType::Hello, r);
    // Ends the hello with a HelloRejected and marks the session Drop, since the reply already
    // carries the reason. It adds no strike. Refusals with a limit are counted and logged under
    // that limit, the others share hello_log.
    auto refuse = [&](ErrorCode code, std::string message, std::optional<Limit> limit = {}) {
      ++counters.hellos_refused;
      if (limit)
        NoteLimit(*limit, fmt::format("client {} hello refused: {}", s.peer, message));
      else if (auto more = hello_log.Pass(now))
        Log(LogLevel::Warning, "client {} hello refused: {}{}", s.peer, message, *more);
      EncodeHelloRejected(HelloRejectedMsg{code, std::move(message)}, Begin());
      SendTo(s, out);
      s.close = Close::Drop;
    };
    if (m.protocol_version < kOldestProtocolVersion || m.protocol_version > kProtocolVersion)
      return refuse(ErrorCode::ProtocolMismatch,
                    fmt::format("protocol {} not supported (server speaks {} to {})",
                                m.protocol_version, kOldestProtocolVersion, kProtocolVersion));
    // A client may leave the region to the server. It gets the first configured one, or "default"
    // when the server has no fixed list.
    if (m.region.empty()) m.region = options.regions.empty() ? "default" : options.regions[0];
    if (!options.regions.empty() && std::find(options.regions.begin(), options.regions.end(),
                                              m.region) == options.regions.end())
      return refuse(ErrorCode::InvalidRegion, fmt::format("unknown region '{}'", m.region),
                    Limit::UnknownRegion);
    const std::pair<std::string, std::string> key{m.region, m.app_version};
    // The caps apply only when this hello would open a new lobby; a client of an existing one
    // always gets in.
    if (!lobbies.count(key)) {
      // Every lobby is walked on each list flush: made-up versions and regions may not
      // multiply them.
      size_t versions = 0, regions = 0;
      bool version_known = false, region_known = false;
      const std::string* last_region = nullptr;
      std::vector<const std::string*> seen_versions;
      for (const auto& entry : lobbies) {
        const auto& k = entry.first;
        // With lobbies (eu, 1), (eu, 2) and (us, 1) this counts 2 regions. Versions do not come
        // out grouped, so those already seen have to be remembered to arrive at 2 rather than 3.
        if (!last_region || *last_region != k.first) ++regions;  // the map is sorted by region
        last_region = &k.first;
        region_known |= k.first == m.region;
        if (std::none_of(seen_versions.begin(), seen_versions.end(),
                         [&](const std::string* v) { return *v == k.second; }))
          seen_versions.push_back(&k.second);
        version_known |= k.second == m.app_version;
      }
      versions = seen_versions.size();
      // A version the server already holds may open a lobby in another region even at the cap;
      // only a new one is refused.
      if (!version_known && versions >= options.max_app_versions)
        return refuse(ErrorCode::ServerFull,
                      fmt::format("the server holds {} app versions; version '{}' is not one of "
                                  "them",
                                  versions, m.app_version),
                      Limit::AppVersions);
      // With configured regions the check above has already bounded them, so this cap is for open
      // lists only.
      if (options.regions.empty() && !region_known && regions >= options.max_open_regions)
        return refuse(ErrorCode::InvalidRegion,
                      fmt::format("the server holds {} regions; region '{}' is not one of them",
                                  regions, m.region),
                      Limit::OpenRegions);
    }
    auto& lobby = lobbies[key];
    if (!lobby) {
      lobby = std::make_unique<Lobby>();
      lobby->region = m.region;
      lobby->version = m.app_version;
      counters.lobbies = lobbies.size();
    }
    // From here the session keeps the lobby alive. RemoveSession takes this count back, and the
    // lobby goes when both it and the rooms reach zero.
    ++lobby->sessions;
    s.welcomed = true;
    s.idle_since = now;
    s.lobby = lobby.get();
    s.nickname = std::move(m.nickname);
    s.user_id = std::move(m.user_id);
    Log(LogLevel::Info, "client {} hello: region {}, version '{}', nickname '{}'", s.peer,
        lobby->region, lobby->version, s.nickname);
    // The reply names the region because the server may have chosen it.
    EncodeString(MessageType::Welcome, lobby->region, Begin());
    SendTo(s, out);
  }

  void OnJoinLobby(Session& s, Reader& r) {
    if (!r.AtEnd()) return Malformed(s, MessageType::JoinLobby, r);
    if (s.room)
      return Reject(s, uint8_t(MessageType::JoinLobby), RejectReason::BadArgument, "in a room");
    // A repeated join is not an error: the session is not added twice, and it gets the answer and
    // a fresh full list again.
    if (!s.in_lobby) {
      s.in_lobby = true;
      s.lobby->members.push_back(&s);
    }
    EncodeEmpty(MessageType::JoinedLobby, Begin());
    SendTo(s, out);
    RoomListMsg list;
    list.full = true;
    for (Room* room : s.lobby->order)
      if (room->options.visible) list.rooms.push_back(ListEntry(*room));
    PeerId peer = s.peer;
    SendRoomList(list, std::span<const PeerId>(&peer, 1));
  }

  // One message per page of at most max_room_list_bytes; only the first page of a full list
  // replaces what the client holds, the rest add to it. An empty list still goes once.
  void SendRoomList(RoomListMsg& list, std::span<const PeerId> to) {
    RoomListMsg page;
    // The caller's full flag goes on the first page alone. If later pages carried it, each would
    // wipe the rooms of the one before.
    page.full = list.full;
    size_t page_bytes = 0;
    auto flush = [&] {
      EncodeRoomList(page, Begin());
      Send(to, out);
      page.full = false;
      page.rooms.clear();
      page_bytes = 0;
    };
    Bytes one;
    for (RoomListEntry& e : list.rooms) {
      RoomListMsg single;
      single.rooms.push_back(e);
      one.clear();
      EncodeRoomList(single, one);
      // The size is measured by encoding the entry as a message of its own, so each also counts a
      // message header and a page comes out a little under the limit.
      const size_t entry_bytes = one.size();
      // With a limit of 1000 and entries of 600, 300 and 200 bytes, the first two make a page of
      // 900 and the third starts the next. An entry over the limit by itself still goes, alone on
      // its page.
      if (!page.rooms.empty() && page_bytes + entry_bytes > options.max_room_list_bytes) flush();
      page_bytes += entry_bytes;
      page.rooms.push_back(std::move(e));
    }
    // An empty full list must be sent so that the client clears its own; an empty diff says
    // nothing and is left out.
    if (!page.rooms.empty() || list.full) flush();
  }

  void OnLeaveLobby(Session& s, Reader& r) {
    if (!r.AtEnd()) return Malformed(s, MessageType::LeaveLobby, r);
    if (s.in_lobby) LeaveLobby(s);
    // Answered even when the client was not in the lobby, so a repeated leave gets its reply.
    EncodeEmpty(MessageType::LeftLobby, Begin());
    SendTo(s, out);
  }

  void LeaveLobby(Session& s) {
    auto& m = s.lobby->members;
    m.erase(std::remove(m.begin(), m.end(), &s), m.end());
    s.in_lobby = false;
    // The idle clock starts over here. If the session is leaving the lobby to enter a room it has
    // no effect, because the scan skips sessions with a room.
    s.idle_since = now;
  }

  void RemoveLobby(Lobby& lobby) {
    PH_CHECK(lobby.rooms.empty() && lobby.members.empty(), "an unused lobby still has users");
    // The braces build a key with its own copies of the strings, so the lookup does not depend on
    // the lobby being destroyed.
    lobbies.erase({lobby.region, lobby.version});  // destroys `lobby`
    counters.lobbies = lobbies.size();
  }

  static RoomListEntry ListEntry(const Room& room) {
    RoomListEntry e;
    e.name = room.name;
    e.visible = room.options.visible;
    e.open = room.options.open;
    e.player_count = PlayerCount(room);
    e.max_players = room.options.max_players;
    // Follows the order the room's creator gave. A key with no current value is left out of the
    // entry.
    for (const std::string& key : room.options.lobby_properties)
      if (const Value* v = FindProperty(room.props, key)) e.properties.emplace_back(key, *v);
    return e;
  }

  static uint8_t PlayerCount(const Room& room) {
    return room.server ? room.remote_players : static_cast<uint8_t>(room.members.size());
  }

  // The flag keeps a room from being queued twice, so a burst of changes between two flushes
  // becomes one entry with the latest state. It must be cleared whenever the lobby's dirty list is
  // emptied.
  void MarkDirty(Room& room) {
    if (room.dirty) return;
    room.dirty = true;
    room.lobby->dirty.push_back(&room);
  }

  void FlushLobbies() {
    // Has to come first: Report reads the dirty lists that the loop below empties.
    if (IsGameServer()) Report();
    for (auto& [key, lobby] : lobbies) {
      if (lobby->dirty.empty() && lobby->removed.empty()) continue;
      RoomListMsg diff;
      // Removals go in ahead of the changed rooms. If a room was removed and another made under
      // the same name since the last flush, the client must read the removal first and end up with
      // the new room.
      diff.rooms = std::move(lobby->removed);
      lobby->removed.clear();
      for (Room* room : lobby->dirty) {
        room->dirty = false;
        if (room->options.visible) {
          diff.rooms.push_back(ListEntry(*room));
          room->listed = true;
        } else if (room->listed) {
          diff.rooms.push_back(ListEntry(*room));  // says visible = false: drop the row
          room->listed = false;
        }
      }
      lobby->dirty.clear();
      // The dirty and listed flags are settled even when nobody is watching, since anyone who
      // joins later starts from a full list.
      if (diff.rooms.empty() || lobby->members.empty()) continue;
      peers.clear();
      for (Session* m : lobby->members) peers.push_back(m->peer);
      SendRoomList(diff, peers);
    }
  }

  // --- [rooms] ---------------------------------------------------------------------------

  void Failed(Session& s, MessageType op, ErrorCode code, std::string message) {
    // Through the unsigned cast a negative code becomes a large number, and the clamp puts it in
    // the last slot.
    const size_t kind = std::min<size_t>(static_cast<uint16_t>(code), failed_log.size() - 1);
    if (auto more = failed_log[kind].Pass(now))
      Log(LogLevel::Info, "client {} {} failed: {}{}", s.peer, ToString(op), message, *more);
    EncodeOperationFailed(OperationFailedMsg{op, code, std::move(message)}, Begin());
    SendTo(s, out);
  }

  size_t Capacity(const Room& room) const {
    // A room's own limit can only lower the server's: 0 means the server's, and a larger value is
    // cut to it.
    size_t max = room.options.max_players ? room.options.max_players : options.max_players_per_room;
    return std::min<size_t>(max, options.max_players_per_room);
  }
  bool IsFull(const Room& room) const {
    // Since actor numbers are not reused, a room that has given out all 2047 counts as full even
    // when few players are left in it.
    return PlayerCount(room) >= Capacity(room) || room.next_actor > kMaxActorNumber;
  }

  static size_t PropertyBytes(const PropertyList& props) {
    size_t n = 0;
    for (const auto& [key, value] : props) n += key.size() + EncodedSize(value);
    return n;
  }

  void OnCreateRoom(Session& s, Reader& r) {
    CreateRoomMsg m;
    if (!DecodeCreateRoom(r, options.limits, m)) return Malformed(s, MessageType::CreateRoom, r);
    if (s.room)
      return Failed(s, MessageType::CreateRoom, ErrorCode::AlreadyInRoom, "already in a room");
    // On a game server this passes only when OnJoinWithToken made the call.
    if (!TokenInHand(s, MessageType::CreateRoom)) return;
    Lobby& lobby = *s.lobby;
    if (m.options.max_players > options.max_players_per_room)
      return Failed(s, MessageType::CreateRoom, ErrorCode::InvalidRequest,
                    fmt::format("max players {} above the server's {}", m.options.max_players,
                                options.max_players_per_room));
    if (lobby.rooms.size() >= options.max_rooms_per_lobby)
      return Failed(s, MessageType::CreateRoom, ErrorCode::InvalidRequest, "too many rooms");
    if (const size_t bytes = PropertyBytes(m.properties); bytes > options.max_room_property_bytes)
      return Failed(s, MessageType::CreateRoom, ErrorCode::InvalidRequest,
                    fmt::format("room properties of {} bytes above the server's {}", bytes,
                                options.max_room_property_bytes));
    if (IsMaster() && s.claim != 0)
      return Failed(s, MessageType::CreateRoom, ErrorCode::InvalidRequest,
                    "a create is already under way");
    // An empty name asks the server to choose one. It is noted because a generated name that turns
    // out to be taken is replaced with another, while a name the client chose fails.
    const bool generated = m.name.empty();
    if (generated) {
      m.name = GenerateName(lobby);
    } else if (lobby.rooms.count(m.name)) {
      return Failed(s, MessageType::CreateRoom, ErrorCode::RoomNameTaken,
                    fmt::format("A room named '{}' already exists", m.name));
    }
    // A master reserves the name and sends the client on; the room itself is made only on the game
    // server.
    if (IsMaster())
      return MasterCreate(s, lobby, m.name, std::move(m.options), m.properties, generated, 0);
    Room& room = AddRoom(lobby, m.name);
    room.options = std::move(m.options);
    room.props = std::move(m.properties);
    Log(LogLevel::Info, "room '{}' created in {}/'{}' by client {}", room.name, lobby.region,
        lobby.version, s.peer);
    // The creator enters before any waiting joins are let in, so it becomes actor 1 and the room's
    // master.
    Enter(room, s, true);
    if (!awaiting.empty()) AdmitAwaited(room);
  }

  static std::string GenerateName(Lobby& lobby) {
    std::string name;
    do {
      // The counter does not go back, so the names of closed rooms are not used again. Names that
      // clients chose are skipped: if one already took room-000001, the first generated name is
      // room-000002.
      name = fmt::format("room-{:06}", ++lobby.generated_names);
    } while (lobby.rooms.count(name));
    return name;
  }

  // Master: holds the name for the creator until its game server reports the room, and
  // sends the creator there once the name is surely this master's.
  void MasterCreate(Session& s, Lobby& lobby, const std::string& name, RoomOptions room_options,
                    const PropertyList& properties, bool generated, int attempts) {
    if (options.game_servers.empty())
      return Failed(s, MessageType::CreateRoom, ErrorCode::ServerFull,
                    "no game server is available");
    const size_t target = LeastLoaded();
    if (target == options.game_servers.size())
      return Failed(s, MessageType::CreateRoom, ErrorCode::ServerFull,
                    "every game server is full");
    // The reservation is an ordinary room entry with server set and reported false. While it
    // stands, another create of the same name fails with RoomNameTaken, and joins by name are sent
    // to the same game server.
    Room& reserved = AddRoom(lobby, name);
    reserved.server = options.game_servers[target].id;
    // If no report has named the room by then, ExpireReservations frees the name.
    reserved.reserved_until = now + options.token_lifetime;
    reserved.options = std::move(room_options);
    reserved.visible_once_reported = reserved.options.visible;
    reserved.options.visible = false;  // listed once the game server reports it
    // What the lobby will list, so a random join can match the room before its report.
    for (const std::string& key : reserved.options.lobby_properties)
      if (const Value* v = FindProperty(properties, key)) reserved.props.emplace_back(key, *v);
    // Without a claim callback this master alone decides on names, so the creator can be sent on
    // at once.
    if (!options.claim_room_name)
      return Redirect(s, MessageType::CreateRoom, MessageType::CreateRoom, reserved);
    const uint64_t ticket = ++next_claim;
    // Recorded before the callback runs, so an answer given from inside that call already finds
    // its ticket.
    claims.emplace(ticket, PendingClaim{s.peer, lobby.region, lobby.version, name, generated,
                                        attempts});
    s.claim = ticket;
    options.claim_room_name(ticket, lobby.region, lobby.version, name);
  }

  void RoomNameClaimed(uint64_t ticket, NameClaim claim) {
    auto it = claims.find(ticket);
    // An unknown ticket is ignored, which also covers a second answer to the same claim.
    if (it == claims.end()) return;
    const PendingClaim c = std::move(it->second);
    claims.erase(it);
    auto si = sessions.find(c.peer);
    // Finding the peer is not enough: the session must still be waiting on this very ticket.
    Session* s = si != sessions.end() && si->second->claim == ticket ? si->second.get() : nullptr;
    if (s) s->claim = 0;
    auto li = lobbies.find({c.region, c.version});
    Room* room = nullptr;
    if (li != lobbies.end()) {
      auto ri = li->second->rooms.find(c.name);
      // Only a reservation not yet reported belongs to the claim. It may have expired or gone with
      // its game server in the meantime, and then room stays null.
      if (ri != li->second->rooms.end() && ri->second->server && !ri->second->reported)
        room = ri->second.get();
    }
    if (claim == NameClaim::Claimed && room && s)
      return Redirect(*s, MessageType::CreateRoom, MessageType::CreateRoom, *room);
    if (claim == NameClaim::Claimed && !room) {
      if (s)
        Failed(*s, MessageType::CreateRoom, ErrorCode::ServerFull,
               "the room's game server is gone");
      return;
    }
    if (!room) return;
    // Not ours to send (or nobody waits for it): the reservation goes.
    Lobby& lobby = *room->lobby;
    // Copies for a possible second try, taken because RemoveRoom destroys the room. The
    // reservation had its visible flag turned off, so the creator's choice is put back from
    // visible_once_reported.
    RoomOptions room_options = room->options;
    room_options.visible = room->visible_once_reported;
    const PropertyList properties = room->props;
    RemoveRoom(*room);
    constexpr int kMaxNameAttempts = 16;
    // Attempts count from 0, so at most 16 generated names are tried for one create: a claim with
    // attempts at 14 still leads to another, the one at 15 fails.
    if (s && claim == NameClaim::Taken && c.generated && c.attempts + 1 < kMaxNameAttempts) {
      return MasterCreate(*s, lobby, GenerateName(lobby), std::move(room_options), properties,
                          true, c.attempts + 1);
    }
    if (s && claim == NameClaim::Taken)
      Failed(*s, MessageType::CreateRoom, ErrorCode::RoomNameTaken,
             fmt::format("A room named '{}' already exists", c.name));
    else if (s)
      Failed(*s, MessageType::CreateRoom, ErrorCode::ServerFull,
             "the room directory cannot be reached; try again shortly");
    // The creator may have left while the claim was open, in which case this reservation was all
    // that kept the lobby.
    if (lobby.sessions == 0 && lobby.rooms.empty()) RemoveLobby(lobby);
  }

  // Adds a room with default options and no members; the caller fills in the rest. The Room sits
  // on the heap, so the pointers in order and dirty survive growth of the map.
  Room& AddRoom(Lobby& lobby, const std::string& name) {
    auto room = std::make_unique<Room>();
    room->name = name;
    room->lobby = &lobby;
    Room* raw = room.get();
    lobby.rooms.emplace(raw->name, std::move(room));
    lobby.order.push_back(raw);
    ++counters.rooms_created;
    ++counters.rooms;
    return *raw;
  }

  // --- [game servers] --------------------------------------------------------------------

  // A client sent to a game server counts there until its token could have run out or the
  // game server reports it arrived.
  uint64_t Load(size_t i) {
    std::vector<double>& pending = server_pending[i];
    std::erase_if(pending, [&](double until) { return until <= now; });
    // With 40 clients reported and 3 sent there whose tokens could still be used, the load is 43.
    // Entries that ran out were dropped just above, so a client that never arrived stops counting.
    return server_clients[i] + pending.size();
  }

  // A game server at its own limit takes nobody more: they would be refused at its door.
  bool Full(size_t i) {
    const size_t limit = options.game_servers[i].max_clients;
    // A limit of 0 means the game server has none.
    return limit != 0 && Load(i) >= limit;
  }
  // An id that is no longer known counts as not full; Redirect then answers that the server is
  // gone.
  bool FullServer(uint32_t id) {
    const size_t index = ServerIndex(id);
    return index < options.game_servers.size() && Full(index);
  }

  // The least loaded game server that is not full; game_servers.size() when there is none.
  size_t LeastLoaded() {
    size_t best = options.game_servers.size();
    for (size_t i = 0; i < options.game_servers.size(); ++i)
      if (!Full(i) && (best == options.game_servers.size() || Load(i) < Load(best))) best = i;
    return best;
  }

  // Returns game_servers.size() for an id that is not there, and callers must test for that before
  // they index with it.
  size_t ServerIndex(uint32_t id) const {
    for (size_t i = 0; i < options.game_servers.size(); ++i)
      if (options.game_servers[i].id == id) return i;
    return options.game_servers.size();
  }

  // Master: the answer to a create or join of a room on a game server.
  void Redirect(Session& s, MessageType asked, MessageType op, Room& room) {
    // asked is what the client sent and is used in replies; op is what it must do at the game
    // server and is what the token allows. They differ for a random join, which becomes a JoinRoom
    // because the room is known by now. room.server must be set.
    const size_t index = ServerIndex(*room.server);
    if (index == options.game_servers.size())
      return Failed(s, asked, ErrorCode::RoomNotFound, "the room's game server is gone");
    if (Full(index)) {
      if (asked == MessageType::CreateRoom && !room.reported) {
        // Filled while the name was being claimed: the name is not kept for nobody.
        Lobby& lobby = *room.lobby;
        // The reference to the lobby is taken first because this destroys the room, and the lobby
        // may be left with neither rooms nor sessions.
        RemoveRoom(room);
        if (lobby.sessions == 0 && lobby.rooms.empty()) RemoveLobby(lobby);
      }
      return Failed(s, asked, ErrorCode::ServerFull, "the room's game server is full");
    }
    const GameServerAddress& target = options.game_servers[index];
    // The token is tied to one operation, room, user id, game server and run of that server, and
    // to a single use through the nonce. OnJoinWithToken checks each of these at the other end.
    JoinClaims claims{op,         room.name, s.user_id, target.id, now + options.token_lifetime,
                      RandomNonce(), target.instance};
    JoinRedirectMsg m{asked, room.name, target.address, SignJoinToken(claims, options.token_key)};
    if (s.in_lobby) LeaveLobby(s);
    // The client now belongs to neither lobby nor room here and would look idle. The flag keeps
    // the idle scan from kicking it and is not reset for the rest of the session.
    s.handed_off = true;
    server_pending[index].push_back(now + options.token_lifetime);
    // Until its first report, the master counts a room's players as it sends them there.
    if (!room.reported && room.remote_players < 255) ++room.remote_players;
    ++counters.handoffs;
    Log(LogLevel::Info, "client {} {} '{}': sent to game server {} at {}", s.peer, ToString(asked),
        room.name, target.id, target.address);
    EncodeJoinRedirect(m, Begin());
    SendTo(s, out);
  }

  // Game server: creates and joins come only with the master's token (OnJoinWithToken).
  bool TokenInHand(Session& s, MessageType op) {
    // Servers outside the game server role take plain creates and joins.
    if (!IsGameServer() || token_checked) return true;
    RefuseToken(s, op, TokenRefusal::Missing);
    return false;
  }

  void RefuseToken(Session& s, MessageType op, TokenRefusal why) {
    ++counters.tokens_refused[static_cast<size_t>(why)];
    // Never the token itself: one not yet spent would let a reader of the log in.
    if (auto more = token_log[static_cast<size_t>(why)].Pass(now))
      Log(LogLevel::Warning, "client {} {} refused: join token {}{}", s.peer, ToString(op),
          ToString(why), *more);
    Failed(s, op, ErrorCode::InvalidToken, fmt::format("join token refused: {}", ToString(why)));
  }

  void OnJoinWithToken(Session& s, Reader& r) {
    std::span<const uint8_t> token, inner;
    if (!DecodeJoinWithToken(r, token, inner)) return Malformed(s, MessageType::JoinWithToken, r);
    const auto op = static_cast<MessageType>(inner[0]);
    if (op != MessageType::CreateRoom && op != MessageType::JoinRoom)
      return Reject(s, uint8_t(MessageType::JoinWithToken), RejectReason::BadArgument,
                    "a token goes with a create or a join");
    if (!IsGameServer())
      return Reject(s, uint8_t(MessageType::JoinWithToken), RejectReason::BadArgument,
                    "not a game server");
    if (s.room) return Failed(s, op, ErrorCode::AlreadyInRoom, "already in a room");
    // Nothing in the token is read until OpenJoinToken accepts it. Then come the server, the
    // expiry and the nonce, and last whether it fits the message sent with it.
    const auto claims = OpenJoinToken(token, options.token_key);
    if (!claims) return RefuseToken(s, op, TokenRefusal::Forged);
    if (claims->game_server != *options.game_server_id ||
        claims->instance != options.game_server_instance)
      return RefuseToken(s, op, TokenRefusal::WrongServer);
    if (now > claims->expires_at) return RefuseToken(s, op, TokenRefusal::Expired);
    if (used_nonces.count(claims->nonce)) return RefuseToken(s, op, TokenRefusal::Replayed);
    // A separate reader, so that the handler called below parses the body from its start.
    Reader peek(inner.subspan(1));  // both messages start with the room name
    const std::string_view name = peek.Str(kMaxNameLength);
    if (!peek.ok() || claims->operation != op || claims->room != name ||
        claims->user_id != s.user_id)
      return RefuseToken(s, op, TokenRefusal::WrongJoin);
    // Spent before the create or join is tried: if that fails, say because the room is full, the
    // client needs a new token from the master.
    used_nonces.emplace(claims->nonce, claims->expires_at);
    Log(LogLevel::Info, "client {} arrived from the master: {} '{}'", s.peer, ToString(op), name);
    Reader body(inner.subspan(1));
    // Raised only around the one call it vouches for. Left set, it would let the next plain create
    // or join of any client through TokenInHand.
    token_checked = true;
    if (op == MessageType::CreateRoom)
      OnCreateRoom(s, body);
    else
      OnJoinRoom(s, body);
    token_checked = false;
  }

  // Game server: the rooms that changed since the last report, and the load.
  void Report() {
    // Reads the dirty lists without clearing them; FlushLobbies does that right after. Hidden
    // rooms are reported as well, with visible false, so that the master can still send joiners to
    // them by name.
    for (auto& [key, lobby] : lobbies)
      for (Room* room : lobby->dirty)
        reports.push_back(RoomReport{lobby->region, lobby->version, ListEntry(*room)});
    // A change in the number of clients is enough for a report, because the master balances load
    // by it.
    if (reports.empty() && reported_clients == counters.clients) return;
    reported_clients = counters.clients;
    GameServerReport report{*options.game_server_id, counters.clients, std::move(reports)};
    // A moved-from vector has no promised contents, so it is emptied before it is filled again.
    reports.clear();
    if (options.report) options.report(std::move(report));
  }

  // Master: a game server's rooms and load.
  void ApplyReport(const GameServerReport& report) {
    const size_t index = ServerIndex(report.server);
    if (index == options.game_servers.size()) return;
    // Arrivals it now counts itself no longer count as on their way (the oldest first; a
    // leave in the same report hides an arrival, which errs towards a fuller server).
    if (report.clients > server_clients[index]) {
      // With 10 clients known, 12 now reported and 3 on their way, the two oldest entries go. The
      // load stays at 13, as 12 plus 1, where it would otherwise count those two clients twice and
      // come to 15.
      std::vector<double>& pending = server_pending[index];
      const size_t arrived = std::min<size_t>(report.clients - server_clients[index], pending.size());
      pending.erase(pending.begin(), pending.begin() + static_cast<ptrdiff_t>(arrived));
    }
    server_clients[index] = report.clients;
    for (const RoomReport& r : report.rooms) {
      // A report may name a region and version nobody has greeted this master with yet, so the
      // lobby is made here.
      auto& lobby = lobbies[{r.region, r.app_version}];
      if (!lobby) {
        lobby = std::make_unique<Lobby>();
        lobby->region = r.region;
        lobby->version = r.app_version;
        counters.lobbies = lobbies.size();
      }
      auto it = lobby->rooms.find(r.entry.name);
      Room* room = it == lobby->rooms.end() ? nullptr : it->second.get();
      // The name belongs to a room on another game server, or to a reservation made for one; a
      // report cannot take it over.
      if (room && room->server != report.server) continue;  // not that server's room
      if (r.entry.removed) {
        if (room) RemoveRoom(*room);
      } else {
        // A room this master has no record of is added from the report, for instance when its
        // reservation ran out first.
        if (!room) room = &AddRoom(*lobby, r.entry.name);
        room->server = report.server;
        // Turns a reservation into a real entry: it no longer expires, and from here the reported
        // values replace the guesses made when it was reserved.
        room->reported = true;
        room->remote_players = r.entry.player_count;
        room->options.visible = r.entry.visible;
        room->options.open = r.entry.open;
        room->options.max_players = r.entry.max_players;
        room->options.lobby_properties.clear();
        // The report carries only the listed properties, so their keys are all the master needs
        // for ListEntry to build the same entry again.
        for (const auto& [k, v] : r.entry.properties) room->options.lobby_properties.push_back(k);
        room->props = r.entry.properties;
        MarkDirty(*room);
      }
      // Also clears away a lobby made a moment ago for an entry that added no room, such as a
      // removal of an unknown one.
      if (lobby->sessions == 0 && lobby->rooms.empty()) RemoveLobby(*lobby);
    }
  }

  void AddGameServer(const GameServerAddress& server) {
    const size_t index = ServerIndex(server.id);
    // The same id again updates the address in place and keeps the rooms and load already
    // recorded. Tokens signed from now on carry the new instance.
    if (index < options.game_servers.size()) {
      GameServerAddress& known = options.game_servers[index];
      if (known.instance != server.instance)
        Log(LogLevel::Info, "game server {} at {} restarted", server.id, server.address);
      known = server;
      return;
    }
    options.game_servers.push_back(server);
    server_clients.push_back(0);
    server_pending.emplace_back();
    Log(LogLevel::Info, "game server {} at {} added", server.id, server.address);
  }

  void DropGameServer(uint32_t id) {
    const size_t index = ServerIndex(id);
    if (index == options.game_servers.size()) return;
    // Rooms are gathered first because RemoveRoom edits the order lists and RemoveLobby the lobby
    // map. Reservations match as well, so claims still open for them later find no room.
    std::vector<Room*> gone;
    for (auto& [key, lobby] : lobbies)
      for (Room* room : lobby->order)
        if (room->server == id) gone.push_back(room);
    for (Room* room : gone) {
      Lobby& lobby = *room->lobby;
      RemoveRoom(*room);
      // The other rooms in gone keep their lobbies alive, so this cannot destroy one that a later
      // turn of the loop still needs.
      if (lobby.sessions == 0 && lobby.rooms.empty()) RemoveLobby(lobby);
    }
    Log(LogLevel::Info, "game server {} at {} dropped with {} rooms", id,
        options.game_servers[index].address, gone.size());
    // All three lists lose the same index, which keeps the later servers lined up with their
    // counts.
    options.game_servers.erase(options.game_servers.begin() + static_cast<ptrdiff_t>(index));
    server_clients.erase(server_clients.begin() + static_cast<ptrdiff_t>(index));
    server_pending.erase(server_pending.begin() + static_cast<ptrdiff_t>(index));
  }

  // Master: names held for a create that never reached its game server.
  void ExpireReservations() {
    // Collected first for the same reason as in DropGameServer: removal changes the lists being
    // walked. The scan comes once a second, so a name may be held slightly past its time.
    std::vector<Room*> stale;
    for (auto& [key, lobby] : lobbies)
      for (Room* room : lobby->order)
        if (room->server && !room->reported && now > room->reserved_until) stale.push_back(room);
    for (Room* room : stale) {
      Lobby& lobby = *room->lobby;
      RemoveRoom(*room);
      if (lobby.sessions == 0 && lobby.rooms.empty()) RemoveLobby(lobby);
    }
  }

  void OnJoinRoom(Session& s, Reader& r) {
    std::string name(r.Str(kMaxNameLength));
    if (!r.ok() || !r.AtEnd()) return Malformed(s, MessageType::JoinRoom, r);
    if (s.room)
      return Failed(s, MessageType::JoinRoom, ErrorCode::AlreadyInRoom, "already in a room");
    if (!TokenInHand(s, MessageType::JoinRoom)) return;
    auto it = s.lobby->rooms.find(name);
    if (it == s.lobby->rooms.end()) {
      // Here with the master's token: the master sends joiners of a room being created to the
      // game server it chose, and a join may beat the creator's create to it.
      if (IsGameServer()) return AwaitRoom(s, name);
      return Failed(s, MessageType::JoinRoom, ErrorCode::RoomNotFound,
                    fmt::format("Room '{}' does not exist", name));
    }
    JoinExisting(s, *it->second);
  }

  // The last steps of a join by name, shared by a join that finds its room and one that waited for
  // it. For a room on a game server the open flag and the player count are the master's latest
  // knowledge, and the client is redirected instead of entered.
  void JoinExisting(Session& s, Room& room) {
    const std::string& name = room.name;
    if (!room.options.open)
      return Failed(s, MessageType::JoinRoom, ErrorCode::RoomClosed,
                    fmt::format("Room '{}' is closed", name));
    if (IsFull(room))
      return Failed(s, MessageType::JoinRoom, ErrorCode::RoomFull,
                    fmt::format("Room '{}' is full", name));
    if (room.server) return Redirect(s, MessageType::JoinRoom, MessageType::JoinRoom, room);
    if (!JoinReplyFits(s, room, MessageType::JoinRoom)) return;
    Enter(room, s, false);
  }

  // Game server: holds the join until the room is created here or kAwaitCreateSeconds pass.
  void AwaitRoom(Session& s, const std::string& name) {
    if (!s.awaited_room.empty())
      return Failed(s, MessageType::JoinRoom, ErrorCode::InvalidRequest, "a join is waiting");
    s.awaited_room = name;
    s.await_until = now + kAwaitCreateSeconds;
    // The peer id is stored rather than the session, so a client that disconnects while waiting
    // needs no cleanup here; its id is later not found and dropped.
    awaiting.push_back(s.peer);
    Log(LogLevel::Info, "client {} waits for room '{}' to be created", s.peer, name);
  }

  void AdmitAwaited(Room& room) {
    // The list is taken out whole, and those waiting for other rooms are put back in their old
    // order as the loop goes.
    const std::vector<PeerId> peers = std::move(awaiting);
    awaiting.clear();
    for (PeerId peer : peers) {
      auto it = sessions.find(peer);
      // Gone, or in a room by now (it created one): nothing waits any more.
      if (it == sessions.end() || it->second->awaited_room.empty() || it->second->room) continue;
      Session& s = *it->second;
      // Lobbies are compared too, since a room of the same name may exist for another region or
      // app version.
      if (s.lobby != room.lobby || s.awaited_room != room.name) {
        awaiting.push_back(peer);
        continue;
      }
      // The wait ends here whatever the result: JoinExisting either enters the client or answers
      // with a failure.
      s.awaited_room.clear();
      JoinExisting(s, room);
    }
  }

  void ExpireAwaitedJoins() {
    // The predicate does more than test: it answers a join that ran out of time and clears
    // awaited_room before the peer leaves the list.
    std::erase_if(awaiting, [&](PeerId peer) {
      auto it = sessions.find(peer);
      if (it == sessions.end() || it->second->awaited_room.empty()) return true;
      Session& s = *it->second;
      if (s.room) {
        s.awaited_room.clear();
        return true;
      }
      if (now < s.await_until) return false;
      Failed(s, MessageType::JoinRoom, ErrorCode::RoomNotFound,
             fmt::format("Room '{}' does not exist", s.awaited_room));
      s.awaited_room.clear();
      return true;
    });
  }

  void OnJoinRandom(Session& s, Reader& r) {
    JoinRandomMsg m;
    if (!DecodeJoinRandom(r, options.limits, m)) return Malformed(s, MessageType::JoinRandom, r);
    if (s.room)
      return Failed(s, MessageType::JoinRandom, ErrorCode::AlreadyInRoom, "already in a room");
    // On a game server this refuses every random join, because token_checked is set only while a
    // token's create or join is being handled.
    if (!TokenInHand(s, MessageType::JoinRandom)) return;
    for (Room* room : s.lobby->order) {
      // The first room that fits in creation order wins, which fills older rooms before newer
      // ones. A reservation counts by its creator's choice, since its own flag is off until the
      // first report.
      const bool visible =
          room->options.visible || (!room->reported && room->visible_once_reported);
      if (!visible || !room->options.open || IsFull(*room)) continue;
      // Skipped rather than answered with a failure, so a match on another server can still be
      // found.
      if (room->server && FullServer(*room->server)) continue;
      // This is an exact match on the room's own setting, not a minimum; 0 in the request accepts
      // any.
      if (m.max_players && room->options.max_players != m.max_players) continue;
      // Every expected property must be present and equal. An empty list matches every room.
      bool match = std::all_of(m.expected.begin(), m.expected.end(), [&](const auto& p) {
        const Value* v = FindProperty(room->props, p.first);
        return v && *v == p.second;
      });
      if (match && room->server)
        return Redirect(s, MessageType::JoinRandom, MessageType::JoinRoom, *room);
      if (match) {
        if (!JoinReplyFits(s, *room, MessageType::JoinRandom)) return;
        return Enter(*room, s, false);
      }
    }
    Failed(s, MessageType::JoinRandom, ErrorCode::NoMatchFound, "No match found");
  }

  ActorInfo InfoOf(const Room& room, const Session& member) const {
    return ActorInfo{member.actor, member.nickname,
                     room.options.publish_user_id ? member.user_id : std::string()};
  }

  // The joined-room reply `s` would get as the room's next actor, encoded into `out`.
  void EncodeJoined(const Room& room, const Session& s, int32_t actor, bool created) {
    JoinedRoomMsg joined;
    joined.created = created;
    joined.name = room.name;
    joined.local_actor = actor;
    joined.master_actor = room.master ? room.master : actor;
    joined.options = room.options;
    joined.properties = room.props;
    for (const Member& m : room.members) joined.actors.push_back(InfoOf(room, *m.session));
    // When JoinReplyFits asks, the client is not a member yet and is added at the end with the
    // number it would get. When Enter asks, it is already in the list and must not appear twice.
    if (std::none_of(room.members.begin(), room.members.end(),
                     [&](const Member& m) { return m.session == &s; })) {
      ActorInfo self = InfoOf(room, s);
      self.actor = actor;
      joined.actors.push_back(std::move(self));
    }
    joined.scene = room.scene;
    EncodeJoinedRoom(joined, Begin());
  }

  // A reply over the client's message limit would never arrive: the join fails instead.
  bool JoinReplyFits(Session& s, const Room& room, MessageType op) {
    // Encodes the reply with the number Enter would assign, before anything in the room has
    // changed, so a refusal leaves nothing to undo.
    EncodeJoined(room, s, room.next_actor, false);
    if (out.size() <= kMaxMessageSize) return true;
    Failed(s, op, ErrorCode::RoomFull,
           fmt::format("Room '{}' holds too much to join ({} bytes)", room.name, out.size()));
    return false;
  }

  void Enter(Room& room, Session& s, bool created) {
    if (s.in_lobby) LeaveLobby(s);  // a room member gets no room lists
    s.room = &room;
    s.actor = room.next_actor++;
    room.members.push_back(Member{s.actor, &s});
    // The first to enter becomes master. From then on the role moves only through OnSetMaster or
    // when the master leaves.
    if (room.master == 0) room.master = s.actor;

    // The order is fixed: the room's state has to reach the joiner before the replay that refers
    // to it, and the client must be a member by now so that the actor list includes it.
    EncodeJoined(room, s, s.actor, created);
    SendTo(s, out);
    // The joiner sees live objects and buffered calls in the order they were first sent.
    for (const Buffered& b : room.buffer) SendTo(s, b.bytes);

    EncodeActorJoined(InfoOf(room, s), Begin());
    Send(RoomPeers(room, s.actor), out);
    MarkDirty(room);
    Log(LogLevel::Info, "client {} joined room '{}' as actor {}", s.peer, room.name, s.actor);
  }

  void OnLeaveRoom(Session& s, Reader& r) {
    r.Bool();  // become inactive: rooms keep no inactive players, so this is a plain leave
    if (!r.ok() || !r.AtEnd()) return Malformed(s, MessageType::LeaveRoom, r);
    if (!RequireRoom(s, MessageType::LeaveRoom)) return;
    LeaveRoom(s);
    EncodeEmpty(MessageType::LeftRoom, Begin());
    SendTo(s, out);
  }

  // Shared by a plain leave and by RemoveSession, so it sends nothing to the leaver itself;
  // OnLeaveRoom adds that reply. The member is erased first, which means sends to the whole room
  // reach only those who remain.
  void LeaveRoom(Session& s) {
    Room& room = *s.room;
    const int32_t actor = s.actor;
    auto member = std::find_if(room.members.begin(), room.members.end(),
                               [&](const Member& m) { return m.actor == actor; });
    PH_CHECK(member != room.members.end(), "a session's room does not list it");
    room.members.erase(member);
    s.room = nullptr;
    s.actor = 0;
    s.idle_since = now;
    Log(LogLevel::Info, "actor {} left room '{}'", actor, room.name);
    // The last one out closes the room at once, along with its objects and buffer.
    if (room.members.empty()) return RemoveRoom(room);

    // With this off, the leaver's objects stay and keep its actor number as owner. As that number
    // is not given out again, only the master can destroy them afterwards.
    if (room.options.cleanup_cache_on_leave) {
      ids.clear();
      for (const auto& [view, owner] : room.objects)
        if (owner == actor) ids.push_back(view);
      // Sorted for the binary search in the filter below, and so that the message lists the ids in
      // a fixed order.
      std::sort(ids.begin(), ids.end());
      for (int32_t id : ids) room.objects.erase(id);
      // Two kinds of entry go: all the leaver sent, and calls other actors made on its objects,
      // which a later joiner could not apply to anything.
      PurgeBuffer(room, [&](const Buffered& b) {
        return b.sender == actor || std::binary_search(ids.begin(), ids.end(), b.view_id);
      });
      if (!ids.empty()) {
        EncodeViewIds(MessageType::Destroyed, ids, Begin());
        Send(RoomPeers(room, 0), out);
      }
    }
    EncodeActorMessage(MessageType::ActorLeft, actor, Begin());
    Send(RoomPeers(room, 0), out);
    // Sent after ActorLeft, so clients hear that the old master is gone and then who follows.
    if (room.master == actor) {
      // Members are in join order, so the first is the lowest actor number.
      room.master = room.members.front().actor;
      EncodeActorMessage(MessageType::MasterChanged, room.master, Begin());
      Send(RoomPeers(room, 0), out);
    }
    MarkDirty(room);
  }

  // Takes the room out of every list that points to it, then frees it. Members are not told and
  // their room pointers are not reset, so the room must have none: LeaveRoom calls this for an
  // emptied room, and the master's records never have members.
  void RemoveRoom(Room& room) {
    Lobby& lobby = *room.lobby;
    if (room.listed) {
      RoomListEntry gone;
      gone.name = room.name;
      gone.removed = true;
      gone.visible = false;
      lobby.removed.push_back(std::move(gone));
    }
    lobby.dirty.erase(std::remove(lobby.dirty.begin(), lobby.dirty.end(), &room),
                      lobby.dirty.end());
    lobby.order.erase(std::remove(lobby.order.begin(), lobby.order.end(), &room),
                      lobby.order.end());
    Log(LogLevel::Info, "room '{}' removed from {}/'{}'", room.name, lobby.region, lobby.version);
    // Sent for hidden rooms as well, because the master holds a record of those too.
    if (IsGameServer()) {
      RoomReport gone{lobby.region, lobby.version, {}};
      gone.entry.name = room.name;
      gone.entry.removed = true;
      gone.entry.visible = false;
      reports.push_back(std::move(gone));
    }
    ++counters.rooms_removed;
    --counters.rooms;
    counters.buffered_bytes -= room.buffer_bytes;
    lobby.rooms.erase(room.name);  // destroys `room`
  }

  // Drops the entries pred selects and keeps the rest in order. std::remove_if calls its predicate
  // once per entry, so the bytes can be taken off both totals inside it.
  template <class Pred>
  void PurgeBuffer(Room& room, Pred pred) {
    auto it = std::remove_if(room.buffer.begin(), room.buffer.end(), [&](const Buffered& b) {
      if (!pred(b)) return false;
      room.buffer_bytes -= b.bytes.size();
      counters.buffered_bytes -= b.bytes.size();
      return true;
    });
    room.buffer.erase(it, room.buffer.end());
  }

  void OnSetRoomProperties(Session& s, Reader& r) {
    PropertyList changes;
    if (!DecodeProperties(r, options.limits, changes) || !r.AtEnd())
      return Malformed(s, MessageType::SetRoomProperties, r);
    if (!RequireRoom(s, MessageType::SetRoomProperties)) return;
    Room& room = *s.room;
    if (s.actor != room.master)
      return Reject(s, uint8_t(MessageType::SetRoomProperties), RejectReason::NotMaster,
                    "only the master changes room properties");
    // Changes are tried on a copy, so an update over a limit is refused without leaving half of it
    // in the room.
    PropertyList merged = room.props;
    MergeProperties(merged, changes);
    if (merged.size() > kMaxProperties)
      return Reject(s, uint8_t(MessageType::SetRoomProperties), RejectReason::BadArgument,
                    "too many properties");
    if (const size_t bytes = PropertyBytes(merged); bytes > options.max_room_property_bytes)
      return Reject(s, uint8_t(MessageType::SetRoomProperties), RejectReason::BadArgument,
                    fmt::format("room properties of {} bytes above the server's {}", bytes,
                                options.max_room_property_bytes));
    room.props = std::move(merged);
    // Lobby members see only the listed keys, so changes to others cause no list update. This has
    // to run before changes is moved into the message below.
    bool listed = std::any_of(changes.begin(), changes.end(), [&](const auto& c) {
      const auto& keys = room.options.lobby_properties;
      return std::find(keys.begin(), keys.end(), c.first) != keys.end();
    });
    if (listed) MarkDirty(room);
    EncodeRoomPropertiesChanged(RoomPropertiesChangedMsg{s.actor, std::move(changes)}, Begin());
    // Everyone gets it, the sender included. The message holds the changes as asked, with null for
    // a removed key, and not the merged result.
    Send(RoomPeers(room, 0), out);
  }

  void OnSetMaster(Session& s, Reader& r) {
    int32_t target = r.I32();
    if (!r.ok() || !r.AtEnd()) return Malformed(s, MessageType::SetMaster, r);
    if (!RequireRoom(s, MessageType::SetMaster)) return;
    Room& room = *s.room;
    if (s.actor != room.master)
      return Reject(s, uint8_t(MessageType::SetMaster), RejectReason::NotMaster,
                    fmt::format("actor {} asked to make {} master; master is {}", s.actor, target,
                                room.master));
    bool member = std::any_of(room.members.begin(), room.members.end(),
                              [&](const Member& m) { return m.actor == target; });
    if (!member)
      return Reject(s, uint8_t(MessageType::SetMaster), RejectReason::BadArgument,
                    fmt::format("actor {} is not in the room", target));
    // Handing the role to oneself is allowed and changes nothing, so nobody is told.
    if (target == room.master) return;
    room.master = target;
    Log(LogLevel::Info, "room '{}': master {} handed over to {}", room.name, s.actor, target);
    EncodeActorMessage(MessageType::MasterChanged, target, Begin());
    Send(RoomPeers(room, 0), out);
  }

  // --- [relay] ---------------------------------------------------------------------------

  void OnRaiseEvent(Session& s, Reader& r) {
    const uint8_t code = r.U8();
    const uint8_t receivers = r.U8();
    auto payload = r.SkipValue(options.limits);
    if (!r.ok() || !r.AtEnd() || receivers > uint8_t(Receivers::MasterClient))
      return Malformed(s, MessageType::RaiseEvent, r);
    if (!RequireRoom(s, MessageType::RaiseEvent)) return;
    if (code >= kFirstServiceEventCode)
      return Reject(s, uint8_t(MessageType::RaiseEvent), RejectReason::ReservedEventCode,
                    fmt::format("code {}", code));
    Room& room = *s.room;
    // [type][code][sender][payload]: the client's payload bytes, copied once.
    Bytes& o = Begin();
    // 6 is the type byte, the code byte and the four bytes of the sender's number.
    o.reserve(6 + payload.size());
    o.push_back(uint8_t(MessageType::EventRelay));
    o.push_back(code);
    Writer(o).I32(s.actor);
    o.insert(o.end(), payload.begin(), payload.end());
    switch (static_cast<Receivers>(receivers)) {
      case Receivers::Others:
        Send(RoomPeers(room, s.actor), o);
        break;
      case Receivers::All:
        Send(RoomPeers(room, 0), o);
        break;
      // The master may be the sender itself, and then it gets its own event back.
      case Receivers::MasterClient: {
        peers.clear();
        for (const Member& m : room.members)
          if (m.actor == room.master) peers.push_back(m.session->peer);
        Send(peers, o);
        break;
      }
    }
    ++counters.relayed_events;
  }

  void OnInstantiate(Session& s, Reader& r, std::span<const uint8_t> data) {
    // Reads every field to check it, though only the id and name are used here; the rest goes on
    // to the others as raw bytes.
    const int32_t view_id = r.I32();
    std::string_view name = r.Str(kMaxNameLength);
    r.Vec3();
    r.Quat();
    r.SkipValue(options.limits);
    if (!r.ok() || !r.AtEnd() || name.empty()) return Malformed(s, MessageType::Instantiate, r);
    if (!RequireRoom(s, MessageType::Instantiate)) return;
    Room& room = *s.room;
    // Actor 3 may use 3145729 to 4194303, which is 3 * 1048576 + 1 up to the last id before actor
    // 4's range. An exact multiple of the stride has n = 0 and is refused.
    if (view_id <= 0 || ViewIdActor(view_id) != s.actor || view_id % kViewIdStride == 0)
      return Reject(s, uint8_t(MessageType::Instantiate), RejectReason::BadViewId,
                    fmt::format("view {} is outside actor {}'s range", view_id, s.actor));
    // Only live ids are refused; once an object is destroyed its owner may use the id again.
    if (room.objects.count(view_id))
      return Reject(s, uint8_t(MessageType::Instantiate), RejectReason::BadViewId,
                    fmt::format("view {} is already alive", view_id));
    if (room.objects.size() >= kMaxObjectsPerRoom)
      return Reject(s, uint8_t(MessageType::Instantiate), RejectReason::BadArgument,
                    "room holds too many objects");
    // The last check, before anything is sent or stored. The stored message is the client's plus
    // the four bytes of the owner.
    if (!BufferHasRoom(s, room, MessageType::Instantiate, data.size() + 4)) return;
    // [type][owner][the client's body]
    Buffered b{view_id, s.actor, true, {}, {}};
    b.bytes.reserve(data.size() + 4);
    b.bytes.push_back(uint8_t(MessageType::Instantiated));
    Writer(b.bytes).I32(s.actor);
    // Skips the client's type byte, as the relay has its own in front.
    b.bytes.insert(b.bytes.end(), data.begin() + 1, data.end());
    // The sender made its own copy and is left out. The message is sent before the buffer takes
    // over its bytes below.
    Send(RoomPeers(room, s.actor), b.bytes);
    room.objects.emplace(view_id, s.actor);
    room.buffer_bytes += b.bytes.size();
    counters.buffered_bytes += b.bytes.size();
    room.buffer.push_back(std::move(b));
  }

  // What joiners are replayed is held for the room's life: bounded per room and overall.
  bool BufferHasRoom(Session& s, const Room& room, MessageType type, size_t bytes) {
    // A refusal here counts twice: once as a limit reached and once as a rejection, with a strike
    // for the sender.
    if (room.buffer_bytes + bytes > options.max_buffered_bytes_per_room) {
      NoteLimit(Limit::RoomBuffer, fmt::format("room '{}' holds {} bytes for joiners", room.name,
                                               room.buffer_bytes));
      Reject(s, uint8_t(type), RejectReason::BadArgument, "room buffer full");
      return false;
    }
    if (counters.buffered_bytes + bytes > options.max_buffered_bytes_total) {
      NoteLimit(Limit::ServerBuffer,
                fmt::format("rooms hold {} bytes for joiners", counters.buffered_bytes));
      Reject(s, uint8_t(type), RejectReason::BadArgument, "server buffer full");
      return false;
    }
    return true;
  }

  void OnDestroy(Session& s, Reader& r) {
    if (!DecodeViewIds(r, ids) || ids.empty()) return Malformed(s, MessageType::Destroy, r);
    if (!RequireRoom(s, MessageType::Destroy)) return;
    Room& room = *s.room;
    // The master may destroy any object in the room, others only their own.
    const bool master = s.actor == room.master;
    // Check all before changing any, so a bad id leaves the room as it was.
    std::vector<int32_t> alive;
    for (int32_t id : ids) {
      auto it = room.objects.find(id);
      if (it == room.objects.end()) continue;  // already gone (destroyed twice in a race)
      if (it->second != s.actor && !master)
        return Reject(s, uint8_t(MessageType::Destroy), RejectReason::NotOwner,
                      fmt::format("view {} belongs to actor {}", id, it->second));
      alive.push_back(id);
    }
    if (alive.empty()) return;
    // A request may name the same id twice; the duplicates are dropped so that Destroyed lists
    // each once. The order also serves the binary search below.
    std::sort(alive.begin(), alive.end());
    alive.erase(std::unique(alive.begin(), alive.end()), alive.end());
    for (int32_t id : alive) room.objects.erase(id);
    // Removes the spawns along with the calls buffered on these objects, so later joiners are not
    // replayed calls on objects they never got.
    PurgeBuffer(room, [&](const Buffered& b) {
      return std::binary_search(alive.begin(), alive.end(), b.view_id);
    });
    EncodeViewIds(MessageType::Destroyed, alive, Begin());
    Send(RoomPeers(room, s.actor), out);
  }

  void OnDestroyAll(Session& s, Reader& r) {
    if (!r.AtEnd()) return Malformed(s, MessageType::DestroyAll, r);
    if (!RequireRoom(s, MessageType::DestroyAll)) return;
    Room& room = *s.room;
    if (s.actor != room.master)
      return Reject(s, uint8_t(MessageType::DestroyAll), RejectReason::NotMaster,
                    fmt::format("actor {} is not the master", s.actor));
    ids.clear();
    for (const auto& [view, owner] : room.objects) ids.push_back(view);
    std::sort(ids.begin(), ids.end());
    room.objects.clear();
    room.buffer.clear();
    // The room's share must come off the server total before it is set to 0.
    counters.buffered_bytes -= room.buffer_bytes;
    room.buffer_bytes = 0;
    if (ids.empty()) return;
    EncodeViewIds(MessageType::Destroyed, ids, Begin());
    Send(RoomPeers(room, s.actor), out);
  }

  void OnRemoteCall(Session& s, Reader& r, std::span<const uint8_t> data) {
    const uint8_t target = r.U8();
    const int32_t view_id = r.I32();
    std::string_view method = r.Str(kMaxShortString);
    r.SkipValue(options.limits);
    if (!r.ok() || !r.AtEnd() || method.empty() ||
        target > uint8_t(RpcTarget::OthersBufferedReplace))
      return Malformed(s, MessageType::RemoteCall, r);
    if (!RequireRoom(s, MessageType::RemoteCall)) return;
    Room& room = *s.room;
    // A call on an object destroyed while the call was under way ends here as well.
    if (!room.objects.count(view_id))
      return Reject(s, uint8_t(MessageType::RemoteCall), RejectReason::UnknownObject,
                    fmt::format("call '{}' on unknown view {}", method, view_id));
    const auto t = static_cast<RpcTarget>(target);
    // Checked before anything is sent, so a refused call does not reach some clients and miss
    // later joiners. The 3 is four bytes of sender in place of the one-byte target.
    if (IsBuffered(t) && !BufferHasRoom(s, room, MessageType::RemoteCall, data.size() + 3))
      return;
    // [type][sender][view][method][args]: the client's bytes after its target byte.
    Bytes& o = Begin();
    o.reserve(data.size() + 3);
    o.push_back(uint8_t(MessageType::RemoteCallRelay));
    Writer(o).I32(s.actor);
    // Skips the type byte and the target byte; receivers are not told which target was used.
    o.insert(o.end(), data.begin() + 2, data.end());
    if (t == RpcTarget::MasterClient) {
      peers.clear();
      // If the caller is the master, the list stays empty and nothing is sent.
      if (room.master != s.actor)
        for (const Member& m : room.members)
          if (m.actor == room.master) peers.push_back(m.session->peer);
      Send(peers, o);
    } else {
      Send(RoomPeers(room, s.actor), o);  // the caller ran its own copy already
    }
    if (IsBuffered(t)) {
      // Only the sender's own earlier call goes: nobody else can drop an owner's state.
      if (ReplacesBuffered(t))
        PurgeBuffer(room, [&](const Buffered& b) {
          // Spawns are kept even though their method is empty, and the same method on another
          // object is a different state. The new call goes to the end of the buffer, so it is
          // replayed in the order of its latest sending.
          return !b.spawn && b.view_id == view_id && b.sender == s.actor && b.method == method;
        });
      room.buffer_bytes += o.size();
      counters.buffered_bytes += o.size();
      // The bytes are copied because o is the shared buffer, and the method because its view
      // points into the received packet.
      room.buffer.push_back(Buffered{view_id, s.actor, false, o, std::string(method)});
    }
  }

  void OnSerialize(Session& s, Reader& r, std::span<const uint8_t> data, Channel channel) {
    // Lines up with the reader's positions, which also start after the type byte.
    const auto body = data.subspan(1);
    uint32_t n = r.Varint();
    if (!r.ok() || n > kMaxSerializeEntries) return Malformed(s, MessageType::Serialize, r);
    if (!RequireRoom(s, MessageType::Serialize)) return;
    Room& room = *s.room;
    // Entries pass one by one; the ones kept are copied as they came.
    kept.clear();
    for (uint32_t i = 0; i < n; ++i) {
      const size_t start = r.position();
      const int32_t view_id = r.I32();
      r.SkipValue(options.limits);
      if (!r.ok()) return Malformed(s, MessageType::Serialize, r);
      // Ownership is read from the id alone. One foreign id refuses the whole message, whereas an
      // entry for an object that is gone is merely skipped.
      if (ViewIdActor(view_id) != s.actor)
        return Reject(s, uint8_t(MessageType::Serialize), RejectReason::NotOwner,
                      fmt::format("view {} is not actor {}'s", view_id, s.actor));
      if (!room.objects.count(view_id)) {
        ++counters.stale_serialize_entries;  // destroyed while this was in flight
        continue;
      }
      kept.push_back(body.subspan(start, r.position() - start));
    }
    if (!r.AtEnd()) return Malformed(s, MessageType::Serialize, r);
    if (kept.empty()) return;
    Bytes& o = Begin();
    o.push_back(uint8_t(MessageType::SerializeRelay));
    Writer w(o);
    w.I32(s.actor);
    // The number of entries kept, which can be lower than the client's count.
    w.Varint(static_cast<uint32_t>(kept.size()));
    for (auto entry : kept) o.insert(o.end(), entry.begin(), entry.end());
    // Goes out on the channel it came in on, so the sender decides how its updates travel.
    Send(RoomPeers(room, s.actor), o, channel);
  }

  void OnLoadScene(Session& s, Reader& r) {
    std::string scene(r.Str(kMaxNameLength));
    if (!r.ok() || !r.AtEnd()) return Malformed(s, MessageType::LoadScene, r);
    if (!RequireRoom(s, MessageType::LoadScene)) return;
    Room& room = *s.room;
    if (s.actor != room.master)
      return Reject(s, uint8_t(MessageType::LoadScene), RejectReason::NotMaster,
                    "only the master sets the room's scene");
    // Remembered so that later joiners learn it from their joined-room reply. The sender asked for
    // the scene and is not told again.
    room.scene = scene;
    EncodeSceneChanged(SceneChangedMsg{s.actor, std::move(scene)}, Begin());
    Send(RoomPeers(room, s.actor), out);
  }

  void OnSetRoomFlags(Session& s, Reader& r) {
    RoomFlagsMsg m;
    if (!DecodeRoomFlags(r, m)) return Malformed(s, MessageType::SetRoomFlags, r);
    if (!RequireRoom(s, MessageType::SetRoomFlags)) return;
    Room& room = *s.room;
    if (s.actor != room.master)
      return Reject(s, uint8_t(MessageType::SetRoomFlags), RejectReason::NotMaster,
                    "only the master opens, closes, shows or hides the room");
    // A flag the client did not mark as set keeps its value, so opening or closing does not
    // disturb visibility.
    if (m.set_open) room.options.open = m.open;
    if (m.set_visible) room.options.visible = m.visible;
    MarkDirty(room);
    // Sends both flags as they now stand to everyone, the master included, whichever one was
    // changed.
    EncodeRoomFlags(MessageType::RoomFlagsChanged,
                    RoomFlagsMsg{true, room.options.open, true, room.options.visible}, Begin());
    Send(RoomPeers(room, 0), out);
  }

  void OnSetNickname(Session& s, Reader& r) {
    std::string nick(r.Str(kMaxShortString));
    if (!r.ok() || !r.AtEnd()) return Malformed(s, MessageType::SetNickname, r);
    // An unchanged nickname is ignored, so repeating it sends nothing to the room.
    if (nick == s.nickname) return;
    s.nickname = std::move(nick);
    // Outside a room there is nobody to tell; the name goes out with the client's entry when it
    // joins one.
    if (!s.room) return;
    EncodeNicknameChanged(NicknameChangedMsg{s.actor, s.nickname}, Begin());
    Send(RoomPeers(*s.room, s.actor), out);
  }
};

// --- public ------------------------------------------------------------------------------

const char* ToString(Limit limit) {
  switch (limit) {
    case Limit::AddressConnections:
      return "address_connections";
    case Limit::Idle:
      return "idle";
    case Limit::UnknownRegion:
      return "unknown_region";
    case Limit::AppVersions:
      return "app_versions";
    case Limit::OpenRegions:
      return "open_regions";
    case Limit::MessageRate:
      return "message_rate";
    case Limit::ByteRate:
      return "byte_rate";
    case Limit::SlowReader:
      return "slow_reader";
    case Limit::RoomBuffer:
      return "room_buffer";
    case Limit::ServerBuffer:
      return "server_buffer";
    case Limit::Count:
      break;
  }
  // The switch has no default, which lets the compiler warn when a new Limit is not handled. Count
  // and values outside the enum come here.
  return "unknown";
}

Server::Server(std::unique_ptr<ServerTransport> transport, ServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(transport), std::move(options))) {}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
Server::~Server() = default;

void Server::Service(double now) {
  impl_->Service(now);
}
void Server::Flush() {
  impl_->transport->Flush();
}
// This call and the three after it act at once, outside Service, and use the time of its latest
// run. Room-list changes they cause wait for the next flush.
void Server::ApplyReport(const GameServerReport& report) {
  impl_->ApplyReport(report);
}

void Server::AddGameServer(const GameServerAddress& server) {
  impl_->AddGameServer(server);
}
void Server::DropGameServer(uint32_t id) {
  impl_->DropGameServer(id);
}
void Server::RoomNameClaimed(uint64_t ticket, NameClaim claim) {
  impl_->RoomNameClaimed(ticket, claim);
}

void Server::Shutdown() {
  // Ids are collected first because CloseSession erases from the map. Each is looked up again
  // before it is closed.
  std::vector<PeerId> all;
  for (auto& [peer, s] : impl_->sessions) all.push_back(peer);
  for (PeerId peer : all) {
    auto it = impl_->sessions.find(peer);
    if (it == impl_->sessions.end()) continue;
    it->second->close = Close::Kick;
    it->second->kick_reason = KickReason::ServerShutdown;
    impl_->CloseSession(*it->second);
  }
  // Pushes out the queued kick messages, since no further Service call may come to do it.
  impl_->transport->Flush();
}

const ServerCounters& Server::Counters() const {
  return impl_->counters;
}
const ServerOptions& Server::Options() const {
  return impl_->options;
}
ServerTransport& Server::Transport() {
  return *impl_->transport;
}

// Copies everything, so the result stays valid as the server moves on. On a master, rooms that
// live on game servers appear too, with no actors, objects or buffered messages.
std::vector<RoomSnapshot> Server::Rooms() const {
  std::vector<RoomSnapshot> out;
  for (const auto& [key, lobby] : impl_->lobbies) {
    for (const Room* room : lobby->order) {
      RoomSnapshot snap;
      snap.region = lobby->region;
      snap.app_version = lobby->version;
      snap.name = room->name;
      snap.master = room->master;
      for (const Member& m : room->members) snap.actors.push_back(m.actor);
      snap.objects = room->objects.size();
      snap.buffered = room->buffer.size();
      snap.scene = room->scene;
      snap.visible = room->options.visible;
      snap.open = room->options.open;
      out.push_back(std::move(snap));
    }
  }
  return out;
}

}  // namespace room
