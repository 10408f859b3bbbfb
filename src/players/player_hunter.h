#pragma once
// PlayerHunter: the root component of a hunter player object (the first-person shooter
// character). The owner's copy runs the first-person kit (camera, effects, controller,
// weapons, object pool) and installs the hunters' hit routine change on its weapons; other
// copies show only the third-person body and a name tag that team mates see.
//
// Remote calls: "SyncProfile" (string, int32, int32), "SyncTeam" (bool), "ProcessPause"
// (int32), "TakeDamageFromHunter" (int32, int32; nothing sends it an integer amount).
#include <cstdint>

#include "common/records.h"
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/text.h"
#include "players/player_sync.h"

namespace players {

class PlayerNetwork;

class PlayerHunter : public engine::Component {
 public:
  // --- fields, in declaration order --------------------------------------------------------
  engine::Ref<engine::GameObject> fpsCamera;
  engine::Ref<engine::GameObject> fpsEffects;
  engine::Ref<engine::GameObject> fpsPlayer;  // its transform goes to the HUD navigation
  engine::Ref<engine::GameObject> fpsWeapons;
  engine::Ref<engine::GameObject> objectPooling;
  engine::Ref<engine::GameObject> playercharacterModel;
  engine::Ref<engine::GameObject> playercharacterModelOther;
  engine::Ref<engine::GameObject> mainCamera;
  engine::Ref<engine::GameObject> WeaponCamera;
  int32_t max_health = 100;
  int32_t current_health = 100;
  common::ProfileData playerProfile;
  bool awayTeam = false;
  engine::Ref<engine::Text> playerUsername;
  engine::Ref<engine::GameObject> hudNavigationObject;
  // The most one ray of any hunter's gun deals; a hit naming a hunter above it is refused.
  float maxHitDamage = 0;

  void HudNavigation();

  // Remote call handlers, after the checks of their calls.
  void SyncProfile(const std::string& p_username, int32_t p_level, int32_t p_xp);
  void SyncTeam(bool p_awayTeam);
  void ProcessPause(int32_t actrNo);
  void TakeDamageFromHunter(int32_t p_damage, int32_t p_actor);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnApplicationPause(bool paused) override;

 private:
  bool IsMine() const;
  void ApplyNameTag();
  engine::Ref<PlayerNetwork> network_;
  SideSync side_;
};

}  // namespace players
