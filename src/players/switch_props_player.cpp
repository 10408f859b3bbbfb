/*
 * Drives the display parts of a prop: StartGame fills the health bar and hides its panel,
 * updateHealth shows the panel for a while after a hit, and OnDisableProp switches the parts off.
 * Each frame LateUpdate turns the active ones toward the camera that LocalPlayerCamera finds.
 * Missing parts are skipped.
 */
#include "players/switch_props_player.h"

#include "match/network_manager.h"
#include "platform/engine/camera.h"
#include "platform/engine/object_helpers.h"
#include "players/player_hunter.h"
#include "players/player_prop.h"

namespace players {

namespace {

constexpr double kHealthShownSeconds = 5;

engine::GameObject* ParentObject(engine::Component* c) {
  if (!c || !c->transform().Parent()) return nullptr;
  return &c->transform().Parent()->gameObject();
}

}  // namespace

engine::GameObject* SwitchPropsPlayer::HealthPanel() const {
  return ParentObject(playerHealth.Get());
}
engine::GameObject* SwitchPropsPlayer::NameTag() const {
  return ParentObject(playerNameText.Get());
}

void SwitchPropsPlayer::StartGame() {
  engine::SetActive(emoji.Get(), false);
  if (playerHealth) {
    // Runs after the prop's creation, so in Prop Hunt this is the multiplied maximum.
    const auto* prop = gameObject().GetComponent<PlayerProp>();
    // Without a PlayerProp the slider keeps its own maximum; either way the bar starts full.
    const float max = prop ? static_cast<float>(prop->max_health) : playerHealth->maxValue;
    playerHealth->maxValue = max;
    playerHealth->SetValue(max);
  }
  engine::SetActive(HealthPanel(), false);
}

void SwitchPropsPlayer::OnDisableProp(bool active) {
  if (playerHealth) playerHealth->gameObject().SetActive(false);
  if (playerNameText) playerNameText->gameObject().SetActive(false);
  engine::SetActive(emoji.Get(), false);
  engine::SetActive(propObj.Get(), false);
  // Only the panel follows the argument; the other parts go off whatever is passed.
  engine::SetActive(HealthPanel(), active);
}

void SwitchPropsPlayer::updateHealth(int val) {
  if (playerHealth) playerHealth->SetValue(static_cast<float>(val));
  // Ends the earlier countdown: with hits at 0 s and 3 s the panel closes at 8 s; otherwise the
  // first would close it at 5 s.
  StopAllCoroutines();
  StartCoroutine(showHealth());
}

engine::Routine SwitchPropsPlayer::showHealth() {
  engine::SetActive(HealthPanel(), true);
  co_await engine::Seconds(kHealthShownSeconds);
  engine::SetActive(HealthPanel(), false);
}

void SwitchPropsPlayer::LateUpdate() {
  engine::Camera* camera = LocalPlayerCamera();
  if (!camera) return;
  const engine::Vector3 eye = camera->transform().Position();
  if (engine::GameObject* panel = HealthPanel(); panel && panel->ActiveSelf() && playerHealth)
    playerHealth->transform().LookAt(eye);
  if (engine::GameObject* tag = NameTag(); tag && tag->ActiveSelf() && playerNameText)
    playerNameText->transform().LookAt(eye);
}

engine::Camera* LocalPlayerCamera() {
  match::NetworkManager* m = match::NetworkManager::Instance();
  // An object waiting to be destroyed counts as gone, so the bars stop turning until a new local
  // player is set.
  if (!m || !m->localPlayer || m->localPlayer->PendingDestroy()) return nullptr;
  engine::GameObject& local = *m->localPlayer;
  // A prop's camera is returned even when null, without trying the hunter.
  if (const auto* prop = local.GetComponent<PlayerProp>()) return prop->camera.Get();
  if (const auto* hunter = local.GetComponent<PlayerHunter>(); hunter && hunter->mainCamera)
    return hunter->mainCamera->GetComponent<engine::Camera>();
  return nullptr;
}

}  // namespace players
