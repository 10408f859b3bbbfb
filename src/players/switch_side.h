#pragma once
// SwitchSide: the notice panel shown when the sides swap roles; it closes itself 2.5 s after
// it is shown.
#include "platform/engine/component.h"
#include "platform/engine/routine.h"

namespace players {

class SwitchSide : public engine::Component {
 public:
  static constexpr double kShownSeconds = 2.5;

  void ClosePanel();
  void OnEnable() override;

 private:
  engine::Routine CloseLater();
};

}  // namespace players
