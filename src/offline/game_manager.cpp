/*
 * Keeps the current scene manager and a few shared flags in per-App state, and gives scene
 * managers their common flow. Register makes a manager the instance, offers it as respawn receiver
 * and installs the kit's report receiver; other code then reaches it through instance(). LeaveBy
 * is the shared way out and ends in the LoadScene coroutine.
 */
#include "offline/game_manager.h"

#include "offline/kit_flow_receiver.h"
#include "offline/room_session.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"

namespace offline {

namespace {
struct GameManagerStatics {
  engine::Ref<GameManager> instance;
  bool isShowIndicator = false;
  engine::Ref<engine::Component> myNetworkPlayer;
  bool FriendlyFire = false;
};
GameManagerStatics& Statics() {
  return engine::App::Current().State<GameManagerStatics>();
}
}  // namespace

GameManager* GameManager::instance() {
  return Statics().instance.Get();
}
void GameManager::SetInstance(GameManager* manager) {
  Statics().instance = manager;
  // The respawn receiver follows the instance: a null manager clears both, so no respawn request
  // is routed to a manager that was withdrawn.
  if (manager)
    common::Provide<common::RespawnReceiver>(*manager);
  else
    common::Withdraw<common::RespawnReceiver>(engine::App::Current());
}
bool& GameManager::isShowIndicator() {
  return Statics().isShowIndicator;
}
engine::Ref<engine::Component>& GameManager::myNetworkPlayer() {
  return Statics().myNetworkPlayer;
}
bool& GameManager::FriendlyFire() {
  return Statics().FriendlyFire;
}

void GameManager::Awake() {
  Register();
}

void GameManager::Register() {
  SetInstance(this);
  InstallKitFlowReceiver(app());
}

void GameManager::GameHome() {
  LeaveRoom(app(), /*becomeInactive=*/true);
}

void GameManager::GameNextLevel() {
  LeaveRoom(app(), /*becomeInactive=*/true);
}

void GameManager::GameSettings(bool isActive) {
  UIManager* ui = UIManager::instance();
  if (!ui) return;
  engine::SetActive(ui->controllerButton, !isActive);
  engine::SetActive(ui->SettingPanel, isActive);
}

engine::Routine GameManager::LoadScene(std::string scene) {
  co_await engine::Seconds(3);
  auto op = app().Scenes().LoadSceneAsync(scene);
  if (!op) co_return;
  // Activation is held back so that the new scene cannot take over while it is still loading; the
  // loop below releases it, checking once a frame.
  op->allowSceneActivation = false;
  while (!op->IsDone()) {
    if (op->Progress() >= 0.9f) op->allowSceneActivation = true;
    co_await engine::NextFrame();
  }
}

void GameManager::LeaveBy(std::string scene) {
  if (UIManager* ui = UIManager::instance()) engine::SetActive(ui->loadingPanel, true);
  // Must come before LoadScene, whose 3 s run in game time: at time scale 0, as after a pause,
  // that wait would not end.
  ResumeTimeAndAudio();
  PlayButtonSound();
  StartCoroutine(LoadScene(std::move(scene)));
}

void GameManager::TogglePanelForAWhile(engine::GameObject* panel) {
  if (!panel) return;
  panel->SetActive(!panel->ActiveSelf());
  // One timer runs at a time. A second toggle within the 6 s flips the panel but starts no new
  // timer, and HidePanelLater clears the flag for the next run.
  if (!panelHideRunning_) {
    panelHideRunning_ = true;
    StartCoroutine(HidePanelLater(engine::Ref<engine::GameObject>(panel)));
  }
}

engine::Routine GameManager::HidePanelLater(engine::Ref<engine::GameObject> panel) {
  co_await engine::Seconds(6);
  engine::SetActive(panel, false);
  panelHideRunning_ = false;
}

void GameManager::ResumeTimeAndAudio() {
  app().SetTimeScale(1);
  app().Audio().paused = false;
}

void GameManager::PlayButtonSound() {
  PlayClip(audioObj, buttonSFX);
}

void PlayClip(const engine::Ref<engine::GameObject>& holder, const engine::AudioClip& clip) {
  if (!holder) return;
  if (auto* source = holder->GetComponent<engine::AudioSource>()) source->PlayOneShot(clip);
}

}  // namespace offline
