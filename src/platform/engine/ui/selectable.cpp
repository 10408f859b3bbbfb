/*
 * Tracks a left-button press and makes the pressed control the EventSystem's selection.
 * Interactability is tested when the press arrives, so a locked control neither looks pressed nor
 * takes the selection.
 */
#include "platform/engine/ui/selectable.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/event_system.h"

namespace engine {

bool Selectable::IsInteractable() const {
  return interactable && IsActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& data) {
  if (data.button != PointerButton::Left || !IsInteractable()) return;
  pressed_ = true;
  EventSystem::Of(app()).SetSelectedGameObject(&gameObject());
}

void Selectable::OnPointerUp(PointerEventData& data) {
  // No interactability test here: a control locked while held must still drop its pressed state.
  if (data.button == PointerButton::Left) pressed_ = false;
}

}  // namespace engine
