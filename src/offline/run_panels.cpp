/*
 * Drives panel steps shared by the scene managers. The pause and settings functions look up the
 * scene's UIManager and do nothing without one, while the routines work on what the caller passes
 * in and must be started by it.
 */
#include "offline/run_panels.h"

#include <string>

#include "common/seams.h"
#include "offline/game_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/object_helpers.h"

namespace offline {

void ShowPausePanel(bool paused) {
  UIManager* ui = UIManager::instance();
  if (!ui) return;
  engine::SetActive(ui->controllerButton, !paused);
  engine::SetActive(ui->gamePaused, paused);
  if (!paused) engine::SetActive(ui->SettingPanel, false);
}

void ShowSettingsPanel(bool open, bool paused) {
  UIManager* ui = UIManager::instance();
  if (!ui) return;
  engine::SetActive(ui->SettingPanel, open);
  engine::SetActive(ui->controllerButton, !open && !paused);
}

void ShowStars(const engine::Ref<engine::GameObject>& effect, int stars, const StarTeller& tell) {
  if (!effect) return;
  if (tell) {
    tell(*effect, stars);
  } else {
    engine::Transform& t = effect->transform();
    for (int s = 0; s < t.ChildCount(); ++s) t.GetChild(s).gameObject().SetActive(s < stars);
  }
  effect->SetActive(true);
}

// With a reward of 10 and a step that draws 3 each time, the text shows 0, 4 and 8; the counter
// then reaches 12 and the loop ends with 8 on screen. A reward of 0 or less shows nothing.
engine::Routine CountUp(engine::App& app, engine::Ref<engine::Text> text, int reward, int stepMin,
                        int stepMax, engine::Ref<engine::GameObject> holder,
                        const engine::AudioClip* tick) {
  int counter = 0;
  while (counter < reward) {
    if (text) text->text = std::to_string(counter);
    counter += app.RandomInt(stepMin, stepMax);
    if (tick) PlayClip(holder, *tick);
    co_await engine::NextFrame();
    counter += 1;
  }
}

engine::Routine loadAds(engine::App& app, int waitTime) {
  co_await engine::Seconds(waitTime);
  if (auto* ads = common::Provided<common::Adverts>(app)) ads->ShowAdds();
}

}  // namespace offline
