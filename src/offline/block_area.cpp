/*
 * The two trigger callbacks switch the renderer whichever collider caused them, and do nothing
 * without a mesh.
 */
#include "offline/block_area.h"

namespace offline {

void BlockArea::OnTriggerEnter(engine::Collider& /*other*/) {
  if (mesh) mesh->SetEnabled(true);
}

void BlockArea::OnTriggerExit(engine::Collider& /*other*/) {
  if (mesh) mesh->SetEnabled(false);
}

}  // namespace offline
