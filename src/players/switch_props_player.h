#pragma once
// SwitchPropsPlayer: what hangs over and on a prop player object — the disguise model, the
// floating health bar other players see for 5 s after each hit, the name tag team mates see
// and the emote that PlayerAlert fills. Hidden all at once when the prop dies or is dumped;
// the bar and the tag turn toward the local player's camera.
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/text.h"

namespace engine {
class Camera;
}

namespace players {

class SwitchPropsPlayer : public engine::Component {
 public:
  engine::Ref<engine::Slider> playerHealth;  // its parent object is the health panel
  engine::Ref<engine::Text> playerNameText;  // its parent object is the name tag
  engine::Ref<engine::GameObject> emoji;     // the emote effect
  engine::Ref<engine::GameObject> propObj;   // the disguise model

  void StartGame();
  void OnDisableProp(bool active);
  void updateHealth(int val);

  // The health panel and the name tag (parents of the bar and the tag text), or null.
  engine::GameObject* HealthPanel() const;
  engine::GameObject* NameTag() const;

  void Start() override { StartGame(); }
  void LateUpdate() override;

 private:
  engine::Routine showHealth();
};

// The camera the local player sees through: its prop's own camera or its hunter's main camera;
// null while the scene's match controller has no live local player.
engine::Camera* LocalPlayerCamera();

}  // namespace players
