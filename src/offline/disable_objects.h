#pragma once
// Hides its object a while after it is shown, and sets a list of other objects when hidden.
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/routine.h"

namespace offline {

class DisableObjects : public engine::Component {
 public:
  bool isD = false;       // hide this object `waitTime` seconds after it is shown
  int32_t waitTime = 1;   // seconds of game time
  bool EnableDisable = false;  // the state `Obj` gets when this object is hidden
  std::vector<engine::Ref<engine::GameObject>> Obj;

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Routine HideLater();
};

}  // namespace offline
