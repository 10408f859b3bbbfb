#pragma once
// The room directory on Redis (hiredis, blocking with short timeouts: call it from a thread
// of its own, see DirectoryLink). Keys:
//   prophunt:servers             set of the ids of game servers that published
//   prophunt:server:<id>         a game server's state (EncodeState), expiring after its TTL
//   prophunt:name:<room key>     a claimed room name: the master's while its create is on the
//                                way, then the game server's while the room lives
// Every command goes as an argument vector, so no name or value can change a command.
#include <memory>
#include <set>
#include <string>

#include "server/directory.h"

struct redisContext;

namespace prophunt_server {

class RedisDirectory final : public Directory {
 public:
  // Connects lazily and again after any failure; every call waits at most `timeout_s`.
  RedisDirectory(DirectoryAddress address, double timeout_s);
  ~RedisDirectory() override;

  bool Publish(const GameServerState& state, double ttl_s, std::string* error) override;
  bool Withdraw(uint32_t id, std::string* error) override;
  std::optional<std::vector<GameServerState>> ReadAll(std::string* error) override;
  room::NameClaim ClaimName(const std::string& region, const std::string& app_version,
                            const std::string& name, double ttl_s, std::string* error) override;

  static std::string NameKey(const std::string& region, const std::string& app_version,
                             const std::string& name);

 private:
  struct Reply;
  bool Connect(std::string* error);
  // Runs the commands as one pipeline; false (and the connection closed) on any failure.
  bool Run(const std::vector<std::vector<std::string>>& commands, std::vector<Reply>& replies,
           std::string* error);

  DirectoryAddress address_;
  double timeout_s_;
  redisContext* context_ = nullptr;
  std::set<std::string> published_names_;  // name keys this game server holds
};

}  // namespace prophunt_server
