/*
 * Runs one level from its start screen to completion, failure or leaving. Awake chooses the level,
 * spawns the player and a hidden neighbour, and holds the clock until StartGame; Update then
 * counts `totalTime` down. checkIsLevelComplete hands a finished level to the LevelComplete
 * coroutine, while time below zero leads to GameFailed, from which Respawn can continue the same
 * level. `isGamePaused` and `isGameComplete` stop the clock, and `levelIndex_`, set in Awake,
 * names the level wherever progress is stored.
 */
#include "offline/level/level_manager.h"

#include <cmath>

#include <fmt/format.h>

#include "common/seams.h"
#include "data/constants.h"
#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "offline/level/level_data.h"
#include "offline/objective_list.h"
#include "offline/run_panels.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"
#include "platform/engine/settings/settings_store.h"
#include "platform/engine/ui/animator.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"
#include "platform/room/network_view.h"
#include "players/player_hunter.h"

namespace offline {

namespace {

using engine::GameObject;
using engine::Ref;
using data::PrefsManager;

constexpr int kRewardedAmount = 500;
constexpr float kReviveFloorSeconds = 59;

void SetText(const Ref<engine::Text>& text, std::string value) {
  if (text) text->text = std::move(value);
}

}  // namespace

std::string LevelTimerText(float t) {
  int minutes = static_cast<int>(std::floor(t / 60.0f));
  int seconds = static_cast<int>(std::nearbyint(std::fmod(t, 60.0f)));
  // Rounding the seconds can reach 60: 119.6 splits into 1 minute and 59.6 s, which rounds to 60,
  // and the carry makes it 02:00 instead of 01:60.
  if (seconds == 60) {
    seconds = 0;
    minutes += 1;
  }
  return fmt::format("{:02}:{:02}", minutes, seconds);
}

// --- scene start -----------------------------------------------------------------------------

void LevelManager::Awake() {
  isPlayerRevive = 0;
  isObjectiveShow = false;
  // Holds the clock while the start screen is up; StartGame releases it.
  isGamePaused = true;
  Register();

  // A stored level beyond the list (the next-level button after the last one) plays the last.
  levelIndex_ = ClampLevelIndex(PrefsManager::getCurrentLevel(), static_cast<int>(levels.size()));
  if (levelIndex_ < 0) return;
  currentLevel = levels[static_cast<size_t>(levelIndex_)];
  engine::SetActive(enviroment, true);

  UIManager* ui = UIManager::instance();
  if (ui) {
    engine::SetActive(ui->controllerButton, false);
    engine::SetActive(ui->objectiveLevel, true);
  }
  if (!currentLevel) return;
  if (ui) SetText(ui->objectiveText, currentLevel->ItemsList);
  currentLevel->gameObject().SetActive(true);

  SpawnPlayer();
  // Created hidden even in levels before the third, where StartGame leaves it hidden.
  if (currentLevel->neighbourPosition)
    SpawnNeighbour(currentLevel->neighbourPosition->transform().Position(), /*hidden=*/true);

  totalTime = static_cast<float>(currentLevel->levelTime());
  totalProps = currentLevel->levelsProp;
  if (ui) SetText(ui->totalItem, std::to_string(totalProps));
}

// Used by both Awake and Respawn, so a revived player also begins at the level's start position.
// The last template in the list is the one spawned.
void LevelManager::SpawnPlayer() {
  if (playersPrefab.empty()) {
    engine::LogError("LevelManager: no player template");
    return;
  }
  Ref<GameObject> player = room::NetworkInstantiate(app(), playersPrefab.back(), engine::Vector3(0),
                                                    engine::IdentityRotation());
  auto* hunter = player ? player->GetComponent<players::PlayerHunter>() : nullptr;
  // Stored before the checks below, so a failed spawn clears the reference instead of leaving the
  // previous player in it.
  myNetworkPlayer() = hunter;
  if (!hunter || !currentLevel || !currentLevel->playerStartPosition) return;
  // The root is spawned at the origin; it is `fpsPlayer` inside it that is moved to the start.
  if (hunter->fpsPlayer) {
    const engine::Transform& start = currentLevel->playerStartPosition->transform();
    hunter->fpsPlayer->transform().SetPosition(start.Position());
    hunter->fpsPlayer->transform().SetRotation(start.Rotation());
  }
}

// `makeNeighbour`, when set, builds the neighbour in place of the template, though an empty
// template name still means no neighbour. `giveNeighbourRoute` receives the level's waypoints,
// which may be an empty list.
void LevelManager::SpawnNeighbour(const engine::Vector3& at, bool hidden) {
  if (neighbourPrefebs.empty() || !currentLevel) return;
  neighbour = makeNeighbour
                  ? makeNeighbour(at)
                  : app().Objects().Instantiate(neighbourPrefebs, at, engine::IdentityRotation());
  if (!neighbour) return;
  if (giveNeighbourRoute) giveNeighbourRoute(*neighbour, PatrolRoute(*currentLevel));
  if (hidden) neighbour->SetActive(false);
}

// --- objective list --------------------------------------------------------------------------

void LevelManager::InitialiseItem(data::ItemId itemId) {
  AddObjectiveItem(app(), itemList, itemId);
}

void LevelManager::ItemDestroyed(data::ItemId itemId) {
  RemoveObjectiveItem(itemList, itemId);
}

void LevelManager::ObjectiveShow() {
  ToggleObjectiveList(isObjectiveShow, objectiveBtn);
}

// --- play --------------------------------------------------------------------------------------

void LevelManager::StartGame() {
  isGamePaused = false;
  // The level played, which is the stored one unless that named no level.
  const int stored = levelIndex_;
  // Index 2 is the third level: the neighbour appears from there on, and the notice is raised in
  // that level alone.
  if (stored >= 2) engine::SetActive(neighbour, true);
  if (stored == 2) {
    app().Settings().SetInt(data::keys::isLevelNotify, 1);
    engine::SetActive(levelNotyFi, true);
  }
  if (UIManager* ui = UIManager::instance()) {
    engine::SetActive(ui->objectiveLevel, false);
    engine::SetActive(ui->controllerButton, true);
  }
  PlayButtonSound();
}

void LevelManager::Update() {
  if (!isGameComplete && !isGamePaused) totalTime -= app().DeltaTime();
  // `isGameFailed` makes this happen once; without it GameFailed would run again every frame while
  // the time stays below 0. Respawn clears it.
  if (totalTime < 0 && !isGameFailed) {
    GameFailed("You need to be fast to destroy everything", false, 0);
    return;
  }
  UpdateLevelTimer(totalTime);
}

void LevelManager::UpdateLevelTimer(float totalSeconds) {
  if (UIManager* ui = UIManager::instance()) SetText(ui->timeShow, LevelTimerText(totalSeconds));
}

// Compares the time left, not the time used. With thresholds 70 and 40, 70 s left gives three
// stars, 55 s two and 10 s one; finishing is worth at least one star.
int LevelManager::CountLevelStars() const {
  if (!currentLevel) return 1;
  if (totalTime >= static_cast<float>(currentLevel->time3Star())) return 3;
  if (totalTime >= static_cast<float>(currentLevel->time2Star())) return 2;
  return 1;
}

void LevelManager::GamePaused() {
  isGamePaused = true;
  engine::SetActive(HudOffscreenPanel, false);
  ShowPausePanel(true);
  // Stops game-time waits along with the clock. It stays 0 until ResumeTimeAndAudio, which
  // GameResume and LeaveBy both call.
  app().SetTimeScale(0);
}

void LevelManager::GameResume() {
  isGamePaused = false;
  engine::SetActive(HudOffscreenPanel, true);
  ShowPausePanel(false);
  ResumeTimeAndAudio();
  PlayButtonSound();
}

void LevelManager::GameSettings(bool isActive) {
  ShowSettingsPanel(isActive, isGamePaused);
  // Closing the settings brings this panel back only in a running game; when they were opened from
  // the pause screen it stays hidden.
  engine::SetActive(HudOffscreenPanel, !isActive && !isGamePaused);
}

void LevelManager::SettingPanel(GameObject* obj) {
  TogglePanelForAWhile(obj);
}

// --- completion --------------------------------------------------------------------------------

void LevelManager::checkIsLevelComplete() {
  // The second test keeps LevelComplete from being started twice, which would pay the rewards
  // twice.
  if (totalProps > 0 || isGameComplete) return;
  // Also stops the countdown in Update, so the stars and the time reward use the time left at this
  // moment, not after the coroutine's wait.
  isGameComplete = true;
  StartCoroutine(LevelComplete());
  engine::SetActive(playerHud, false);
}

// Works out stars and rewards first, then stores progress, then plays the count-ups one after
// another, and pays the cash last. Its waits let other code run in between, so the clock must
// already be stopped by `isGameComplete`.
engine::Routine LevelManager::LevelComplete() {
  UIManager* ui = UIManager::instance();
  engine::SetActive(neighbour, false);
  if (audioObj)
    if (auto* source = audioObj->GetComponent<engine::AudioSource>()) source->loop = false;
  isShowIndicator() = false;
  if (ui) engine::SetActive(ui->playerController, false);
  co_await engine::Seconds(0.5);

  const int stars = CountLevelStars();
  levelsStar = stars;
  // With 3 stars at 100, 4 props at 20 and 55.8 s left at 2 a second, the rewards are 300, 80 and
  // 110, as the cast drops the part second. The item reward uses `levelsProp` because `totalProps`
  // is down to 0 or below by now.
  const int levelReward = currentLevel ? stars * currentLevel->cashForStar : 0;
  const int itemReward = currentLevel ? currentLevel->cashForProp * currentLevel->levelsProp : 0;
  const int timeReward =
      currentLevel ? currentLevel->cashForTime * static_cast<int>(totalTime) : 0;
  // Looked up again because the UI may have changed during the wait.
  ui = UIManager::instance();
  if (ui) engine::SetActive(ui->gameComplete, true);

  const int i = levelIndex_;
  // Only a level still marked unlocked moves on. A replay finds it completed and skips this, so it
  // cannot set an already completed next level back to unlocked.
  if (PrefsManager::getLevelCompleteStatus(i) == PrefsManager::unLocked) {
    PrefsManager::setLevelCompleteStatus(i, PrefsManager::completed);
    PrefsManager::setLevelCompleteStatus(i + 1, PrefsManager::unLocked);
    if (PrefsManager::getLevelsStars(i) < stars) PrefsManager::setLevelsStars(i, stars);
  }

  if (ui) ShowStars(ui->gameCompleteStar, stars, tellStarEffect);
  co_await engine::Seconds(1.5);

  if (ui) {
    co_await CountUp(app(), ui->bonusCash, levelReward, 20, 50, audioObj, &counterClip);
    engine::SetActive(ui->bonusParticle, true);
    co_await engine::Seconds(0.5);
    co_await CountUp(app(), ui->propsCash, itemReward, 20, 50, audioObj, &counterClip);
    engine::SetActive(ui->propsParticle, true);
    co_await engine::Seconds(0.5);
    co_await CountUp(app(), ui->timeCash, timeReward, 20, 50, audioObj, &counterClip);
    engine::SetActive(ui->timeParticle, true);
    co_await engine::Seconds(1);
    engine::SetActive(ui->bottomButton, true);
  }
  // Outside the `ui` block, so the cash is paid even in a scene without a UIManager.
  PrefsManager::setTotalCash(levelReward + itemReward + timeReward);  // adds to the stored cash
  StartCoroutine(loadAds(app(), 1));
}

// --- failure and revive ------------------------------------------------------------------------

void LevelManager::GameFailed(const std::string& msg, bool isActive, int type) {
  isGameFailed = true;
  isShowIndicator() = false;
  engine::SetActive(audioObj, false);
  engine::SetActive(playerHud, false);
  // The handle is kept so that Respawn can stop the switch if it comes first.
  neighbourCamera_ = StartCoroutine(EnableNeighbourCamera(isActive));
  engine::SetActive(HudOffscreenPanel, false);
  UIManager* ui = UIManager::instance();
  if (ui) {
    SetText(ui->failedMsg, msg);
    engine::SetActive(ui->playerController, false);
    engine::SetActive(ui->gameFailed, true);
  }
  auto* ads = common::Provided<common::Adverts>(app());
  // A revive is offered only for failures of type 0, with a rewarded advert ready and at most one
  // revive already used. `isPlayerRevive` starts at 0 and Respawn adds 1, so the offer can come
  // after none or one, not after two.
  if (type == 0 && isPlayerRevive <= 1 && ads && ads->IsRewardedAd() && ui)
    engine::SetActive(ui->RevivePanel, true);
}

engine::Routine LevelManager::EnableNeighbourCamera(bool isActive) {
  co_await engine::Seconds(1);
  if (neighbourEnemyDummy && neighbour) {
    // The dummy takes over the neighbour's place and facing before the neighbour is destroyed,
    // since both are read from it.
    neighbourEnemyDummy->transform().SetPosition(neighbour->transform().Position());
    neighbourEnemyDummy->transform().SetRotation(neighbour->transform().Rotation());
  }
  if (neighbour) app().Objects().Destroy(neighbour);
  engine::SetActive(neighbourEnemyDummy, !isActive);
  if (auto* player = myNetworkPlayer().Get()) player->gameObject().SetActive(isActive);
}

void LevelManager::Respawn() {
  // A revive within the second after the failure must not have its new player hidden and its
  // new neighbour destroyed by the failure's camera switch.
  StopCoroutine(neighbourCamera_);
  // The old player must go before SpawnPlayer overwrites the only reference used here to reach it.
  if (auto* player = myNetworkPlayer().Get()) room::NetworkDestroy(app(), &player->gameObject());
  SpawnPlayer();
  // Only ever raises the time: 12 s left becomes 59, while 80 s stays 80. After a failure on time
  // the value is below 0, and without this Update would fail the level again at once.
  if (totalTime < kReviveFloorSeconds) totalTime = kReviveFloorSeconds;
  engine::SetActive(HudOffscreenPanel, true);
  if (auto* hunter = dynamic_cast<players::PlayerHunter*>(myNetworkPlayer().Get()))
    hunter->HudNavigation();
  isGameFailed = false;
  isPlayerRevive += 1;
  engine::SetActive(audioObj, true);
  engine::SetActive(playerHud, true);
  // The revived run gets a new neighbour at this point, visible at once, because the failure's
  // camera switch may have destroyed the old one.
  if (neighbourAIPoint) SpawnNeighbour(neighbourAIPoint->transform().Position(), /*hidden=*/false);
  engine::SetActive(neighbourEnemyDummy, false);
  engine::SetActive(weaponDroped, false);
  if (UIManager* ui = UIManager::instance()) {
    engine::SetActive(ui->playerController, true);
    engine::SetActive(ui->gameFailed, false);
  }
}

void LevelManager::ShowRewaredAd(const std::string& type) {
  if (auto* ads = common::Provided<common::Adverts>(app())) ads->ShowRewardedAd(type, kRewardedAmount);
}

// --- leaving -----------------------------------------------------------------------------------

void LevelManager::GameHome() {
  GameManager::GameHome();
  LeaveBy("MultiplayerMenu");
}

void LevelManager::GameRestart() {
  // Loading the active scene again runs Awake afresh, which takes the level from the stored
  // number.
  LeaveBy(app().Scenes().ActiveScene());
}

void LevelManager::GameNextLevel() {
  // Stored without a range check: after the last of 5 levels this writes 5, and the reloaded
  // scene's Awake clamps it to 4.
  PrefsManager::setCurrentLevel(levelIndex_ + 1);
  LeaveBy(app().Scenes().ActiveScene());
}

void LevelManager::HomePaused() {
  GameHome();
}

}  // namespace offline
