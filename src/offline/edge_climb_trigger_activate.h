#pragma once
// Switches on a climbing trigger the first time something enters its volume; nothing switches
// it off again.
#include "platform/engine/component.h"
#include "platform/physics/collider.h"

namespace offline {

class EdgeClimbTriggerActivate : public engine::Component {
 public:
  engine::Ref<engine::BoxCollider> triggerToActivate;

  void OnTriggerEnter(engine::Collider& other) override;
};

}  // namespace offline
