/*
 * Builds the value arrays of the match events and parses them back; the order and exact type of
 * the elements are the contract between the two halves. The list events put one header value at
 * index 0 and one nested array per record after it. Readers pull their fields through Elements,
 * which remembers the first failure, so they can read several in a row and test once. A reader
 * returns the complete result or the failure text, not a partly filled one.
 */
#include "match/payloads.h"

#include <fmt/format.h>

namespace match::payload {

using common::GameState;
using common::PlayerInfo;
using common::ProfileData;
using common::RoundState;
using common::RoundsWins;

namespace {

// Reads typed elements of one array; the first failure is kept and later reads return zero.
class Elements {
 public:
  Elements(const room::ValueArray& array, std::string where)
      : array_(array), where_(std::move(where)) {}

  // The stored type must be T itself, which is why the writers choose their integer widths with
  // care. The zero returned on failure is only a filler: callers must check ok() before using what
  // they read.
  template <class T>
  T Get(size_t index, const char* expected) {
    const room::Value* v = At(index);
    if (!v) return T{};
    if (const T* p = v->If<T>()) return *p;
    Fail(fmt::format("{} element {} is {}, expected {}", where_, index, room::TypeName(v->Type()),
                     expected));
    return T{};
  }
  std::string String(size_t i) { return Get<std::string>(i, "string"); }
  int32_t Int32(size_t i) { return Get<int32_t>(i, "int32"); }
  int16_t Int16(size_t i) { return Get<int16_t>(i, "int16"); }
  bool Bool(size_t i) { return Get<bool>(i, "bool"); }
  const room::ValueArray* Array(size_t index) {
    const room::Value* v = At(index);
    if (!v) return nullptr;
    if (const auto* a = v->If<room::ValueArray>()) return a;
    Fail(fmt::format("{} element {} is {}, expected array", where_, index,
                     room::TypeName(v->Type())));
    return nullptr;
  }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // An empty `error_` is what ok() takes for success, so `reason` must not be empty. Later
  // failures are dropped because the first names the cause.
  void Fail(std::string reason) {
    if (error_.empty()) error_ = std::move(reason);
  }

 private:
  // After a failure this returns null without looking at the array, so the remaining reads of a
  // record pass through harmlessly.
  const room::Value* At(size_t index) {
    if (!ok()) return nullptr;
    if (index >= array_.size()) {
      Fail(fmt::format("{} element {} missing", where_, index));
      return nullptr;
    }
    return &array_[index];
  }

