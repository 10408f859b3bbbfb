#pragma once
// HuntManager: the match controller of the Prop Hunt scene. Adds to NetworkManager the hiding
// phase on the clock, the Prop Hunt death bookkeeping and all-props-dead check, its leaderboard
// and the spectating of a dead prop.
#include "match/network_manager.h"

namespace match {

class HuntManager : public NetworkManager {
 public:
  engine::Ref<engine::GameObject> spectatePanel;  // first child: a text

  void Awake() override;
  void Start() override;
  void PlayerControll(bool fire, bool relaod, bool zoom, bool jump, bool health) override;
  // Sends [localActor, otherActor] to all clients; the scores are not sent in Prop Hunt.
  void ChangeStat_S(int localActor, int otherActor, int deathScore, int dumpScore) override;

  void ChangeStat_R(const room::ValueArray& data) override;
  void NewMatch_R() override;
  void ScoreCheck();
  void Leaderboard(engine::GameObject* p_lb) override;
  void SpectateOtherPlayer();
  void RefreshTimerUI() override;

 protected:
  // A prop lives once a round; a hunter has no death.
  std::string LifeFault(int32_t actor) override;
};

}  // namespace match
