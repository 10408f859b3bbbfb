#pragma once
// Small steps on the match screens' objects that every match controller takes.
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/ui/text.h"

namespace match {

// The short score message ("+1 kill") shown on its text.
inline void ShowScoreState(const engine::Ref<engine::Text>& text, const char* message) {
  if (!text) return;
  text->SetText(message);
  text->gameObject().SetActive(true);
}

// The text of the card's descendant named `name`, when it has one.
inline void SetNamedText(engine::GameObject& card, const std::string& name, std::string value) {
  if (engine::GameObject* o = engine::FindDescendant(card, name))
    if (auto* text = o->GetComponent<engine::Text>()) text->SetText(std::move(value));
}

}  // namespace match
