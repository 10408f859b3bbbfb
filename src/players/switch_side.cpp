/*
 * Closes a panel kShownSeconds after each time it is enabled, by deactivating its own game object.
 */
#include "players/switch_side.h"

#include "platform/engine/game_object.h"

namespace players {

void SwitchSide::OnEnable() {
  StartCoroutine(CloseLater());
}

void SwitchSide::ClosePanel() {
  gameObject().SetActive(false);
}

engine::Routine SwitchSide::CloseLater() {
  co_await engine::Seconds(kShownSeconds);
  ClosePanel();
}

}  // namespace players
