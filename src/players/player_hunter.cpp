/*
 * Sets up a hunter object differently for its owner and for everyone else, then keeps its name tag
 * and health up to date. Awake finds the network component first, because IsMine() depends on it,
 * and registers the remote calls before it splits into the two setups. Later calls store the
 * profile and the side, and the tag is worked out from the stored side compared with the local
 * one. Update repeats that decision when it has gone stale and turns a visible tag towards the
 * local hunter's camera.
 */
#include "players/player_hunter.h"

#include "common/local_player.h"
#include "data/distance_draw_by_layer.h"
#include "match/network_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/world.h"
#include "platform/kits/hud_navigation_system.h"
#include "platform/kits/player_weapons.h"
#include "platform/room/app_client.h"
#include "players/hunter_shot_hits.h"
#include "players/player_network.h"
#include "players/player_sync.h"

namespace players {

namespace {

engine::Camera* CameraOf(const engine::Ref<engine::GameObject>& o) {
  return o ? o->GetComponent<engine::Camera>() : nullptr;
}

}  // namespace

bool PlayerHunter::IsMine() const {
  return !network_ || network_->IsMine();
}

void PlayerHunter::Awake() {
  network_ = gameObject().GetComponent<PlayerNetwork>();
  engine::Ref<PlayerHunter> self(this);
  if (network_) {
    RegisterSharedCalls(*network_, self);
    network_->RegisterRpc(kTakeDamageFromHunter, [self](const room::RemoteCallInfo& call) {
      if (!self) return;
      // Both arguments must be int32. The float amount HunterShotHit sends reads as null here, so
      // such a call is logged and dropped.
      const int32_t* damage = IntArg(call, 0);
      const int32_t* actor = IntArg(call, 1);
      if (!damage || !actor) return LogBadArguments(call, "int32, int32");
      // The amount, the named actor and this object's owner are checked together against
      // maxHitDamage before any health changes.
      if (DamageCallAllowed(self->app(), call, static_cast<float>(*damage), *actor,
                            self->network_->Owner(), self->maxHitDamage))
        self->TakeDamageFromHunter(*damage, *actor);
    });
  }

  current_health = max_health;
  if (IsMine()) {
    if (match::NetworkManager* m = match::NetworkManager::Instance()) {
      m->PlayerControll(true, true, true, m->gameMode != kCaptureAreaMode, false);
      engine::SetActive(m->HudPanel, true);
      engine::SetActive(m->stayTimeObj, false);
    }
    gameObject().SetName(gameObject().name() + "(Local)");
    // The list holds pointers to the Ref members, so nothing is copied; the copies of other
    // players switch most of the same objects off below.
    for (const auto* o : {&fpsCamera, &fpsEffects, &fpsPlayer, &fpsWeapons, &objectPooling,
                          &playercharacterModel, &playercharacterModelOther})
      engine::SetActive(*o, true);
    // The weapons are looked for below fpsWeapons, and without them no hit handler is installed.
    if (auto* weapons =
            fpsWeapons ? fpsWeapons->GetComponentInChildren<kits::PlayerWeapons>(true) : nullptr) {
      engine::App* app_ptr = &app();
      weapons->hitHandler = [app_ptr](const kits::ShotHit& shot) {
        // The actor number is asked for at each shot rather than stored in Awake, so a shot names
        // the actor this client has at that moment.
        return HunterShotHit(*app_ptr, shot, room::AppClient(*app_ptr).LocalActor());
      };
    }
    if (network_) side_.AnnounceOwner(*network_);
    HudNavigation();
  } else {
    for (const auto* o : {&fpsCamera, &fpsEffects, &fpsPlayer, &fpsWeapons, &objectPooling})
      engine::SetActive(*o, false);
    engine::SetActive(playercharacterModel, true);
    engine::SetActive(playercharacterModelOther, false);
    // The tag starts hidden, since the side is not known yet; ApplyNameTag shows it once the sides
    // are found to match.
    if (playerUsername) playerUsername->gameObject().SetActive(false);
  }
  if (offline::UIManager* ui = offline::UIManager::instance(); ui && ui->ui_username)
    ui->ui_username->SetText(common::myProfile().username);
}

void PlayerHunter::Start() {
  if (!IsMine()) return;
  // Done in Start rather than Awake, and only by the owner, so the copies of other players never
  // hand over their cameras.
  if (data::DistanceDrawByLayer* d = data::DistanceDrawByLayer::Instance())
    d->SetCamera(CameraOf(mainCamera));
}

void PlayerHunter::HudNavigation() {
  hudNavigationObject = app().Objects().FindWithTag("HudNavigation");
  if (!hudNavigationObject) return;
  auto* system = hudNavigationObject->GetComponent<kits::HUDNavigationSystem>();
  if (!system) return;
  system->ChangePlayerCamera(CameraOf(mainCamera));
  if (fpsPlayer) system->ChangePlayerController(&fpsPlayer->transform());
}

void PlayerHunter::Update() {
  side_.Update(network_.Get());
  // A copy whose side arrived before the local side was known decides its tag again.
  if (side_.TagStale()) ApplyNameTag();
  match::NetworkManager* m = match::NetworkManager::Instance();
  // A local player waiting to be destroyed is skipped, as its camera is about to go.
  if (!m || !m->localPlayer || m->localPlayer->PendingDestroy() || !playerUsername) return;
  const auto* local = m->localPlayer->GetComponent<PlayerHunter>();
  // Tags turn only when the local player is a hunter too; a local player object without this
  // component leaves their rotation alone.
  if (!local || !playerUsername->gameObject().ActiveSelf()) return;
  if (engine::Camera* camera = CameraOf(local->mainCamera))
    playerUsername->transform().LookAt(camera->transform().Position());
}

void PlayerHunter::SyncProfile(const std::string& p_username, int32_t p_level, int32_t p_xp) {
  playerProfile = common::ProfileData{p_username, p_level, p_xp};
}

void PlayerHunter::SyncTeam(bool p_awayTeam) {
  awayTeam = p_awayTeam;
  // awayTeam is stored and the arrival noted before the tag is decided, because ApplyNameTag reads
  // both the stored side and side_.
  side_.Received();
  ApplyNameTag();
}

void PlayerHunter::ApplyNameTag() {
  const bool local_side = side_.TagSide();
  if (!playerUsername) return;
  // Equal values mean the same team, whichever it is: true with true shows the tag, true with
  // false hides it.
  const bool mate = awayTeam == local_side;
  playerUsername->gameObject().SetActive(mate);
  if (mate) playerUsername->SetText(playerProfile.username);
}

void PlayerHunter::TakeDamageFromHunter(int32_t p_damage, int32_t) {
  // Only the owner's copy counts health, so current_health on other copies stays at the max_health
  // set in Awake.
  if (IsMine()) current_health = SubtractHealth(current_health, p_damage);
}

void PlayerHunter::ProcessPause(int32_t actrNo) {
  HandOverMaster(app(), actrNo);
}

void PlayerHunter::OnApplicationPause(bool paused) {
  if (paused && IsMine() && network_) SendPause(*network_);
}

}  // namespace players
