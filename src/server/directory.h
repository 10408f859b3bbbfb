#pragma once
// The room directory: game servers in other processes publish their address, load and rooms
// there, and masters read every live game server from it. The directory itself (Redis, see
// redis_directory.h) only stores; what a master makes of its reads is DirectoryView, which
// takes the time as an argument.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/room/server.h"

namespace prophunt_server {

// One game server as the directory holds it: every room it has, none marked removed.
struct GameServerState {
  uint32_t id = 0;
  std::string address;  // "host:port" as clients dial it
  uint64_t clients = 0;
  std::vector<room::RoomReport> rooms;
  uint64_t instance = 0;  // the run of the game server; a restart publishes a new one
  uint64_t max_clients = 0;  // its own limit; 0: none
};

// A game server's rooms by region, app version and name.
using RoomKey = std::tuple<std::string, std::string, std::string>;
using RoomBook = std::map<RoomKey, room::RoomReport>;
RoomKey KeyOf(const room::RoomReport& room);

// Folds a game server's report (the rooms that changed) into the rooms it holds.
void FoldReport(RoomBook& rooms, const room::GameServerReport& report);

std::string EncodeState(const GameServerState& state);
std::optional<GameServerState> DecodeState(std::string_view bytes);

struct DirectoryAddress {
  std::string host;
  uint16_t port = 6379;
};
// "redis://HOST[:PORT]"; nullopt with *error saying what is wrong.
std::optional<DirectoryAddress> ParseDirectoryUrl(std::string_view url, std::string* error);

class Directory {
 public:
  virtual ~Directory() = default;
  // Game server: its state, alive for ttl_s unless published again. The names of its rooms
  // stay claimed as long.
  virtual bool Publish(const GameServerState& state, double ttl_s, std::string* error) = 0;
  // Game server, on a clean stop: gone at once.
  virtual bool Withdraw(uint32_t id, std::string* error) = 0;
  // Master: every live game server; nullopt when the directory could not be read.
  virtual std::optional<std::vector<GameServerState>> ReadAll(std::string* error) = 0;
  // Master: claims a room name for ttl_s before sending its create.
  virtual room::NameClaim ClaimName(const std::string& region, const std::string& app_version,
                                    const std::string& name, double ttl_s,
                                    std::string* error) = 0;
};

// How quickly a game server's absence is noticed, and how long a master trusts what it last
// read while the directory cannot be reached.
struct DirectoryTiming {
  double ttl_s = 3.0;        // a game server's entry outlives its last heartbeat this long
  double heartbeat_s = 1.0;  // and is refreshed this often (and soon after any change)
  double poll_s = 0.5;       // a master reads the directory this often
  double grace_s = 10.0;     // a master keeps its last read this long through an outage
};

// Game server: when to publish. Soon after a change (but not more often than min_gap_s, so a
// busy server does not write on every pass) and on every heartbeat; a failed write is retried
// at the next heartbeat.
class PublishSchedule {
 public:
  explicit PublishSchedule(const DirectoryTiming& timing, double min_gap_s = 0.05)
      : heartbeat_s_(timing.heartbeat_s), min_gap_s_(min_gap_s) {}
  void Changed() { changed_ = true; }
  bool Due(double now) const { return now >= NextDue(); }
  double NextDue() const;
  // A write was tried at `now` (whether or not it succeeded).
  void Tried(double now, bool ok);

 private:
  double heartbeat_s_, min_gap_s_;
  std::optional<double> last_;
  bool changed_ = true;
  bool failed_ = false;
};

// Master: reads of the directory, turned into changes for room::Server.
class DirectoryView {
 public:
  enum class Event : uint8_t { None, OutageBegan, OutageEnded, GraceRanOut };
  struct Changes {
    std::vector<room::GameServerAddress> added;  // new, or at a new address
    std::vector<uint32_t> dropped;
    std::vector<room::GameServerReport> reports;
    Event event = Event::None;
  };

  explicit DirectoryView(double grace_s) : grace_s_(grace_s) {}

  // A read at `now`; nullopt when it failed. Game servers missing from a good read are gone;
  // after a failed one the last read stands until grace_s past the last good one.
  Changes Update(const std::optional<std::vector<GameServerState>>& read, double now);

  bool outage() const { return outage_; }
  size_t game_servers() const { return known_.size(); }

 private:
  double grace_s_;
  std::map<uint32_t, GameServerState> known_;
  std::optional<double> last_good_;
  bool outage_ = false;
};

}  // namespace prophunt_server
