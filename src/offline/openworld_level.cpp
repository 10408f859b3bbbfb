/*
 * Turns damage into earned guns and lets the player step through those already earned. GunChange,
 * reached through the receiver that Awake provides, works off one entry of gungame at a time.
 * gunlevel is the entry being earned, so gunlevel - 1 is the highest gun earned, while NextGun and
 * PreviousGun move only currentGun. Weapon changes go through SwitchWeapon to the local player's
 * weapons.
 */
#include "offline/openworld_level.h"

#include <string>

#include "data/prefs_manager.h"
#include "offline/game_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/ui/text.h"
#include "platform/kits/player_weapons.h"

namespace offline {

namespace {
struct OpenworldLevelStatics {
  engine::Ref<OpenworldLevel> instance;
};
}  // namespace

OpenworldLevel* OpenworldLevel::Instance() {
  return engine::App::Current().State<OpenworldLevelStatics>().instance.Get();
}

void OpenworldLevel::Awake() {
  app().State<OpenworldLevelStatics>().instance = this;
  common::Provide<common::GunChangeReceiver>(*this);
  gunlevel = 1;
  currentGun = 0;
  audioSource = gameObject().GetComponent<engine::AudioSource>();
  if (gungame.size() < 2) {
    // With fewer than two steps there is nothing to earn; the run plays on with its gun.
    engine::LogError("OpenworldLevel: {} gun step(s), at least 2 needed; no guns to earn",
                     gungame.size());
    // One step gives 1 and none gives 0, so GunChange returns at once and ChangeGun's range check
    // skips an empty list.
    gunlevel = static_cast<int32_t>(gungame.size());
    return;
  }
  if (gunslider) {
    // Entry 0 is the starting gun, so the first need to fill is that of entry 1.
    gunslider->maxValue = gungame[1].gunsPoint;
    gunslider->SetValue(0);
  }
}

void OpenworldLevel::OnDestroy() {
  // Another receiver may have been provided since; only this level's own registration is
  // withdrawn.
  if (common::Provided<common::GunChangeReceiver>(app()) == this)
    common::Withdraw<common::GunChangeReceiver>(app());
}

// Works the step's gunsPoint down to zero or below while the slider climbs. With a need of 100,
// two hits of 60 leave 40 and then -20: the gun is earned, and the extra 20 is not carried into
// the next step.
void OpenworldLevel::GunChange(float damagepoint) {
  const int32_t g = gunlevel;
  const int32_t steps = static_cast<int32_t>(gungame.size());
  if (g >= steps) return;
  GunsGame& step = gungame[g];
  step.gunsPoint -= damagepoint;
  if (gunslider) gunslider->SetValue(gunslider->value() + damagepoint);
  if (step.gunsPoint > 0) return;

  SwitchWeapon(step.gunindex);
  data::PrefsManager::setTotalCash(step.gunSwitchCash);
  if (weaponSwitchText)
    if (auto* text = weaponSwitchText->GetComponentInChildren<engine::Text>(true))
      text->SetText("weapon switched $" + std::to_string(step.gunSwitchCash) + "  rewarded");
  step.isLocked = false;
  currentGun = g;
  gunlevel = g + 1;
  if (g + 1 == steps) {
    engine::SetActive(watchAdBtn, false);
    return;
  }
  if (gunslider) {
    gunslider->maxValue = gungame[g + 1].gunsPoint;
    gunslider->SetValue(0);
  }
  if (audioSource) audioSource->PlayOneShot(audioClip);
  engine::SetActive(weaponSwitchText, true);
  engine::SetActive(previousBtn, true);
  engine::SetActive(watchAdBtn, true);
  engine::SetActive(nextBtn, false);
}

void OpenworldLevel::NextGun() {
  // An empty list gives -1, so the check below returns before anything is indexed.
  const int32_t last = static_cast<int32_t>(gungame.size()) - 1;
  // The buttons keep this in range; a stray press past an unearned gun is dropped.
  if (currentGun + 1 > last || gungame[currentGun + 1].isLocked) {
    engine::LogWarning("OpenworldLevel.NextGun: no earned gun after {}; press skipped",
                       currentGun);
    return;
  }
  ++currentGun;
  SwitchWeapon(gungame[currentGun].gunindex);
  if (currentGun == last) {
    engine::SetActive(nextBtn, false);
    engine::SetActive(watchAdBtn, false);
    return;
  }
  ShowStepButtons();
  engine::SetActive(previousBtn, true);
}

void OpenworldLevel::PreviousGun() {
  engine::LogInfo("Previos Gun");
  if (currentGun <= 0) {
    engine::LogWarning("OpenworldLevel.PreviousGun: already at the first gun; press skipped");
    return;
  }
  --currentGun;
  if (currentGun == 0) engine::SetActive(previousBtn, false);
  SwitchWeapon(gungame[currentGun].gunindex);
  ShowStepButtons();
}

// Offers either the next gun or the video. Both callers leave a gun after currentGun; NextGun
// handles the last gun itself, because here it would show the next button.
void OpenworldLevel::ShowStepButtons() {
  const bool following_locked =
      currentGun + 1 < static_cast<int32_t>(gungame.size()) && gungame[currentGun + 1].isLocked;
  engine::SetActive(nextBtn, !following_locked);
  engine::SetActive(watchAdBtn, following_locked);
}

void OpenworldLevel::SetGun() {
  StartCoroutine(ChangeGun());
}

engine::Routine OpenworldLevel::ChangeGun() {
  co_await engine::Seconds(0.3f);
  if (gunlevel >= 1 && gunlevel - 1 < static_cast<int32_t>(gungame.size()))
    SwitchWeapon(gungame[gunlevel - 1].gunindex);
}

void OpenworldLevel::ShowRewaredAd(const std::string& type) {
  auto* adverts = common::Provided<common::Adverts>(app());
  if (adverts && adverts->IsRewardedAd()) {
    adverts->ShowRewardedAd(type, kRewardedDamage);
    return;
  }
  engine::SetActive(AdsErrorPanel, true);
}

void OpenworldLevel::SwitchWeapon(int32_t slot) {
  // Without a local player the switch is dropped, but the caller still updates its progress and
  // buttons.
  engine::Component* player = GameManager::myNetworkPlayer().Get();
  if (!player) return;
  if (auto* weapons = player->gameObject().GetComponentInChildren<kits::PlayerWeapons>(true))
    weapons->SelectWeapon(slot);
}

}  // namespace offline
