/*
 * Runs one open-world round from spawn to exit. Awake places the player and a hidden neighbour and
 * holds the clock; StartGame reveals the neighbour and lets Update add up time. InitialiseItem and
 * ItemDestroyed only keep the objective list, while completion depends on totalProps. Finishing
 * pays out in a coroutine, and failing schedules a delayed camera switch that a revive cancels
 * before it puts in a new player and neighbour. The paused, complete and failed flags tie these
 * steps together.
 */
#include "offline/openworld/openworld_manager.h"

#include <string>

#include "common/seams.h"
#include "data/prefs_manager.h"
#include "data/stored_keys.h"
#include "offline/level/level_manager.h"
#include "offline/objective_list.h"
#include "offline/openworld_level.h"
#include "offline/run_panels.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"
#include "platform/engine/settings/settings_store.h"
#include "platform/engine/world.h"
#include "platform/room/network_view.h"
#include "players/player_hunter.h"

namespace offline {

namespace {

using data::PrefsManager;
using engine::GameObject;
using engine::Ref;

// The weapon slot the first-person kit gives the player of the open world when it starts.
constexpr int kOpenWorldGunSlot = 9;

void SetText(const Ref<engine::Text>& text, std::string value) {
  if (text) text->text = std::move(value);
}

}  // namespace

// --- scene start -------------------------------------------------------------------------------

void OpenWorldManager::Awake() {
  isObjectiveShow = false;
  // The round starts paused, so totalTime does not grow while the objective panel is up; StartGame
  // clears the flag.
  isGamePaused = true;
  app().Settings().SetInt(data::keys::CurrentGunNumber, kOpenWorldGunSlot);
  app().Settings().Save();
  Register();
  engine::SetActive(enviroment, true);

  // Any template but the last (which revives use); a single one serves both.
  const int count = static_cast<int>(playersPrefab.size());
  const int pick = app().RandomInt(0, count - 1);
  if (SpawnPoints.empty()) {
    engine::LogError("OpenWorldManager: no player start point; the player starts at the origin");
  } else {
    // The upper bound is exclusive: three points give 0, 1 or 2. The index is kept in a member
    // because Respawn puts the new player at the same point.
    spawnPoint = app().RandomInt(0, static_cast<int>(SpawnPoints.size()));
  }
  if (count > 0)
    SpawnPlayer(playersPrefab[static_cast<size_t>(pick)],
                SpawnPoints.empty() ? nullptr : SpawnPoints[static_cast<size_t>(spawnPoint)].Get());
  else
    engine::LogError("OpenWorldManager: no player template");
  if (AISpawnPoints.empty()) {
    engine::LogError("OpenWorldManager: no neighbour start point; no neighbour");
  } else {
    const auto& at = AISpawnPoints[static_cast<size_t>(
        app().RandomInt(0, static_cast<int>(AISpawnPoints.size())))];
    if (at) SpawnNeighbour(at->transform().Position(), /*hidden=*/true);
  }
  if (UIManager* ui = UIManager::instance()) {
    engine::SetActive(ui->controllerButton, false);
    engine::SetActive(ui->objectiveLevel, true);
  }
}

void OpenWorldManager::Start() {
  OpenworldLevel* level = OpenworldLevel::Instance();
  if (!level) {
    engine::LogError("OpenWorldManager: the scene has no OpenworldLevel");
    return;
  }
  UIManager* ui = UIManager::instance();
  if (ui) SetText(ui->objectiveText, level->StartObjective);
  totalProps = level->totalProps;
  if (ui) SetText(ui->totalItem, std::to_string(totalProps));
}

// Stores the spawned hunter in myNetworkPlayer even when it is null, so after a failed spawn the
// other methods find no player. The object is created at the origin and only its fpsPlayer is
// moved; without a start point that move is skipped.
void OpenWorldManager::SpawnPlayer(const std::string& prefab, const GameObject* at) {
  Ref<GameObject> player =
      room::NetworkInstantiate(app(), prefab, engine::Vector3(0), engine::IdentityRotation());
  auto* hunter = player ? player->GetComponent<players::PlayerHunter>() : nullptr;
  myNetworkPlayer() = hunter;
  if (!hunter || !at || !hunter->fpsPlayer) return;
  hunter->fpsPlayer->transform().SetPosition(at->transform().Position());
  hunter->fpsPlayer->transform().SetRotation(at->transform().Rotation());
}

// A supplied makeNeighbour wins over the template name; with neither, the neighbour field is left
// as it was. The route is handed over before a hidden neighbour is switched off.
void OpenWorldManager::SpawnNeighbour(const engine::Vector3& at, bool hidden) {
  if (makeNeighbour) {
    neighbour = makeNeighbour(at);
  } else {
    if (neighbourPrefebs.empty()) return;
    neighbour = app().Objects().Instantiate(neighbourPrefebs, at, engine::IdentityRotation());
  }
  if (!neighbour) return;
  if (giveNeighbourRoute) giveNeighbourRoute(*neighbour, neighbourWP);
  if (hidden) neighbour->SetActive(false);
}

// --- play --------------------------------------------------------------------------------------

void OpenWorldManager::StartGame() {
  isGamePaused = false;
  engine::SetActive(neighbour, true);
  if (UIManager* ui = UIManager::instance()) {
    engine::SetActive(ui->objectiveLevel, false);
    engine::SetActive(ui->controllerButton, true);
  }
  PlayButtonSound();
}

void OpenWorldManager::Update() {
  if (!isGameComplete && !isGamePaused) totalTime += app().DeltaTime();
  Timer(totalTime);
}

void OpenWorldManager::Timer(float totalSeconds) {
  if (UIManager* ui = UIManager::instance()) SetText(ui->timeShow, LevelTimerText(totalSeconds));
}

void OpenWorldManager::GamePaused() {
  isGamePaused = true;
  ShowPausePanel(true);
  app().SetTimeScale(0);
}

void OpenWorldManager::GameResume() {
  isGamePaused = false;
  ShowPausePanel(false);
  ResumeTimeAndAudio();
  PlayButtonSound();
}

void OpenWorldManager::GameSettings(bool isActive) {
  ShowSettingsPanel(isActive, isGamePaused);
}

void OpenWorldManager::SettingPanel(GameObject* obj) {
  TogglePanelForAWhile(obj);
}

void OpenWorldManager::ObjectiveShow() {
  ToggleObjectiveList(isObjectiveShow, objectiveBtn);
}

void OpenWorldManager::InitialiseItem(data::ItemId itemId) {
  AddObjectiveItem(app(), itemList, itemId);
}

void OpenWorldManager::ItemDestroyed(data::ItemId itemId) {
  RemoveObjectiveItem(itemList, itemId);
}

// --- completion --------------------------------------------------------------------------------

int OpenWorldManager::CountLevelStars() const {
  const OpenworldLevel* level = OpenworldLevel::Instance();
  if (!level) return 1;
  if (totalTime >= static_cast<float>(level->timeFor3Start)) return 3;
  if (totalTime >= static_cast<float>(level->timeFor2Star)) return 2;
  return 1;
}

// Gives whole seconds with the fraction dropped: a run of 65.2 against a stored 90 gives 65, and
// against a stored 60 gives 60. A run of 65.9 against 65 also gives 65, so LevelComplete does not
// store it as faster.
int OpenWorldManager::GetBestTime() const {
  const int stored = PrefsManager::getBestTime();
  return totalTime < static_cast<float>(stored) ? static_cast<int>(totalTime) : stored;
}

void OpenWorldManager::checkIsLevelComplete() {
  if (totalProps > 0 || isGameComplete) return;
  // Set before the coroutine starts, so a repeated call returns at the test above and the rewards
  // are not paid twice. It also stops the clock, which fixes the time that LevelComplete reads
  // half a second later for the stars and the best time.
  isGameComplete = true;
  StartCoroutine(LevelComplete());
  engine::SetActive(playerHud, false);
}

engine::Routine OpenWorldManager::LevelComplete() {
  engine::SetActive(neighbour, false);
  engine::SetActive(audioObj, false);
  if (UIManager* ui = UIManager::instance()) engine::SetActive(ui->playerController, false);
  co_await engine::Seconds(0.5);

  const OpenworldLevel* level = OpenworldLevel::Instance();
  const int stars = CountLevelStars();
  levelsStar = stars;
  const int levelReward = level ? stars * level->cashForStar : 0;
  // The totalProps member is 0 or less by now, so the prop reward uses the level's own count: 20
  // props at 5 each give 100.
  const int itemReward = level ? level->cashForProps * level->totalProps : 0;
  const int best = GetBestTime();
  bestShown_ = best;
  // Nothing else keeps the best time, and the completion shows it: a faster run is stored.
  if (best < PrefsManager::getBestTime()) PrefsManager::setBestTime(best);
  UIManager* ui = UIManager::instance();
  if (ui) engine::SetActive(ui->gameComplete, true);

  // Progress is written before the waits that follow, so unlocking entry i + 1 does not depend on
  // the count-up finishing. Stars are only raised here: earning 2 after an earlier 3 leaves 3
  // stored.
  const int i = PrefsManager::getCurrentLevel();
  PrefsManager::setLevelCompleteStatus(i, PrefsManager::completed);
  PrefsManager::setLevelCompleteStatus(i + 1, PrefsManager::unLocked);
  if (PrefsManager::getLevelsStars(i) < stars) PrefsManager::setLevelsStars(i, stars);

  if (ui) ShowStars(ui->gameCompleteStar, stars, tellStarEffect);
  co_await engine::Seconds(1.5);

  if (ui) {
    co_await CountUp(app(), ui->bonusCash, levelReward, 20, 50, {}, nullptr);
    engine::SetActive(ui->bonusParticle, true);
    co_await CountUp(app(), ui->propsCash, itemReward, 20, 50, {}, nullptr);
    engine::SetActive(ui->propsParticle, true);
    // Each pass adds at least 6 seconds, 5 or more from the random step and 1 after the frame, so
    // a best time of 65 takes at most 11 frames to run through.
    int counter = 0;
    while (counter < best) {
      SetText(ui->timeCash, LevelTimerText(static_cast<float>(counter)));
      counter += app().RandomInt(5, 10);
      co_await engine::NextFrame();
      counter += 1;
    }
    engine::SetActive(ui->timeParticle, true);
    co_await engine::Seconds(1);
    engine::SetActive(ui->bottomButton, true);
  }
  PrefsManager::setTotalCash(levelReward + itemReward);
  StartCoroutine(loadAds(app(), 1));
}

// --- failure and revive ------------------------------------------------------------------------

void OpenWorldManager::GameFailed(const std::string& msg, bool isActive, int type) {
  isGameFailed = true;
  engine::SetActive(audioObj, false);
  engine::SetActive(playerHud, false);
  // The id is kept so that Respawn can stop the routine. The switch waits a second, while the
  // failed panel below goes up at once.
  neighbourCamera_ = StartCoroutine(EnableNeighbourCamera(isActive));
  UIManager* ui = UIManager::instance();
  if (ui) {
    SetText(ui->failedMsg, msg);
    engine::SetActive(ui->playerController, false);
    engine::SetActive(ui->gameFailed, true);
  }
  auto* ads = common::Provided<common::Adverts>(app());
  // The revive panel needs failure type 0, an advert service and a rewarded advert reported by it;
  // otherwise only the failed panel shows.
  if (type == 0 && ads && ads->IsRewardedAd() && ui) engine::SetActive(ui->RevivePanel, true);
}

// With isActive false the dummy takes over: it is first moved to the neighbour's position and
// rotation, then the neighbour and the player are switched off. With true those two are active and
// the dummy is hidden. The player is looked up after the wait, so the switch acts on whichever one
// is registered at that moment.
engine::Routine OpenWorldManager::EnableNeighbourCamera(bool isActive) {
  co_await engine::Seconds(1);
  if (neighbourEnemyDummy && neighbour) {
    neighbourEnemyDummy->transform().SetPosition(neighbour->transform().Position());
    neighbourEnemyDummy->transform().SetRotation(neighbour->transform().Rotation());
  }
  engine::SetActive(neighbour, isActive);
  engine::SetActive(neighbourEnemyDummy, !isActive);
  if (auto* player = myNetworkPlayer().Get()) player->gameObject().SetActive(isActive);
}

void OpenWorldManager::Respawn() {
  if (!isGameFailed) {
    // A second reward for one failure would put a second player and neighbour in the run.
    engine::LogWarning("OpenWorldManager: revive requested while the run has not failed; skipped");
    return;
  }
  // The failure's camera switch must not hide the new player a moment after it appears.
  StopCoroutine(neighbourCamera_);
  if (auto* player = myNetworkPlayer().Get()) room::NetworkDestroy(app(), &player->gameObject());
  const GameObject* at = spawnPoint < static_cast<int>(SpawnPoints.size())
                             ? SpawnPoints[static_cast<size_t>(spawnPoint)].Get()
                             : nullptr;
  if (!playersPrefab.empty()) SpawnPlayer(playersPrefab.back(), at);
  // Clearing the flag makes the check at the top turn away further revive requests until the run
  // fails again.
  isGameFailed = false;
  ++revives_;
  engine::SetActive(audioObj, true);
  engine::SetActive(playerHud, true);
  // Shown at once, because the revive does not go through StartGame, which reveals the first
  // neighbour.
  if (neighbourAIPoint) SpawnNeighbour(neighbourAIPoint->transform().Position(), /*hidden=*/false);
  engine::SetActive(neighbourEnemyDummy, false);
  engine::SetActive(weaponDroped, false);
  if (OpenworldLevel* level = OpenworldLevel::Instance()) level->SetGun();
  if (UIManager* ui = UIManager::instance()) {
    engine::SetActive(ui->playerController, true);
    engine::SetActive(ui->gameFailed, false);
  }
}

// --- leaving -----------------------------------------------------------------------------------

void OpenWorldManager::GameHome() {
  GameManager::GameHome();
  LeaveBy("MultiplayerMenu");
}

// Leaves for the scene that is already active, so the round begins again from Awake.
void OpenWorldManager::GameRestart() {
  LeaveBy(app().Scenes().ActiveScene());
}

void OpenWorldManager::HomePaused() {
  GameHome();
}

}  // namespace offline
