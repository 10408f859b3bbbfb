#pragma once
// A "mm:ss" countdown text on a panel (the hiding phase, the Capture Area respawn).
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/text.h"

namespace match {

class JustTimer : public engine::Component {
 public:
  engine::Ref<engine::Text> timeShow;

  // Shows this object and writes `waitTime` seconds as two-digit minutes ":" seconds.
  void timer(int waitTime);
};

}  // namespace match
