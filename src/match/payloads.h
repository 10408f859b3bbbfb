#pragma once
// Room event payloads of a match, element by element: builders for the senders and checked
// readers for the receivers. A reader returns the whole parsed payload or, at the first
// element that is missing or of another type, the reason; receivers apply nothing of an event
// that does not read.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"
#include "platform/room/expected.h"
#include "platform/room/value.h"

namespace match::payload {

template <class T>
using Parsed = room::Expected<T, std::string>;

// --- builders ------------------------------------------------------------------------------
// Event 0: profile, own actor, kills 0, deaths 0, alive, prop time 0.
room::Value NewPlayer(const common::ProfileData& profile, int32_t actor);
// Event 1: state, then one 10-element array per record.
room::Value UpdatePlayers(common::GameState state, const std::vector<common::PlayerInfo>& info);
// Event 2, Prop Hunt: dead prop, killer (or -1 / -2).
room::Value ChangeStat(int32_t localActor, int32_t otherActor);
// Event 2, Capture Area: the same and both scores.
room::Value ChangeStat(int32_t localActor, int32_t otherActor, int32_t deathScore,
                       int32_t dumpScore);
// Event 4.
room::Value RefreshTimer(int32_t currentMatchTime, bool isMatchReady, bool isMatchStart);
// Event 6: round number, then one 10-element array per entry (elements 3..9 null).
room::Value UpdateMatch(int32_t roomCurrentRound, const std::vector<common::RoundsWins>& rounds);
// Event 7.
room::Value EndMatch(common::GameState state);

// --- readers -------------------------------------------------------------------------------
struct NewPlayerData {
  common::ProfileData profile;
  int32_t actor = 0;
  int16_t kills = 0;
  int16_t deaths = 0;
  bool alive = true;
  int32_t propTime = 0;
};
struct UpdatePlayersData {
  common::GameState state = common::GameState::Waiting;
  std::vector<common::PlayerInfo> players;  // Score 0 in each
};
struct ChangeStatData {
  int32_t localActor = 0;
  int32_t otherActor = 0;
  int32_t deathScore = 0;  // read only with scores (Capture Area)
  int32_t dumpScore = 0;
};
struct RefreshTimerData {
  int32_t currentMatchTime = 0;
  bool isMatchReady = false;
  bool isMatchStart = false;
};
struct UpdateMatchData {
  int32_t roomCurrentRound = 0;
  std::vector<common::RoundsWins> rounds;
};

Parsed<NewPlayerData> ReadNewPlayer(const room::ValueArray& data);
Parsed<UpdatePlayersData> ReadUpdatePlayers(const room::ValueArray& data);
Parsed<ChangeStatData> ReadChangeStat(const room::ValueArray& data, bool withScores);
Parsed<RefreshTimerData> ReadRefreshTimer(const room::ValueArray& data);
Parsed<UpdateMatchData> ReadUpdateMatch(const room::ValueArray& data);
Parsed<common::GameState> ReadEndMatch(const room::ValueArray& data);

}  // namespace match::payload
