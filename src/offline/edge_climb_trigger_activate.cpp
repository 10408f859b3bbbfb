/*
 * Any collider that enters enables the referenced trigger; later entries change nothing.
 */
#include "offline/edge_climb_trigger_activate.h"

namespace offline {

void EdgeClimbTriggerActivate::OnTriggerEnter(engine::Collider& /*other*/) {
  if (triggerToActivate) triggerToActivate->SetEnabled(true);
}

}  // namespace offline
