#pragma once
// Finding and pinning the objects of a match canvas by name, for the scene's layout steps.
#include <algorithm>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/rect_transform.h"

namespace scenes::prophunt {

// The object at `path` ("a/b") under `root`, or null.
inline engine::GameObject* Under(engine::GameObject& root, const std::string& path) {
  engine::Transform* t = &root.transform();
  for (size_t from = 0; t && from <= path.size();) {
    const size_t slash = std::min(path.find('/', from), path.size());
    t = t->Find(path.substr(from, slash - from));
    from = slash + 1;
  }
  return t ? &t->gameObject() : nullptr;
}

// Anchors and pivot at `corner` (fractions of the parent), the pivot `at` from it.
inline void Pin(engine::GameObject* o, engine::Vector2 corner, engine::Vector2 at,
                engine::Vector2 size) {
  if (!o) return;
  engine::RectTransform& rt = engine::RectTransform::Of(*o);
  rt.anchorMin = rt.anchorMax = rt.pivot = corner;
  rt.anchoredPosition = at;
  rt.sizeDelta = size;
}

}  // namespace scenes::prophunt
