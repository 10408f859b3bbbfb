/*
 * Keeps the directory in Redis as one expiring value per game server, a set of their ids, and one
 * expiring key per room name. Each operation builds a list of commands and hands it to Run, which
 * connects when needed, sends them together and collects the replies. The connection stays open
 * between calls and is dropped when it fails, so the next call opens a new one. context_ and
 * published_names_ are used without a lock, so calls on one object must not overlap.
 */
#include "server/redis_directory.h"

#include <hiredis/hiredis.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace prophunt_server {

namespace {

// Members of this set do not expire by themselves; ReadAll removes ids whose value has run out.
constexpr const char* kServers = "prophunt:servers";

std::string ServerKey(uint32_t id) {
  return fmt::format("prophunt:server:{}", id);
}

// PX takes a whole number above zero, hence the floor of 1: 3.0 s gives 3000, and 0.0001 s rounds
// to 0 and becomes 1.
std::string Millis(double seconds) {
  return std::to_string(std::max<long long>(1, std::llround(seconds * 1000)));
}

// Splits off the whole seconds and turns the rest into microseconds: 2.5 becomes 2 and 500000.
// Expects a value that is not negative.
timeval ToTimeval(double seconds) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(seconds);
  tv.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(tv.tv_sec)) * 1e6);
  return tv;
}

}  // namespace

// What one command answered: its type, text (string, status or error) and integer, and for
// arrays the elements' texts and whether each was nil.
struct RedisDirectory::Reply {
  int type = 0;
  std::string text;
  long long integer = 0;
  std::vector<std::string> elements;
  // Runs parallel to elements. A nil element has empty text there, so this flag is what tells it
  // from an empty string.
  std::vector<bool> nil;
};

RedisDirectory::RedisDirectory(DirectoryAddress address, double timeout_s)
    : address_(std::move(address)), timeout_s_(timeout_s) {}

RedisDirectory::~RedisDirectory() {
  if (context_) redisFree(context_);
}

// Region eu, version 1.0 and name a give prophunt:name:2:3:1:eu1.0a. Publish and ClaimName must
// both build keys here, or a claim would not collide with a room already published.
std::string RedisDirectory::NameKey(const std::string& region, const std::string& app_version,
                                    const std::string& name) {
  // Lengths first, so no region, version or name can run into the next.
  return fmt::format("prophunt:name:{}:{}:{}:{}{}{}", region.size(), app_version.size(),
                     name.size(), region, app_version, name);
}

bool RedisDirectory::Connect(std::string* error) {
  if (context_) return true;
  redisContext* c = redisConnectWithTimeout(address_.host.c_str(), address_.port,
                                            ToTimeval(timeout_s_));
  // hiredis returns null when out of memory, but a context with err set for other failures; that
  // one still has to be freed.
  if (!c || c->err) {
    if (error)
      *error = fmt::format("cannot connect to redis://{}:{}: {}", address_.host, address_.port,
                           c ? c->errstr : "out of memory");
    if (c) redisFree(c);
    return false;
  }
  // The connect timeout covers connecting alone; this one limits later reads and writes. context_
  // is assigned after both steps, so a non-null context_ is ready for use.
  if (redisSetTimeout(c, ToTimeval(timeout_s_)) != REDIS_OK) {
    if (error) *error = "cannot set the Redis timeout";
    redisFree(c);
    return false;
  }
  context_ = c;
  return true;
}

// Returns true when every command got a reply and none was an error. The commands are not a
// transaction: after false, some may have taken effect.
bool RedisDirectory::Run(const std::vector<std::vector<std::string>>& commands,
                         std::vector<Reply>& replies, std::string* error) {
  replies.clear();
  if (!Connect(error)) return false;
  // Replies are matched to commands by order alone, so a connection with replies outstanding
  // cannot be reused. The message is formatted before the call because errstr belongs to the
  // context freed here.
  auto drop = [&](const std::string& why) {
    if (error) *error = why;
    redisFree(context_);
    context_ = nullptr;
    return false;
  };
  std::vector<const char*> argv;
  std::vector<size_t> lengths;
  for (const auto& command : commands) {
    argv.clear();
    lengths.clear();
    // Explicit lengths let an argument hold any bytes, zeros included. hiredis copies the command
    // into its own buffer, so both vectors can be reused for the next one.
    for (const std::string& arg : command) {
      argv.push_back(arg.data());
      lengths.push_back(arg.size());
    }
    if (redisAppendCommandArgv(context_, static_cast<int>(argv.size()), argv.data(),
                               lengths.data()) != REDIS_OK)
      return drop(fmt::format("Redis: {}", context_->errstr));
  }
  for (size_t i = 0; i < commands.size(); ++i) {
    void* raw = nullptr;
    if (redisGetReply(context_, &raw) != REDIS_OK || !raw)
      return drop(fmt::format("Redis at {}:{}: {}", address_.host, address_.port,
                              context_->err ? context_->errstr : "no reply"));
    auto* r = static_cast<redisReply*>(raw);
    Reply reply;
    reply.type = r->type;
    reply.integer = r->integer;
    if (r->str) reply.text.assign(r->str, r->len);
    for (size_t e = 0; e < r->elements; ++e) {
      const redisReply* el = r->element[e];
      reply.nil.push_back(el->type == REDIS_REPLY_NIL);
      reply.elements.emplace_back(el->str ? std::string(el->str, el->len) : std::string());
    }
    freeReplyObject(r);
    replies.push_back(std::move(reply));
  }
  // Errors are looked for after all replies have been read, which keeps the connection in step and
  // usable.
  for (const Reply& reply : replies)
    if (reply.type == REDIS_REPLY_ERROR) {
      if (error) *error = "Redis: " + reply.text;
      return false;
    }
  return true;
}

