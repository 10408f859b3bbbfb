#pragma once
// Fades, locks or makes click-through a whole subtree. Groups multiply down the hierarchy.
#include "platform/engine/component.h"
#include "platform/engine/ui/clamped.h"

namespace engine {

class GameObject;

class CanvasGroup : public Component {
 public:
  Clamped01 alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;

  // Over the enabled groups on the object and its ancestors.
  static float EffectiveAlpha(const GameObject& object);
  static bool AllowsInteraction(const GameObject& object);
  static bool AllowsRaycasts(const GameObject& object);
};

}  // namespace engine
