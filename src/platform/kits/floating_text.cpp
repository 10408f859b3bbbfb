/*
 * Add creates a label and an entry that remembers its world point; LateUpdate then ages each
 * entry, ends it or has Place project it again, so the text follows its point as the camera moves.
 */
#include "platform/kits/floating_text.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"
#include "platform/kits/screen_point.h"

namespace kits {

FloatingTextManager::FloatingTextManager() {
  styles["default"] = FloatingTextStyle{};
}

engine::Ref<engine::GameObject> FloatingTextManager::Add(const std::string& text,
                                                         const engine::Vector3& world,
                                                         const std::string& style) {
  auto it = styles.find(style);
  if (it == styles.end()) {
    engine::LogError("FloatingTextManager: unknown style \"{}\"", style);
    return nullptr;
  }
  engine::Text& label = engine::CreateText(gameObject(), "FloatingText", text);
  label.color = it->second.color;
  label.fontSize = it->second.fontSize;
  label.alignment = engine::TextAnchor::MiddleCenter;
  label.raycastTarget = false;
  // The entry holds its own copy of the style, so later edits to `styles` affect new texts only.
  entries_.push_back(Entry{&label, world, 0.0f, it->second});
  Place(entries_.back());
  return &label.gameObject();
}

std::vector<engine::Text*> FloatingTextManager::Texts() const {
  std::vector<engine::Text*> out;
  for (const Entry& e : entries_)
    if (e.text) out.push_back(e.text.Get());
  return out;
}

void FloatingTextManager::Place(Entry& e) {
  engine::Camera* camera = targetCamera ? targetCamera.Get() : engine::Camera::Main();
  engine::GameObject& object = e.text->gameObject();
  const engine::Vector3 screen = camera ? WorldToScreenPoint(*camera, e.world) : engine::Vector3(0);
  // A point behind the camera has no sensible screen position. Its age still advances while it is
  // hidden.
  const bool visible = camera && screen.z > 0;
  object.SetActive(visible);
  if (!visible) return;
  // The rise is added after projection, so it looks the same at any distance: 30 units after half
  // a second by default.
  engine::RectTransform::Of(object).anchoredPosition =
      ScreenToAnchored(gameObject(), engine::Vector2(screen)) +
      engine::Vector2(0, e.style.riseSpeed * e.age);
  const float left = e.style.lifetime - e.age;
  // With the default style, age 0.75 leaves 0.25 of the 0.5 second fade, so half the alpha. A
  // fadeTime of zero skips the division.
  const float fade = e.style.fadeTime > 0 ? std::clamp(left / e.style.fadeTime, 0.0f, 1.0f)
                                          : (left > 0 ? 1.0f : 0.0f);
  e.text->color.a = e.style.color.a * fade;
}

void FloatingTextManager::LateUpdate() {
  const float dt = app().DeltaTime();
  for (Entry& e : entries_) {
    if (!e.text) continue;
    e.age += dt;
    if (e.age >= e.style.lifetime) {
      engine::Destroy(&e.text->gameObject());
      e.text = nullptr;
      continue;
    }
    Place(e);
  }
  // Removal waits until the loop is done, because erasing inside it would upset the iteration.
  // Texts destroyed from elsewhere are dropped too.
  std::erase_if(entries_,
                [](const Entry& e) { return !e.text || e.text->gameObject().PendingDestroy(); });
}

}  // namespace kits
