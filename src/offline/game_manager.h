#pragma once
// Base of every scene manager: the single receiver of a playable scene's game-flow operations.
#include <string>
#include <vector>

#include "common/seams.h"
#include "data/item_id.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"

namespace offline {

class GameManager : public engine::Component, public common::RespawnReceiver {
 public:
  engine::Ref<engine::GameObject> audioObj;  // carries the scene's audio source
  engine::AudioClip buttonSFX;
  std::vector<std::string> playersPrefab;  // local player templates of the offline modes
  std::string OffScreenIndicator;          // marker template the destructible items attach
  int32_t totalProps = 0;
  engine::Ref<engine::GameObject> weaponDroped;

  // Per-App statics.
  static GameManager* instance();
  static void SetInstance(GameManager* manager);
  static bool& isShowIndicator();
  // The local player object of the offline modes (a PlayerHunter).
  static engine::Ref<engine::Component>& myNetworkPlayer();
  static bool& FriendlyFire();

  virtual void StartGame() {}
  virtual void GamePaused() {}
  virtual void GameResume() {}
  virtual void GameFailed(const std::string& /*msg*/, bool /*isActive*/, int /*type*/) {}
  // Leaves the room, staying listed as an inactive player.
  virtual void GameHome();
  virtual void GameRestart() {}
  // Shows the settings panel and hides the control buttons while it is open.
  virtual void GameSettings(bool isActive);
  virtual void SettingPanel(engine::GameObject* /*obj*/) {}
  void Respawn() override {}
  virtual void InitialiseItem(data::ItemId /*itemId*/) {}
  virtual void checkIsLevelComplete() {}
  virtual void ItemDestroyed(data::ItemId /*itemId*/) {}
  virtual void GameNextLevel();

  void Awake() override;

 protected:
  // Waits 3 s of game time, loads `scene` in the background and lets it activate from 0.9 on.
  engine::Routine LoadScene(std::string scene);
  // Time scale 1 and global audio un-paused, as every caller of LoadScene needs first.
  void ResumeTimeAndAudio();
  void PlayButtonSound();
  // The offline managers' way out: the loading panel, time and audio back, the click, `scene`.
  void LeaveBy(std::string scene);
  // Shows or hides `panel`; the first toggle of a run hides it again 6 s later.
  void TogglePanelForAWhile(engine::GameObject* panel);
  // Registers this manager as the scene's instance; subclasses that must check something
  // first override Awake and call it themselves.
  void Register();

 private:
  engine::Routine HidePanelLater(engine::Ref<engine::GameObject> panel);
  bool panelHideRunning_ = false;
};

// Plays the click sound on `audioObj`'s source when both exist.
void PlayClip(const engine::Ref<engine::GameObject>& holder, const engine::AudioClip& clip);

}  // namespace offline