  // Held by reference: the array must outlive this object, which is why each reader creates its
  // Elements locally.
  const room::ValueArray& array_;
  std::string where_;
  std::string error_;
};

// Enums travel as int32 because the readers fetch them with Int32 and cast back.
room::Value Enum(GameState s) {
  return room::Value(static_cast<int32_t>(s));
}
room::Value Enum(RoundState s) {
  return room::Value(static_cast<int32_t>(s));
}

}  // namespace

// A new player starts with no kills or deaths, alive and with prop time 0. The zeros are typed on
// purpose: a plain 0 at index 4 or 5 would be an int, and ReadNewPlayer asks for int16 there.
room::Value NewPlayer(const ProfileData& p, int32_t actor) {
  return room::MakeArray(p.username, p.level, p.xp, actor, int16_t{0}, int16_t{0}, true,
                         int32_t{0});
}

// Two players give three elements: the state, then a ten-element record for each. Adding or moving
// a record field means changing the indices in ReadUpdatePlayers too.
room::Value UpdatePlayers(GameState state, const std::vector<PlayerInfo>& info) {
  room::ValueArray out;
  out.reserve(info.size() + 1);
  out.push_back(Enum(state));
  for (const PlayerInfo& r : info)
    out.push_back(room::MakeArray(r.profile.username, r.profile.level, r.profile.xp, r.actor,
                                  r.kills, r.deaths, Enum(r.Team), r.PlayerTeam, r.isAlive,
                                  r.PropTime));
  return room::Value(std::move(out));
}

room::Value ChangeStat(int32_t localActor, int32_t otherActor) {
  return room::MakeArray(localActor, otherActor);
}

// The four-element form; the receiver must pass withScores as true to get the last two.
room::Value ChangeStat(int32_t localActor, int32_t otherActor, int32_t deathScore,
                       int32_t dumpScore) {
  return room::MakeArray(localActor, otherActor, deathScore, dumpScore);
}

room::Value RefreshTimer(int32_t currentMatchTime, bool isMatchReady, bool isMatchStart) {
  return room::MakeArray(currentMatchTime, isMatchReady, isMatchStart);
}

room::Value UpdateMatch(int32_t roomCurrentRound, const std::vector<RoundsWins>& rounds) {
  room::ValueArray out;
  out.reserve(rounds.size() + 1);
  out.push_back(room::Value(roomCurrentRound));
  for (const RoundsWins& w : rounds) {
    // The entry keeps its full length of ten, with the unset elements left default-constructed.
    room::ValueArray entry(10);  // only the first three are filled
    entry[0] = w.isRedTeam;
    entry[1] = w.redTeamScore;
    entry[2] = w.blueTeamScore;
    out.push_back(room::Value(std::move(entry)));
  }
  return room::Value(std::move(out));
}

room::Value EndMatch(GameState state) {
  return room::MakeArray(Enum(state));
}

Parsed<NewPlayerData> ReadNewPlayer(const room::ValueArray& data) {
  Elements e(data, "NewPlayer");
  NewPlayerData d;
  d.profile.username = e.String(0);
  d.profile.level = e.Int32(1);
  d.profile.xp = e.Int32(2);
  d.actor = e.Int32(3);
  d.kills = e.Int16(4);
  d.deaths = e.Int16(5);
  d.alive = e.Bool(6);
  d.propTime = e.Int32(7);
  if (!e.ok()) return room::Fail(e.error());
  return d;
}

Parsed<UpdatePlayersData> ReadUpdatePlayers(const room::ValueArray& data) {
  Elements e(data, "UpdatePlayers");
  UpdatePlayersData d;
  d.state = static_cast<GameState>(e.Int32(0));
  // Starts at 1 because 0 is the state. An array holding just the state is valid and yields no
  // players; a bad state ends the loop before its first pass.
  for (size_t i = 1; e.ok() && i < data.size(); ++i) {
    const room::ValueArray* rec = e.Array(i);
    if (!rec) break;
    Elements r(*rec, fmt::format("UpdatePlayers record {}", i));
    // Braces guarantee left-to-right evaluation, so the first bad field is the one reported.
    ProfileData profile{r.String(0), r.Int32(1), r.Int32(2)};
    const int32_t actor = r.Int32(3);
    const int16_t kills = r.Int16(4);
    const int16_t deaths = r.Int16(5);
    const auto team = static_cast<RoundState>(r.Int32(6));
    const bool side = r.Bool(7);
    const bool alive = r.Bool(8);
    const int32_t propTime = r.Int32(9);
    if (!r.ok()) {
      // The record has its own Elements, so its error must be handed to the outer one. Without
      // this the check after the loop would pass and return a shortened list.
      e.Fail(r.error());
      break;
    }
    d.players.emplace_back(std::move(profile), actor, kills, deaths, team, side, alive, propTime);
  }
  if (!e.ok()) return room::Fail(e.error());
  return d;
}

// Without scores, elements 2 and 3 are not looked at and the score fields keep their initial
// values, so a two-element array is enough.
Parsed<ChangeStatData> ReadChangeStat(const room::ValueArray& data, bool withScores) {
  Elements e(data, "ChangeStat");
  ChangeStatData d;
  d.localActor = e.Int32(0);
  d.otherActor = e.Int32(1);
  if (withScores) {
    d.deathScore = e.Int32(2);
    d.dumpScore = e.Int32(3);
  }
  if (!e.ok()) return room::Fail(e.error());
  return d;
}

Parsed<RefreshTimerData> ReadRefreshTimer(const room::ValueArray& data) {
  Elements e(data, "RefreshTimer");
  RefreshTimerData d;
  d.currentMatchTime = e.Int32(0);
  d.isMatchReady = e.Bool(1);
  d.isMatchStart = e.Bool(2);
  if (!e.ok()) return room::Fail(e.error());
  return d;
}

Parsed<UpdateMatchData> ReadUpdateMatch(const room::ValueArray& data) {
  Elements e(data, "UpdateMatch");
  UpdateMatchData d;
  d.roomCurrentRound = e.Int32(0);
  // As with the player list, one bad entry rejects the whole message; an array with only the round
  // number gives an empty round list.
  for (size_t i = 1; e.ok() && i < data.size(); ++i) {
    const room::ValueArray* entry = e.Array(i);
    if (!entry) break;
    // Elements 3..9 are empty on the wire and never read.
    Elements w(*entry, fmt::format("UpdateMatch entry {}", i));
    const bool red = w.Bool(0);
    const int32_t redScore = w.Int32(1);
    const int32_t blueScore = w.Int32(2);
    if (!w.ok()) {
      e.Fail(w.error());
      break;
    }
    d.rounds.emplace_back(red, redScore, blueScore);
  }
  if (!e.ok()) return room::Fail(e.error());
  return d;
}

Parsed<GameState> ReadEndMatch(const room::ValueArray& data) {
  Elements e(data, "EndMatch");
  const auto state = static_cast<GameState>(e.Int32(0));
  if (!e.ok()) return room::Fail(e.error());
  return state;
}

}  // namespace match::payload
