#pragma once
// A message for the menu's popup that outlives the match scene: the match cannot show the
// popup itself (it belongs to the menu), so this object survives the scene change and hands the
// message over as soon as a popup is there, then removes itself.
#include <string>

#include "platform/engine/component.h"

namespace engine {
class App;
}

namespace match {

class MenuMessage : public engine::Component {
 public:
  std::string heading, text;

  // Leaves a message for the next popup in `app`.
  static void Leave(engine::App& app, std::string heading, std::string text);

  void Update() override;
};

}  // namespace match
