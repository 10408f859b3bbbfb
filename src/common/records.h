#pragma once
// The records of an online match: a player's profile, one player of the match, one round
// result, and the three enumerations whose values travel in room events as 32-bit integers.
#include <cstdint>
#include <string>
#include <utility>

namespace common {

struct ProfileData {
  std::string username;
  int32_t level = 1;
  int32_t xp = 0;
};

// Values are part of the wire format. Any other int32 read from an event is kept as is (the
// enumerations have a fixed underlying type) and simply matches no case.
enum class GameState : int32_t { Waiting = 0, Starting = 1, Playing = 2, Ending = 3 };
enum class RoundState : int32_t { neutral = 0, Hunter = 1, Prop = 2 };
enum class EventCodes : uint8_t {
  NewPlayer = 0,
  UpdatePlayers = 1,
  ChangeStat = 2,
  NewMatch = 3,
  RefreshTimer = 4,
  LeavePlayer = 5,  // never sent
  UpdateMatch = 6,
  EndMatch = 7,
};

const char* ToString(GameState state);
const char* ToString(RoundState state);

// Hunter <-> Prop; anything else becomes Hunter, as the round swap does it.
inline RoundState Swapped(RoundState role) {
  return role == RoundState::Hunter ? RoundState::Prop : RoundState::Hunter;
}

struct PlayerInfo {
  ProfileData profile;
  int32_t actor = 0;
  int16_t kills = 0;
  int16_t deaths = 0;
  RoundState Team = RoundState::neutral;
  bool PlayerTeam = false;  // true = red side
  bool isAlive = true;
  int32_t PropTime = 0;  // seconds survived as a prop, over the rounds in which it was killed
  int32_t Score = 0;     // never carried by an event; 0 in every record built

  PlayerInfo() = default;
  PlayerInfo(ProfileData p, int32_t actor_, int16_t kills_, int16_t deaths_, RoundState team,
             bool playerTeam, bool alive, int32_t propTime)
      : profile(std::move(p)),
        actor(actor_),
        kills(kills_),
        deaths(deaths_),
        Team(team),
        PlayerTeam(playerTeam),
        isAlive(alive),
        PropTime(propTime) {}
};

struct RoundsWins {
  bool isRedTeam = false;
  int32_t redTeamScore = 0;
  int32_t blueTeamScore = 0;

  RoundsWins() = default;
  // The master closing a round.
  explicit RoundsWins(bool redWon) : isRedTeam(redWon) {}
  // A client receiving the round list.
  RoundsWins(bool redWon, int32_t red, int32_t blue)
      : isRedTeam(redWon), redTeamScore(red), blueTeamScore(blue) {}
};

}  // namespace common
