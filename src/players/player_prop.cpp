/*
 * Runs a prop player from spawn to destruction on each client. Awake registers the remote calls,
 * fills the health and splits the copies by IsMine: the local one gets input, camera and HUD, the
 * others have these switched off. Damage arrives as a remote call, passes DamageCallAllowed and
 * ends in TakeDamageFromHunter, where isDead lets the death steps run once. SideSync remembers
 * which side was announced and which one decided the name tag, and Update polls it for changes.
 * Handlers must be registered before AnnounceOwner sends, since its profile call also targets this
 * client.
 */
#include "players/player_prop.h"

#include <fmt/format.h>

#include "common/local_player.h"
#include "data/distance_draw_by_layer.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/world.h"
#include "platform/kits/character_input.h"
#include "platform/kits/character_mover.h"
#include "platform/kits/character_walker.h"
#include "platform/kits/hud_navigation_system.h"
#include "platform/kits/pain_fade.h"
#include "platform/physics/character_controller.h"
#include "platform/room/app_client.h"
#include "players/player_alert.h"
#include "players/player_destory.h"
#include "players/player_network.h"
#include "players/player_sync.h"
#include "players/switch_props_player.h"
#include "players/transform_sync.h"

namespace players {

namespace {

constexpr double kDestroyAfterDeath = 3;
constexpr float kPainFadeSeconds = 0.5f;
constexpr int kCaptureAreaRespawnWait = 5;
const engine::Vector3 kEffectRaise(0, 0.5f, 0);

template <class T>
void Enable(const engine::Ref<T>& c, bool enabled) {
  if (c) c->SetEnabled(enabled);
}

}  // namespace

bool PlayerProp::IsMine() const {
  return !network_ || network_->IsMine();
}

SwitchPropsPlayer* PlayerProp::Display() const {
  return gameObject().GetComponent<SwitchPropsPlayer>();
}

std::string PlayerProp::NameTagText() const {
  const SwitchPropsPlayer* d = Display();
  return d && d->playerNameText ? d->playerNameText->text : std::string();
}

void PlayerProp::Awake() {
  network_ = gameObject().GetComponent<PlayerNetwork>();
  engine::Ref<PlayerProp> self(this);
  if (network_) {
    RegisterSharedCalls(*network_, self);
    // The handler holds a Ref and tests it first, because a call can arrive when the prop is gone.
    // maxHitDamage is read at each call, so a value set after Awake still counts.
    network_->RegisterRpc(kTakeDamageFromHunter, [self](const room::RemoteCallInfo& call) {
      if (!self) return;
      const float* damage = FloatArg(call, 0);
      const int32_t* actor = IntArg(call, 1);
      if (!damage || !actor) return LogBadArguments(call, "float, int32");
      if (DamageCallAllowed(self->app(), call, *damage, *actor, self->network_->Owner(),
                            self->maxHitDamage))
        self->TakeDamageFromHunter(*damage, *actor);
    });
  }

  isDead = false;
  current_health = max_health;
  manager = match::NetworkManager::Instance();
  if (manager && network_) manager->PropSpawned(network_->Owner(), network_->ViewId());
  const std::string mode = manager ? manager->gameMode : std::string();

  if (IsMine()) {
    if (manager) {
      manager->PlayerControll(false, false, false, true, true);
      engine::SetActive(manager->HudPanel, true);
    }
    gameObject().SetName(gameObject().name() + "(Local)");
    Enable(mover, true);
    Enable(walkerController, true);
    Enable(inputController, true);
    engine::SetActive(cameraObj, true);
    if (engine::GameObject* hud = app().Objects().FindWithTag("HudNavigation"))
      if (auto* system = hud->GetComponent<kits::HUDNavigationSystem>()) {
        system->ChangePlayerCamera(camera.Get());
        if (mover) system->ChangePlayerController(&mover->transform());
      }
    // The owner's own tag stays hidden: "SyncTeam" goes to the other clients only, so SyncTeam
    // does not run here and TagStale stays false.
    if (SwitchPropsPlayer* d = Display())
      if (engine::GameObject* tag = d->NameTag()) tag->SetActive(false);
    if (network_) side_.AnnounceOwner(*network_);
    if (mode == kCaptureAreaMode)
      if (auto* zones = gameObject().GetComponent<PlayerDestory>()) zones->SetEnabled(true);
    RefreshHealthBar();
  } else {
    Enable(inputController, false);
    Enable(walkerController, false);
    engine::SetActive(cameraObj, false);
    Enable(mover, false);
  }

  if (mode == kPropHuntMode) {
    // Every copy multiplies for itself, so all must hold the same healthmultiplayer: 100 with 3
    // gives 300. The owner's bar, already drawn, still reads 100% correctly, as maximum and
    // current health grow together.
    max_health = current_health = current_health * healthmultiplayer;
    if (auto* alert = gameObject().GetComponent<PlayerAlert>()) alert->SetEnabled(true);
  }
}

void PlayerProp::Start() {
  if (!IsMine()) return;
  if (data::DistanceDrawByLayer* d = data::DistanceDrawByLayer::Instance())
    d->SetCamera(camera.Get());
}

void PlayerProp::Update() {
  side_.Update(network_.Get());
  // A copy whose side arrived before the local side was known (a later joiner gets the
  // buffered "SyncTeam" before its own record) decides its name tag again once it is known.
  if (!isDead && side_.TagStale()) ApplyNameTag();
}

void PlayerProp::RefreshHealthBar() {
  // Writes the field, not just the display: 100 less 1000 damage arrives as -900 and is stored as
  // 0. With 150 of 300 the fill is 0.5 and the text "50%".
  if (current_health < 0) current_health = 0;
  const float r = static_cast<float>(current_health) / static_cast<float>(max_health);
  offline::UIManager* ui = offline::UIManager::instance();
  if (!ui) return;
  if (ui->ui_healthbar) ui->ui_healthbar->fillAmount = r;
  if (ui->ui_Health) ui->ui_Health->SetText(fmt::format("{:.7g}%", r * 100.0f));
}

// Stores the profile without touching the tag; the name shows when ApplyNameTag next runs, which
// the "SyncTeam" sent after it triggers.
void PlayerProp::SyncProfile(const std::string& p_username, int32_t p_level, int32_t p_xp) {
  playerProfile = common::ProfileData{p_username, p_level, p_xp};
}

void PlayerProp::SyncTeam(bool p_awayTeam) {
  awayTeam = p_awayTeam;
  side_.Received();
  ApplyNameTag();
}

void PlayerProp::ApplyNameTag() {
  // Taken before the early return so that the side is remembered even without a tag; otherwise
  // TagStale would stay true and Update would come back here every frame.
  const bool local_side = side_.TagSide();
  SwitchPropsPlayer* d = Display();
  engine::GameObject* tag = d ? d->NameTag() : nullptr;
  if (!tag) return;
  if (awayTeam == local_side) {
    tag->SetActive(true);
    d->playerNameText->SetText(playerProfile.username);
  } else {
    tag->SetActive(false);
  }
}

void PlayerProp::TimeOut() {
  if (network_)
    network_->RPC(kTakeDamageFromHunter, room::RpcTarget::All,
                  room::ValueArray{room::Value(kZoneDamage), room::Value(kTimeOutActor)});
}

void PlayerProp::TakeDamageFromHunter(float p_damage, int32_t p_actor) {
  // Cut toward zero first, so 12.7 takes 12 and 100 becomes 88. Each copy counts alone, and agrees
  // with the others only while all apply the same calls.
  current_health = SubtractHealth(current_health, TruncateDamage(p_damage));
  if (!IsMine()) {
    // Comes before the death branch: it opens the health panel, and Die or Dump then closes it
    // through OnDisableProp.
    if (SwitchPropsPlayer* d = Display()) d->updateHealth(current_health);
    if (current_health <= 0 && !isDead) {
      isDead = true;
      GoStill();
      if (p_actor == kDumpActor)
        Dump();
      else
        Die();
    }
    return;
  }
  RefreshHealthBar();
  // A dump gives no pain flash. If it leaves health, say 200 of 300, the next test returns and
  // nothing else happens.
  if (p_actor != kDumpActor && current_health >= 1) {
    PainFlash();
    return;
  }
  // isDead stops a further hit on a dead prop from scoring, respawning or starting another
  // destroy.
  if (current_health > 0 || isDead) return;
  isDead = true;
  GoStill();
  const int32_t L = room::AppClient(app()).LocalActor();
  if (p_actor == kDumpActor) {
    if (manager) manager->ChangeStat_S(L, kDumpActor, 0, dumpScore);
    Dump();
  } else if (p_actor == kTimeOutActor) {
    // Integer division: a deathScore of 25 passes 12 here, while a hunter's kill passes the full
    // 25.
    if (manager) manager->ChangeStat_S(L, kTimeOutActor, deathScore / 2, 0);
    Die();
  } else {
    if (manager) manager->ChangeStat_S(L, p_actor, deathScore, 0);
    Die();
  }
  if (manager) engine::SetActive(manager->HudPanel, false);
  if (offline::UIManager* ui = offline::UIManager::instance())
    engine::SetActive(ui->controllerButton, false);
  if (manager && manager->gameMode == kCaptureAreaMode)
    manager->RespawnPlayer(kCaptureAreaRespawnWait);
  StartCoroutine(destroy(kDestroyAfterDeath));
}

void PlayerProp::GoStill() {
  Enable(mover, false);
  Enable(walkerController, false);
  Enable(inputController, false);
  if (auto* alert = gameObject().GetComponent<PlayerAlert>()) alert->SetEnabled(false);
  if (auto* capsule = gameObject().GetComponent<engine::CharacterController>())
    capsule->SetEnabled(false);  // leaves the physics world: shots go through the spot
  if (auto* sync = gameObject().GetComponent<TransformSync>()) sync->Freeze();
}

void PlayerProp::PainFlash() {
  painFadeColor = PainColor;
  // Adds 0 to 0.1 to the alpha, so 0.5 lands between 0.5 and 0.6.
  painFadeColor.a = PainColor.a + app().RandomFloat(0.0f, 1.0f) * 0.1f;
  if (!manager || !manager->painFadePanel) return;
  manager->painFadePanel->SetActive(true);
  if (auto* fade = manager->painFadePanel->GetComponent<kits::PainFade>())
    fade->FadeIn(painFadeColor, kPainFadeSeconds);
}

// Hides the prop's parts before the effect appears. An empty template name skips the effect but
// not the sound, and each client creates its own, as every copy calls Die or Dump itself.
void PlayerProp::Effect(const std::string& fx, bool withSound) {
  if (SwitchPropsPlayer* d = Display()) d->OnDisableProp(false);
  if (!fx.empty())
    app().Objects().Instantiate(fx, transform().Position() + kEffectRaise,
                                engine::IdentityRotation());
  if (withSound)
    if (auto* source = gameObject().GetComponent<engine::AudioSource>())
      source->PlayOneShot(deathclip);
}

void PlayerProp::Die() {
  Effect(deathFx, true);
}
void PlayerProp::Dump() {
  Effect(dumpFx, false);
}

engine::Routine PlayerProp::destroy(double seconds) {
  // Other code runs during the wait, so network_ is tested after it, not before.
  co_await engine::Seconds(seconds);
  if (network_) network_->NetworkDestroy();
}

void PlayerProp::ProcessPause(int32_t actrNo) {
  HandOverMaster(app(), actrNo);
}

void PlayerProp::OnApplicationPause(bool paused) {
  if (paused && IsMine() && network_) SendPause(*network_);
}

}  // namespace players
