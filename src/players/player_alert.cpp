/*
 * Measures on the owner's copy how long a prop has been still and tells all copies whether to show
 * its emote. Update turns movement into a fill level and the isAlert flag, and the coroutine
 * started by OnEnable reads both at its own slower pace and sends the matching remote call. The
 * handlers registered in Awake then change the emote and play the sound on each copy that accepts
 * the call, the owner's included, so the sender shows nothing directly.
 */
#include "players/player_alert.h"

#include <algorithm>

#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/kits/character_input.h"
#include "players/particle_renderer.h"
#include "players/player_network.h"
#include "players/player_sync.h"
#include "players/switch_props_player.h"

namespace players {

namespace {
constexpr float kMovingSpeed = 0.1f;  // m/s
}  // namespace

bool PlayerAlert::IsMine() const {
  // A prop without a network component counts as this client's own, so the meter also works there.
  return !network_ || network_->IsMine();
}

void PlayerAlert::Awake() {
  network_ = gameObject().GetComponent<PlayerNetwork>();
  if (match::NetworkManager* m = match::NetworkManager::Instance()) {
    _stayUI = m->stayTimeSlider;
    emojiSprite = m->emojiSprite;
  }
  if (!network_) return;
  // The handlers capture a Ref and test it first, so a call arriving after this component is gone
  // does nothing.
  engine::Ref<PlayerAlert> self(this);
  // Only the owner gives its prop away; a copy whose alert is off (a dead prop) stays silent
  // even for a broadcast that was on its way when it died.
  network_->RegisterRpc(kRpcAlertPlayer, [self](const room::RemoteCallInfo& call) {
    if (!self || !FromOwner(call, self->network_->Owner()) || !self->Enabled()) return;
    const int32_t* index = IntArg(call, 0);
    const float* multyplier = FloatArg(call, 1);
    if (!index || !multyplier) return LogBadArguments(call, "int32, float");
    self->RPC_AlertPlayer(*index, *multyplier);
  });
  network_->RegisterRpc(kRpcDisableEmoji, [self](const room::RemoteCallInfo& call) {
    if (self && FromOwner(call, self->network_->Owner())) self->RPC_DisableEmoji();
  });
}

void PlayerAlert::OnEnable() {
  fill_ = 0;
  isAlert = false;
  if (const auto* display = gameObject().GetComponent<SwitchPropsPlayer>()) _emoji = display->emoji;
  rig = gameObject().GetComponent<engine::CharacterController>();
  CKI = gameObject().GetComponent<kits::CharacterInput>();
  audio = gameObject().GetComponent<engine::AudioSource>();
  pr = _emoji ? _emoji->GetComponentInChildren<ParticleRenderer>(true) : nullptr;
  // Remembered so that the routine can tell when its round is over. Enabled in round 2, it ends
  // once RoundNow() gives 3 or nothing; enabled outside a round, the value is empty and the
  // routine runs until the component is disabled.
  roundOfEnable_ = RoundNow();
  if (!IsMine()) return;
  if (_stayUI) _stayUI->fillAmount = 0.0f;
  if (match::NetworkManager* m = match::NetworkManager::Instance(); m && m->stayTimeObj)
    m->stayTimeObj->SetActive(true);
  StartCoroutine(AlertRoutine());
}

void PlayerAlert::OnDisable() {
  StopAllCoroutines();  // the routine repeats only while the component is enabled
  if (!IsMine()) return;
  if (match::NetworkManager* m = match::NetworkManager::Instance(); m && m->stayTimeObj)
    m->stayTimeObj->SetActive(false);
}

void PlayerAlert::Update() {
  if (!IsMine()) return;
  const float speed = rig ? glm::length(rig->velocity()) : 0.0f;
  const bool input = CKI && glm::length(CKI->MoveDirection()) > 0.0f;
  const float dt = app().DeltaTime();
  // Both signs of movement are needed. Being pushed without input, or holding a direction against
  // a wall at no speed, still counts as standing still. With regainMult at 0.05 a frame of 0.01 s
  // adds 0.2, so an empty meter passes the 0.7 threshold on the fourth frame.
  if (speed > kMovingSpeed && input)
    fill_ -= dt / fallMult;
  else
    fill_ += dt / regainMult;
  fill_ = std::clamp(fill_, 0.0f, 1.0f);
  if (_stayUI) _stayUI->fillAmount = fill_;
  isAlert = fill_ > kAlertThreshold;
}

std::optional<int32_t> PlayerAlert::RoundNow() const {
  const match::NetworkManager* m = match::NetworkManager::Instance();
  if (!m || m->state != common::GameState::Playing) return std::nullopt;
  return m->roomCurrentRound;
}

engine::Routine PlayerAlert::AlertRoutine() {
  for (;;) {
    // A prop of a round is destroyed by the master when the round closes; calls sent after
    // this client heard of it would reach the room after the object is gone.
    if (roundOfEnable_ && RoundNow() != roundOfEnable_) co_return;
    if (network_) {
      if (isAlert) {
        const int index = app().RandomInt(0, static_cast<int>(emojiSprite.size()));
        network_->RPC(kRpcAlertPlayer, room::RpcTarget::All,
                      room::ValueArray{room::Value(int32_t{index}), room::Value(fill_)});
      } else {
        network_->RPC(kRpcDisableEmoji, room::RpcTarget::All);
      }
    }
    co_await engine::Seconds(loopAlertWait);
  }
}

void PlayerAlert::RPC_AlertPlayer(int index, float multyplier) {
  engine::SetActive(_emoji, true);
  // The index was drawn from the sender's emote list, so it is checked against this copy's list; a
  // bad one is logged and the emote keeps its previous texture.
  if (index >= 0 && index < static_cast<int>(emojiSprite.size())) {
    if (pr) pr->texture = emojiSprite[index];
  } else {
    engine::LogWarning("RPC_AlertPlayer: emote {} of {} does not exist", index, emojiSprite.size());
  }
  match::NetworkManager* m = match::NetworkManager::Instance();
  if (!m || !audio) return;
  // The range is set before the sound starts: an audioRange of 20 with a fill of 0.8 carries 16.
  // The clip is drawn separately on each client, so clients may play different ones for the same
  // call.
  audio->maxDistance = m->audioRange * multyplier;
  if (!m->audioClip.empty())
    audio->PlayOneShot(m->audioClip[app().RandomInt(0, static_cast<int>(m->audioClip.size()))]);
}

void PlayerAlert::RPC_DisableEmoji() {
  engine::SetActive(_emoji, false);
}

}  // namespace players
