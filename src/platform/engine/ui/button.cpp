/*
 * Left clicks and submits both end in Click, which ignores them unless the button is interactable.
 */
#include "platform/engine/ui/button.h"

namespace engine {

void Button::Click() {
  if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& data) {
  if (data.button == PointerButton::Left) Click();
}

}  // namespace engine
