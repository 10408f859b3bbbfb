/*
 * Clicks and submits flip the state through SetIsOn, which switches the check mark before
 * listeners are told, so a handler finds graphic and state in agreement.
 */
#include "platform/engine/ui/toggle.h"

namespace engine {

void Toggle::SetIsOn(bool on) {
  if (on == is_on_) return;
  SetIsOnWithoutNotify(on);
  onValueChanged.Invoke(is_on_);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
  is_on_ = on;
  UpdateGraphic();
}

void Toggle::UpdateGraphic() {
  if (Graphic* g = graphic.Get()) g->SetEnabled(is_on_);
}

void Toggle::OnPointerClick(PointerEventData& data) {
  if (data.button == PointerButton::Left) OnSubmit();
}

void Toggle::OnSubmit() {
  if (IsInteractable()) SetIsOn(!is_on_);
}

}  // namespace engine
