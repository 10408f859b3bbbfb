#pragma once
#include "platform/engine/event.h"
#include "platform/engine/ui/selectable.h"

namespace engine {

class Toggle : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Event<bool> onValueChanged;
  Ref<Graphic> graphic;  // the check mark: enabled exactly while on

  bool isOn() const { return is_on_; }
  // Fires onValueChanged when the state changes.
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);

  void OnPointerClick(PointerEventData& data) override;
  void OnSubmit() override;

 private:
  void UpdateGraphic();
  bool is_on_ = true;
};

}  // namespace engine
