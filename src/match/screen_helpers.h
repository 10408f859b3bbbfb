#pragma once
// Small steps on the match screens' objects that every match controller takes.
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/ui/text.h"

namespace match {

inline void SetActive(const engine::Ref<engine::GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

// The short score message ("+1 kill") shown on its text.
inline void ShowScoreState(const engine::Ref<engine::Text>& text, const char* message) {
  if (!text) return;
  text->SetText(message);
  text->gameObject().SetActive(true);
}

// A descendant named `name` (depth first), or null.
inline engine::GameObject* FindDescendant(engine::GameObject& root, const std::string& name) {
  for (engine::Transform* child : root.transform().Children()) {
    if (child->gameObject().name() == name) return &child->gameObject();
    if (engine::GameObject* found = FindDescendant(child->gameObject(), name)) return found;
  }
  return nullptr;
}

// The text of the card's descendant named `name`, when it has one.
inline void SetNamedText(engine::GameObject& card, const std::string& name, std::string value) {
  if (engine::GameObject* o = FindDescendant(card, name))
    if (auto* text = o->GetComponent<engine::Text>()) text->SetText(std::move(value));
}

}  // namespace match
