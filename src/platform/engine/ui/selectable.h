#pragma once
// Base of the controls a player presses (Button, Toggle, Slider, Dropdown, InputField).
#include "platform/engine/component.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/pointer_events.h"

namespace engine {

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  bool interactable = true;
  Ref<Graphic> targetGraphic;  // what the renderer tints for pressed and disabled looks

  // Interactable, active and enabled, and not locked by a canvas group.
  bool IsInteractable() const;
  // Held down by a pointer right now.
  bool IsPressed() const { return pressed_; }

  void OnPointerDown(PointerEventData& data) override;
  void OnPointerUp(PointerEventData& data) override;
  void OnSelect() override {}
  void OnDeselect() override {}
  void OnDisable() override { pressed_ = false; }

 private:
  bool pressed_ = false;
};

}  // namespace engine
