#pragma once
// Shows a blocking mesh while something is inside its trigger volume. No count: the first
// collider to leave hides it, even with another one still inside.
#include "platform/engine/component.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/physics/collider.h"

namespace offline {

class BlockArea : public engine::Component {
 public:
  engine::Ref<engine::MeshRenderer> mesh;

  void OnTriggerEnter(engine::Collider& other) override;
  void OnTriggerExit(engine::Collider& other) override;
};

}  // namespace offline
