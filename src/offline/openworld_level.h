#pragma once
// The open world's gun progression and run settings: damage dealt to destructible items earns
// the next gun at its step's damage need, pays its cash and switches the player's weapon.
#include <cstdint>
#include <string>
#include <vector>

#include "common/seams.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/slider.h"

namespace offline {

// One gun step.
struct GunsGame {
  int32_t gunindex = 0;     // the weapon slot of the kit's weapon manager
  float gunsPoint = 0;      // damage still needed to earn this gun
  int32_t gunSwitchCash = 0;
  bool isLocked = true;
};

class OpenworldLevel : public engine::Component, public common::GunChangeReceiver {
 public:
  // What a watched "NextWeapon" video is worth.
  static constexpr int kRewardedDamage = 20000;

  static OpenworldLevel* Instance();

  std::vector<GunsGame> gungame;  // entry 0 is the starting gun
  std::vector<engine::Ref<engine::GameObject>> objectToDisable;
  engine::Ref<engine::Slider> gunslider;
  std::string StartObjective;
  int32_t totalProps = 0;
  int32_t cashForStar = 0;
  int32_t cashForProps = 0;
  int32_t timeFor3Start = 0;
  int32_t timeFor2Star = 0;
  engine::AudioClip audioClip;
  engine::Ref<engine::GameObject> weaponSwitchText;  // carries a Text
  engine::Ref<engine::GameObject> nextBtn;
  engine::Ref<engine::GameObject> previousBtn;
  engine::Ref<engine::GameObject> watchAdBtn;
  engine::Ref<engine::GameObject> AdsErrorPanel;

  void Awake() override;
  void OnDestroy() override;

  void GunChange(float damagepoint) override;
  void NextGun();
  void PreviousGun();
  void SetGun();
  void ShowRewaredAd(const std::string& type);

  // For the HUD and the bots' story.
  int32_t gunLevel() const { return gunlevel; }
  int32_t CurrentGun() const { return currentGun; }

 private:
  engine::Routine ChangeGun();

  // The weapon switch on the local player's weapon manager.
  void SwitchWeapon(int32_t slot);
  // Next/previous buttons for the gun after `currentGun`.
  void ShowStepButtons();

  engine::Ref<engine::AudioSource> audioSource;
  int32_t gunlevel = 1;
  int32_t currentGun = 0;
};

}  // namespace offline
