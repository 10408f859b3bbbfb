/*
 * Enabling starts the timed hide; deactivating the object then brings OnDisable, which puts every
 * object in `Obj` into the configured state.
 */
#include "offline/disable_objects.h"

#include "platform/engine/object_helpers.h"

namespace offline {

void DisableObjects::OnEnable() {
  if (isD) StartCoroutine(HideLater());
}

void DisableObjects::OnDisable() {
  for (const auto& object : Obj) engine::SetActive(object, EnableDisable);
}

engine::Routine DisableObjects::HideLater() {
  co_await engine::Seconds(static_cast<float>(waitTime));
  gameObject().SetActive(false);
}

}  // namespace offline
