#pragma once
#include "platform/engine/event.h"
#include "platform/engine/ui/selectable.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Event<> onClick;

  // A press as if tapped; nothing happens unless the button is interactable.
  void Click();

  void OnPointerClick(PointerEventData& data) override;
  void OnSubmit() override { Click(); }
};

}  // namespace engine
