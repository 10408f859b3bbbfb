#pragma once
// CaptureManager: the match controller of the Capture Area scene ("Prop Capture"). Same lobby,
// sides, role swaps, result screens, rematch and joining as Prop Hunt; what differs is scoring:
// the hunters' side earns a prop's death score for each kill, the props' side its dump score
// for each dump, the hunters' side half the death score for each out-of-zone time-out, and the
// side with more points when the clock runs out wins the round (a tie goes to blue). Rounds
// have no hiding phase, and a dead prop respawns after a countdown.
//
// Points of round k are kept in gameRound[k - 1] (the "running entry"). With no running entry
// (a round list shorter than the round number) a death still changes the records but no team
// points, and the team score display writes nothing. Before the first round (roomCurrentRound
// 0) everyone waits as a hunter, so no death counts there.
//
// Event 2 carries [dead prop, killer or -1 / -2, deathScore, dumpScore]. Element 0, the dead
// prop, is the one that must be the sender's own actor: only the prop's owner reports its
// death. The base screening drops any other with a log line, before this controller reads it.
//
// A death counts once per life. A prop respawns within a round as a new object, and its record
// stays dead until the next round, so the record cannot tell a life: the object does. The
// owner spawns each prop object before it reports that object's death, and one sender's
// messages reach every client in the order sent, so every client has seen the life a report
// ends; a report after the newest prop object of its sender has died already is dropped. The
// owner spawns its own objects at once but hears its reports a round trip later, so it pairs
// each of its own reports with the life that was newest when it sent it.
#include <deque>
#include <map>
#include <optional>

#include "match/network_manager.h"

namespace match {

class CaptureManager : public NetworkManager {
 public:
  // --- scene configuration ----------------------------------------------------------------
  engine::Ref<engine::GameObject> savePoints;  // the capture areas, shown when a round begins
  engine::Ref<engine::GameObject> teamScorePanel;
  engine::Ref<engine::Text> redTeamScore, blueTeamScore;

  void PlayerControll(bool fire, bool relaod, bool zoom, bool jump, bool health) override;
  // Sends all four values to all clients.
  void ChangeStat_S(int localActor, int otherActor, int deathScore, int dumpScore) override;
  // A countdown of `waittime` seconds on the hiding panel, then the in-round spawn.
  void RespawnPlayer(int waittime) override;

  void ChangeStat_R(const room::ValueArray& data) override;
  void RefreshMatch_R(const room::ValueArray& data);
  void UpdateMatch_R(const room::ValueArray& data) override { RefreshMatch_R(data); }
  void NewMatch_R() override;
  void UpdateTeamScore();
  void Leaderboard(engine::GameObject* p_lb) override;
  void PropSpawned(int32_t owner, int32_t viewId) override;
  void OnEvent(const room::EventData& event) override;

 protected:
  int32_t RoundLength(int32_t minutes) override;  // no hiding phase
  bool TimeUpWinner() override;                   // by the running points
  void SpawnLateJoiner() override;
  // A prop's death ends its newest prop object; a hunter has no death.
  std::string LifeFault(int32_t actor) override;

 private:
  struct Life {
    int32_t newest = 0;  // view id of the newest prop object this client has seen
    int32_t dead = 0;    // view id of the one whose death counted last
  };
  std::map<int32_t, Life> lives_;  // by actor
  std::deque<int32_t> ownReports_;      // the life each own report on its way ends
  std::optional<int32_t> reportedLife_;  // while an own report is handled: the life it ends

  // gameRound[roomCurrentRound - 1], or null when there is none.
  common::RoundsWins* RunningEntry();
  engine::Routine Respawn(int waittime);
};

}  // namespace match
