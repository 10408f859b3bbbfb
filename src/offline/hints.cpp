/*
 * Spends a stored hint to raise the shared indicator flag for a limited time. Awake brings the
 * stored count into range before the other methods read it; ShowHints takes one hint and starts
 * HideHints, which lowers the flag again. The active state of `loadingTime` doubles as the record
 * that a hint is running.
 */
#include "offline/hints.h"

#include <string>

#include "data/stored_keys.h"
#include "offline/game_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"

namespace offline {

void Hints::Awake() {
  engine::SettingsStore& store = app().Settings();
  if (!store.HasKey(data::keys::TotalHints)) {
    store.SetInt(data::keys::TotalHints, kStartHints);
    store.Save();
  }
  const int stored = store.GetInt(data::keys::TotalHints, 0);
  // A stored -3 becomes 0 and 12000 becomes 9999; the corrected value is saved, so the warning
  // does not return at the next start.
  if (stored < 0 || stored > kMaxStoredHints) {
    const int held = stored < 0 ? 0 : kMaxStoredHints;
    engine::LogWarning("Hints: stored hint count {} is out of range; held at {}", stored, held);
    store.SetInt(data::keys::TotalHints, held);
    store.Save();
  }
  GameManager::isShowIndicator() = false;
  animator = gameObject().GetComponent<engine::Animator>();
}

void Hints::Update() {
  if (hintCount)
    hintCount->SetText(std::to_string(app().Settings().GetInt(data::keys::TotalHints, 0)));
}

void Hints::ShowHints() {
  engine::SettingsStore& store = app().Settings();
  const int left = store.GetInt(data::keys::TotalHints, 0);
  if (left < 1) {
    engine::SetActive(LowHintsPanel, true);
    return;
  }
  // Tested before the payment, so pressing again during a hint costs nothing.
  if (loadingTime && loadingTime->ActiveSelf()) return;  // a hint is running
  store.SetInt(data::keys::TotalHints, left - 1);
  store.Save();
  if (hintCount) hintCount->SetText(std::to_string(left - 1));
  engine::SetActive(loadingTime, true);
  GameManager::isShowIndicator() = true;
  StartCoroutine(HideHints());
}

engine::Routine Hints::HideHints() {
  co_await engine::Seconds(kHintSeconds);
  GameManager::isShowIndicator() = false;
  engine::SetActive(loadingTime, false);
}

}  // namespace offline
