/*
 * Handles pause, resume and return to the menu for the small match scenes. Both pausing managers
 * swap the controls for the pause panel through one helper; one then mutes sound, while the other
 * also sets the time scale to 0. Going home runs the base step, shows the loading panel and lifts
 * the pause before the menu load starts.
 */
#include "offline/match_scene_managers.h"

#include "data/constants.h"
#include "offline/room_session.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"

namespace offline {

namespace {
constexpr const char* kMenuScene = "MultiplayerMenu";

void ShowPausePanel(bool paused) {
  UIManager* ui = UIManager::instance();
  if (!ui) return;
  engine::SetActive(ui->controllerButton, !paused);
  engine::SetActive(ui->gamePaused, paused);
}

void ShowLoadingPanel() {
  UIManager* ui = UIManager::instance();
  if (ui && ui->loadingPanel) ui->loadingPanel->SetActive(true);
}
}  // namespace

void PropHuntManager::GamePaused() {
  ShowPausePanel(true);
  app().Audio().paused = true;
}

void PropHuntManager::GameResume() {
  ShowPausePanel(false);
  ResumeTimeAndAudio();
  PlayButtonSound();
}

void PropHuntManager::GameHome() {
  GameManager::GameHome();
  ShowLoadingPanel();
  ResumeTimeAndAudio();
  PlayButtonSound();
  StartCoroutine(LoadScene(kMenuScene));
}

void PropSettings::GamePaused() {
  ShowPausePanel(true);
  app().SetTimeScale(0);
  app().Audio().paused = true;
}

void PropSettings::GameResume() {
  ShowPausePanel(false);
  ResumeTimeAndAudio();
}

void PropSettings::GameHome() {
  GameManager::GameHome();
  ShowLoadingPanel();
  ResumeTimeAndAudio();
  StartCoroutine(LoadScene(kMenuScene));
}

// An offline game skips the connection test and registers at once. An online one without a
// connection returns before Register, so this manager is not registered here while the menu loads.
void CaptureAreaManager::Awake() {
  if (data::Constants::IsOnlineGame() && !IsConnected(app())) {
    engine::LogError("Player was not connected goin menu");
    app().Scenes().LoadScene(kMenuScene);
    return;
  }
  Register();
}

void closedemo::CloseDemo() {
  app().GetApplication().Quit();
}

}  // namespace offline