bool RedisDirectory::Publish(const GameServerState& state, double ttl_s, std::string* error) {
  const std::string ttl = Millis(ttl_s);
  std::vector<std::vector<std::string>> commands;
  commands.push_back({"SET", ServerKey(state.id), EncodeState(state), "PX", ttl});
  // Repeated on every publish, so an id that a reader pruned comes back with the next heartbeat.
  commands.push_back({"SADD", kServers, std::to_string(state.id)});
  std::set<std::string> names;
  for (const room::RoomReport& r : state.rooms) {
    std::string key = NameKey(r.region, r.app_version, r.entry.name);
    // Set without NX, so it replaces the claim a master placed on the name before the room
    // existed.
    commands.push_back({"SET", key, fmt::format("server:{}", state.id), "PX", ttl});
    names.insert(std::move(key));
  }
  // Frees names of vanished rooms at once instead of after the ttl: with A and B published before
  // and B and C now, A is deleted.
  for (const std::string& gone : published_names_)
    if (!names.count(gone)) commands.push_back({"DEL", gone});
  std::vector<Reply> replies;
  if (!Run(commands, replies, error)) return false;
  // Updated on success only; after a failure the old set remains and the next publish issues the
  // deletes again.
  published_names_ = std::move(names);
  return true;
}

bool RedisDirectory::Withdraw(uint32_t id, std::string* error) {
  std::vector<std::vector<std::string>> commands;
  commands.push_back({"DEL", ServerKey(id)});
  commands.push_back({"SREM", kServers, std::to_string(id)});
  for (const std::string& name : published_names_) commands.push_back({"DEL", name});
  std::vector<Reply> replies;
  if (!Run(commands, replies, error)) return false;
  published_names_.clear();
  return true;
}

std::optional<std::vector<GameServerState>> RedisDirectory::ReadAll(std::string* error) {
  std::vector<Reply> replies;
  if (!Run({{"SMEMBERS", kServers}}, replies, error)) return std::nullopt;
  // Copied because the next Run clears replies.
  const std::vector<std::string> ids = replies[0].elements;
  std::vector<GameServerState> states;
  // MGET needs at least one key. An empty list is a good read with no game servers, unlike
  // nullopt.
  if (ids.empty()) return states;
  std::vector<std::string> mget{"MGET"};
  for (const std::string& id : ids) mget.push_back("prophunt:server:" + id);
  if (!Run({mget}, replies, error)) return std::nullopt;
  const Reply values = replies[0];
  if (values.elements.size() != ids.size()) {
    if (error) *error = "Redis: MGET answered the wrong number of values";
    return std::nullopt;
  }
  std::vector<std::vector<std::string>> expired;
  for (size_t i = 0; i < ids.size(); ++i) {
    if (values.nil[i]) {
      expired.push_back({"SREM", kServers, ids[i]});  // its entry ran out: it died
      continue;
    }
    auto state = DecodeState(values.elements[i]);
    // A value that does not decode, or whose id differs from its key, is left out without failing
    // the read.
    if (state && std::to_string(state->id) == ids[i]) states.push_back(std::move(*state));
  }
  // Tidying only: a failure here changes nothing that was read.
  if (!expired.empty()) Run(expired, replies, nullptr);
  return states;
}

room::NameClaim RedisDirectory::ClaimName(const std::string& region,
                                          const std::string& app_version,
                                          const std::string& name, double ttl_s,
                                          std::string* error) {
  std::vector<Reply> replies;
  if (!Run({{"SET", NameKey(region, app_version, name), "master", "NX", "PX", Millis(ttl_s)}},
           replies, error))
    return room::NameClaim::Unavailable;
  // With NX, Redis sets the key only if it is absent and answers nil otherwise, so of two masters
  // asking at once just one gets Claimed.
  return replies[0].type == REDIS_REPLY_NIL ? room::NameClaim::Taken : room::NameClaim::Claimed;
}

}  // namespace prophunt_server
