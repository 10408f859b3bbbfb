#pragma once
// Null-safe steps on objects that game code takes on handles it may not have been given, or
// whose object may be gone.
#include <string_view>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"

namespace engine {

// Nothing when `object` is null or destroyed.
inline void SetActive(GameObject* object, bool active) {
  if (object) object->SetActive(active);
}
inline void SetActive(const Ref<GameObject>& object, bool active) {
  SetActive(object.Get(), active);
}

// The first descendant of `root` named `name`, depth first in sibling order (`root` itself is
// not looked at), active or not; null when there is none.
inline GameObject* FindDescendant(GameObject& root, std::string_view name) {
  for (Transform* child : root.transform().Children()) {
    if (child->gameObject().name() == name) return &child->gameObject();
    if (GameObject* found = FindDescendant(child->gameObject(), name)) return found;
  }
  return nullptr;
}

}  // namespace engine
