#pragma once
// room::Server: regions, lobbies, rooms and the relay, over any ServerTransport. Single
// threaded: one thread calls Service() (and everything else) for the life of the server.
// Time is passed in, so tests and the simulator run it in virtual time.
//
// Rules it enforces for every client:
//  - a Hello first (protocol version, app version, region); clients of different app
//    versions or regions never see each other's rooms;
//  - every relayed message is stamped with the sender's actor number by the server;
//  - master-only operations (set master, destroy all, room scene, room properties after
//    creation) only from the master;
//  - a networked object is destroyed only by its owner or the master, serialized only by
//    its owner, and spawned only under an id of the sender's own range;
//  - a message that breaks a rule gets an Error reply, a log line and a counter; a client
//    whose rejected messages pile up faster than they decay is disconnected.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/room/codec.h"
#include "platform/room/join_token.h"
#include "platform/room/log_sink.h"
#include "platform/room/protocol.h"
#include "platform/room/transport.h"

namespace room {

// A game server as the master knows it: rooms there are reached at `address`.
struct GameServerAddress {
  uint32_t id = 0;
  std::string address;  // "host:port" as clients dial it
  uint64_t instance = 0;  // its run (ServerOptions::game_server_instance), signed into tokens
  size_t max_clients = 0;  // its own limit; the master sends it nobody at this load. 0: none
};

// What a game server tells the master: its load, and the rooms whose listing changed.
struct RoomReport {
  std::string region, app_version;
  RoomListEntry entry;  // entry.removed: the room is gone
};
struct GameServerReport {
  uint32_t server = 0;
  uint64_t clients = 0;
  std::vector<RoomReport> rooms;
};

// Master: the answer of a shared directory to a room name asked for before a create.
enum class NameClaim : uint8_t {
  Claimed,      // the name is this master's to send
  Taken,        // another master holds it, or a game server has such a room
  Unavailable,  // the directory could not be asked
};

struct ServerOptions {
  // Region codes served; a Hello for another region is refused. Empty: any region code is
  // accepted and gets its own lobby (the embedded server).
  std::vector<std::string> regions;
  size_t max_clients = 4096;
  uint8_t max_players_per_room = 255;  // also the limit of rooms created with max_players 0
  size_t max_rooms_per_lobby = 10000;
  // Encoded bytes of one room's properties, at creation and after every change: the room's
  // joined-room reply carries them all and must stay under the client's message limit.
  size_t max_room_property_bytes = 16 * 1024;
  // A room list goes in pages of at most this many bytes (under the client's message limit).
  size_t max_room_list_bytes = 32 * 1024;
  CodecLimits limits;
  double lobby_update_interval = 0.1;  // seconds between room-list diffs to lobby members
  double hello_timeout = 10.0;         // a connection that sends no Hello is dropped
  // Rejected-message budget: each rejection adds one, the sum decays by this much per second,
  // and a client above max_strikes is disconnected.
  double max_strikes = 20.0;
  double strike_decay_per_second = 1.0;
  // Connections from one host (the transport's address of the peer); a NAT'd household or
  // LAN party stays far below it, one socket cannot fill the server.
  size_t max_clients_per_address = 32;
  double idle_timeout = 120.0;  // welcomed but in neither lobby nor room this long: dropped
  // Lobbies are made per (region, app version) and removed when nobody uses them; these
  // bound how many a stream of made-up hellos can open.
  size_t max_app_versions = 16;
  size_t max_open_regions = 16;  // with no region list only
  // Each client's traffic budget (token buckets: a second's worth plus the burst). Over it,
  // the client is disconnected. Honest play sends a few dozen small messages a second.
  double message_rate = 500.0, message_burst = 1000.0;
  double byte_rate = 512.0 * 1024, byte_burst = 2.0 * 1024 * 1024;
  // A client that leaves more than this unread at the transport for slow_reader_grace
  // seconds is disconnected, so a slow reader cannot make the server hold its backlog.
  size_t max_queued_bytes_per_client = 4 * 1024 * 1024;
  double slow_reader_grace = 5.0;
  // All clients' unread bytes together: over it, the biggest backlogs go at once.
  size_t max_queued_bytes_total = 512 * 1024 * 1024;
  // Spawns and buffered calls kept for joiners: per room, and for all rooms together.
  size_t max_buffered_bytes_per_room = 4 * 1024 * 1024;
  size_t max_buffered_bytes_total = 256 * 1024 * 1024;
  bool flush_each_service = true;  // Service() ends with transport Flush()
  // Rooms on game servers. With game_servers set this is the master: it keeps the lobby and
  // room lists (from ApplyReport) and answers creates and joins with a JoinRedirect to the
  // least loaded game server. With game_server_id set this is a game server: it takes only
  // creates and joins that carry the master's token, and sends its changes to `report`.
  std::vector<GameServerAddress> game_servers;
  // A master whose game servers come and go at run time (AddGameServer, DropGameServer), so
  // game_servers may start empty.
  bool master = false;
  // Master: asked for a room's name before a create is sent, when several masters share the
  // game servers; the answer comes back by RoomNameClaimed(ticket, ...). Null: the master's
  // own lobby is the only place names live.
  std::function<void(uint64_t ticket, const std::string& region, const std::string& app_version,
                     const std::string& name)>
      claim_room_name;
  std::optional<uint32_t> game_server_id;
  // Game server: this run, fresh at every start (RandomInstance()); tokens made for another
  // run are refused, since the nonces seen before a restart are forgotten.
  uint64_t game_server_instance = 0;
  std::function<void(GameServerReport)> report;
  std::vector<uint8_t> token_key;  // from configuration, at least kMinTokenKeyBytes
  double token_lifetime = 30.0;
  LogSink log;                     // null: lines go to spdlog's default logger
};

// A limit that turned something away; each has a counter.
enum class Limit : uint8_t {
  AddressConnections,  // connection refused: its host has max_clients_per_address
  Idle,                // joined nothing after the hello
  UnknownRegion,       // hello refused
  AppVersions,         // hello refused: a new app version beyond max_app_versions
  OpenRegions,         // hello refused: a new region beyond max_open_regions
  MessageRate,         // client over its message budget
  ByteRate,            // client over its byte budget
  SlowReader,          // client left too much unread for too long
  RoomBuffer,          // spawn or buffered call refused: the room's buffer is full
  ServerBuffer,        // the same for the server's budget of all rooms
  Count,
};
inline constexpr size_t kLimitCount = static_cast<size_t>(Limit::Count);
const char* ToString(Limit limit);

struct ServerCounters {
  uint64_t clients = 0;  // connected now
  uint64_t rooms = 0;    // alive now
  uint64_t connections_total = 0;
  uint64_t rooms_created = 0;
  uint64_t rooms_removed = 0;
  uint64_t messages_in = 0;
  uint64_t bytes_in = 0;
  uint64_t messages_out = 0;  // one per receiver
  uint64_t bytes_out = 0;     // summed per receiver
  uint64_t relayed_events = 0;
  uint64_t kicked = 0;
  uint64_t hellos_refused = 0;  // bad protocol or region
  uint64_t stale_serialize_entries = 0;  // for objects just destroyed; dropped, not rejected
  std::array<uint64_t, kRejectReasonCount> rejected{};
  std::array<uint64_t, kLimitCount> limited{};
  uint64_t handoffs = 0;  // master: clients sent to a game server
  std::array<uint64_t, kTokenRefusalCount> tokens_refused{};  // game server
  uint64_t lobbies = 0;           // alive now
  uint64_t buffered_bytes = 0;    // spawns and buffered calls held, all rooms
  uint64_t queued_bytes_max = 0;  // most unread by one client at the last scan
  uint64_t rejected_total() const {
    uint64_t n = 0;
    for (uint64_t r : rejected) n += r;
    return n;
  }
};

// A room as the server holds it, for tools and tests.
struct RoomSnapshot {
  std::string region, app_version, name;
  int32_t master = 0;
  std::vector<int32_t> actors;
  size_t objects = 0;
  size_t buffered = 0;  // spawns and buffered calls waiting for joiners
  std::string scene;
  bool visible = true, open = true;
};

class Server {
 public:
  // Takes the transport; it lives as long as the server.
  explicit Server(std::unique_ptr<ServerTransport> transport, ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Takes what the transport received, handles it, sends due lobby updates and flushes.
  // `now` is in seconds and never goes back.
  void Service(double now);
  void Flush();
  // Master: takes a game server's report (from the thread that calls Service()).
  void ApplyReport(const GameServerReport& report);
  // Master: a game server that came up (or moved, or restarted), and one that is gone: its rooms leave the
  // lobby lists and nobody is sent there any more.
  void AddGameServer(const GameServerAddress& server);
  void DropGameServer(uint32_t id);
  // Master: the directory's answer to claim_room_name.
  void RoomNameClaimed(uint64_t ticket, NameClaim claim);
  // Disconnects every client (they see ServerRequest) and flushes.
  void Shutdown();

  const ServerCounters& Counters() const;
  const ServerOptions& Options() const;
  std::vector<RoomSnapshot> Rooms() const;
  ServerTransport& Transport();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace room
