#pragma once
// PlayerProp: the root component of a prop player object. Every client holds a copy; each copy
// tracks health on its own and applies every damage call it receives, only the owner's copy
// reports the death to the match controller, every copy plays the death or dump effect, and
// the owner destroys the object 3 s after the death. It announces the owner's profile and side
// through buffered calls and hands the master role on when the owner's application pauses.
//
// Remote calls: "SyncProfile" (string, int32, int32), "SyncTeam" (bool),
// "TakeDamageFromHunter" (float, int32), "ProcessPause" (int32).
#include <cstdint>
#include <string>

#include "common/records.h"
#include "match/network_manager.h"
#include "match/ui_parts.h"
#include "platform/engine/audio.h"
#include "platform/engine/camera.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/graphic.h"
#include "platform/room/client.h"
#include "players/player_sync.h"

namespace kits {
class CharacterInput;
class CharacterMover;
class CharacterWalker;
}  // namespace kits

namespace players {

class PlayerNetwork;
class SwitchPropsPlayer;

class PlayerProp : public match::PropView {
 public:
  // --- fields, in declaration order --------------------------------------------------------
  engine::Ref<kits::CharacterMover> mover;
  engine::Ref<kits::CharacterInput> inputController;
  engine::Ref<kits::CharacterWalker> walkerController;
  engine::Ref<SwitchPropsPlayer> propsPlayer;  // looked up on the object when used
  engine::Ref<engine::GameObject> cameraObj;
  engine::Ref<engine::Camera> camera;
  engine::AudioClip deathclip;
  std::string dumpFx;   // effect template
  std::string deathFx;  // effect template
  int32_t max_health = 100;
  int32_t current_health = 100;
  int32_t healthmultiplayer = 1;
  int32_t deathScore = 0;
  int32_t dumpScore = 0;
  engine::Ref<match::NetworkManager> manager;
  engine::Color PainColor = engine::Color(1, 1, 1, 1);
  engine::Color painFadeColor = engine::Color(1, 1, 1, 1);
  common::ProfileData playerProfile;
  bool awayTeam = false;
  bool isDead = false;
  // The most one ray of any hunter's gun deals; a hit naming a hunter above it is refused.
  float maxHitDamage = 0;

  // Sends the out-of-zone time-out (1000, -2) to all clients.
  void TimeOut();
  // The owner's HUD: clamps health at 0, fills the bar and writes the percentage.
  void RefreshHealthBar();
  void Die();
  void Dump();

  // Remote call handlers, after the checks of their calls.
  void SyncProfile(const std::string& p_username, int32_t p_level, int32_t p_xp);
  void SyncTeam(bool p_awayTeam);
  void TakeDamageFromHunter(float p_damage, int32_t p_actor);
  void ProcessPause(int32_t actrNo);

  // match::PropView
  engine::GameObject* CameraObject() const override { return cameraObj.Get(); }
  std::string NameTagText() const override;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;

 private:
  bool IsMine() const;
  SwitchPropsPlayer* Display() const;
  // Shows the name tag to team mates only, against the local side flag as it is now.
  void ApplyNameTag();
  // A dead prop stops: no more movement, place updates, alerts or shots taken on its capsule.
  void GoStill();
  void PainFlash();
  void Effect(const std::string& fx, bool withSound);
  engine::Routine destroy(double seconds);

  engine::Ref<PlayerNetwork> network_;
  SideSync side_;
};

}  // namespace players
