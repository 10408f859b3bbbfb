#pragma once
// A server's link to the room directory, on a thread of its own so that a slow or dead
// directory never holds up the relay loop. A game server hands it its reports and the link
// publishes them; a master's link reads the directory and asks it for room names, and the
// loop takes the results with Apply().
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/directory.h"

namespace prophunt_server {

class DirectoryLink {
 public:
  struct GameServer {
    uint32_t id = 0;
    std::string address;  // as clients dial it
    uint64_t instance = 0;  // this run, which the master signs into its tokens
    size_t max_clients = 0;
  };
  // A game server's link (`game` set) or a master's. claim_ttl_s: how long a master holds a
  // name for a create on its way (the join token's lifetime).
  DirectoryLink(std::shared_ptr<Directory> directory, const DirectoryTiming& timing,
                std::optional<GameServer> game, double claim_ttl_s);
  ~DirectoryLink();  // Stop()
  DirectoryLink(const DirectoryLink&) = delete;
  DirectoryLink& operator=(const DirectoryLink&) = delete;

  // Game server, from the loop: what its room server reported.
  void Report(const room::GameServerReport& report);
  // Master, from the loop: room::ServerOptions::claim_room_name.
  void Claim(uint64_t ticket, const std::string& region, const std::string& app_version,
             const std::string& name);
  // Master, on the loop thread: applies what was read and the claims' answers to `server`.
  void Apply(room::Server& server, double now);

  // Failed reads and writes so far.
  uint64_t errors() const { return errors_.load(std::memory_order_relaxed); }
  // Ends the thread; a game server withdraws from the directory first.
  void Stop();

 private:
  struct ClaimAsk {
    uint64_t ticket;
    std::string region, app_version, name;
  };
  void Loop();
  void Failed(const std::string& error);
  void Succeeded();

  std::shared_ptr<Directory> directory_;
  DirectoryTiming timing_;
  std::optional<GameServer> game_;
  double claim_ttl_s_;
  std::atomic<uint64_t> errors_{0};
  bool link_down_ = false;  // link thread only: for one log line per outage

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  // Game server: its rooms and load as last reported, and whether they changed.
  RoomBook rooms_;
  uint64_t clients_ = 0;
  bool changed_ = true;
  // Master: claims to ask, and what came back for the loop.
  std::deque<ClaimAsk> asks_;
  std::vector<std::optional<std::vector<GameServerState>>> reads_;
  std::vector<std::pair<uint64_t, room::NameClaim>> answers_;
  std::string last_error_;

  DirectoryView view_;  // the loop's only
  std::thread thread_;
};

}  // namespace prophunt_server
