#pragma once
// Hostile clients: `--rogue N` puts N of them into each room once its first bot is in the
// match. They join like anyone (the client library, its own nickname, the room by name) and
// then, round after round, send what no honest client sends: master-only events, events and
// calls that name other actors or their objects, damage of absurd amounts, endless buffered
// calls and spawns, payloads past the message limit, the service's own event codes and
// malformed messages below the library, and floods. A kicked rogue comes back.
//
// What they sent is counted by kind; what took effect is looked for in the honest clients
// and in the room as the server holds it: values only a rogue sends, records or a master
// that are a rogue's, room properties or flags a rogue set, honest deaths a rogue's call
// caused, kills no death backs. Each is a failure of the run, as is any divergence or stuck
// room. Honest messages the server refused (a call on an object that had just gone) are
// counted beside them.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/room/client.h"
#include "sim/seen.h"

namespace engine {
class App;
}

namespace sim {

enum class RogueAttack : uint8_t {
  MasterEvents,   // player lists, clocks, rounds and closes from a non-master
  SpeakingForOthers,  // new players and deaths naming others, scores no death gives
  Damage,         // damage calls on others' players: absurd, negative, not a number, forged killer
  ForeignCalls,   // team, profile and pause calls on others' objects
  RoomControl,    // properties, master, flags, scene, destroying others' objects
  Buffered,       // endless buffered calls and spawns
  Oversized,      // payloads past the message limit, through the library and below it
  BelowLibrary,   // service event codes, bad receivers, cut and garbage messages
  Flood,          // thousands of small events at once
  Count,
};
inline constexpr size_t kRogueAttackCount = static_cast<size_t>(RogueAttack::Count);
const char* ToString(RogueAttack attack);

// A value honest play never produces: a rogue writes it wherever it forges a number.
inline constexpr int32_t kRogueMark = 31337;

struct RogueFigures {
  std::array<uint64_t, kRogueAttackCount> sent{};  // messages, per kind
  uint64_t refusedByLibrary = 0;  // the client library would not send them
  uint64_t refusedByServer = 0;   // the server said so
  uint64_t kicked = 0;            // connections the server dropped
  uint64_t joins = 0;
  uint64_t honestRejections = 0;  // honest messages the server refused (races), most seen at once
  std::vector<std::string> effects;  // each, once, for people
  uint64_t Sent() const;
};

// Kills on `records` that no death backs, or 0. A kill is backed by a death in these records or
// by the deaths a player no longer among them had when it was last seen (`deathsSeen`, by
// actor): a player who leaves takes its deaths along, not the kills they gave.
int32_t UnbackedKills(const std::vector<RecordView>& records,
                      const std::map<int32_t, int32_t>& deathsSeen);

// One room's honest side, as the rogues' checks read it.
struct HonestView {
  std::vector<engine::App*> apps;
};

class RogueSquad {
 public:
  // `count` rogues; `connector` reaches the room's server; `seed` orders the attacks.
  RogueSquad(int count, room::Connector connector, uint64_t seed);
  ~RogueSquad();
  RogueSquad(const RogueSquad&) = delete;
  RogueSquad& operator=(const RogueSquad&) = delete;

  // Once the room exists: its name and region.
  void Target(const std::string& roomName, const std::string& region);
  bool Targeted() const { return !roomName_.empty(); }
  // Services the rogues and sends this frame's attacks.
  void Step(double now);
  // Looks for effects on the honest clients and in the server's room (`master` and flags
  // as the server holds them; `serverKnown` false against a real server).
  void Check(double now, const HonestView& honest, bool serverKnown, int32_t master, bool open,
             bool visible);
  // Every seen thing of the room's honest clients (deaths caused by rogue calls).
  void Take(const Seen& seen);

  bool IsRogue(int32_t actor) const { return actors_.count(actor) > 0; }
  const std::set<int32_t>& Actors() const { return actors_; }
  const RogueFigures& Figures() const { return figures_; }

 private:
  struct Rogue;
  void Effect(const std::string& what);
  void Attack(Rogue& r, double now);

  room::Connector connector_;
  uint64_t seed_;
  std::string roomName_, region_;
  std::vector<std::unique_ptr<Rogue>> rogues_;
  std::set<int32_t> actors_;  // every actor a rogue has had
  // The most deaths each honest player's record has shown on any honest client.
  std::map<int32_t, int32_t> deathsSeen_;
  std::set<std::string> effectKeys_;
  RogueFigures figures_;
  bool sawOpen_ = true, sawVisible_ = true, flagsKnown_ = false;
};

}  // namespace sim
