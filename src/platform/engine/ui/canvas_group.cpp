/*
 * Combines the settings of the enabled groups on an object and its ancestors. Alphas multiply, so
 * 0.5 inside 0.5 gives 0.25, while a single group that refuses interaction or raycasts decides for
 * everything below it.
 */
#include "platform/engine/ui/canvas_group.h"

#include "platform/engine/game_object.h"

namespace engine {
namespace {

template <class F>
void ForEachGroup(const GameObject& object, F&& f) {
  // Over the components directly: asked per graphic per frame, so no list is built.
  for (const Transform* t = &object.transform(); t; t = t->Parent())
    t->gameObject().ForEachComponent<CanvasGroup>([&](CanvasGroup& g) {
      if (g.Enabled()) f(g);
    });
}

}  // namespace

// With no enabled group the result is 1, fully opaque; the two permission queries likewise default
// to true.
float CanvasGroup::EffectiveAlpha(const GameObject& object) {
  float alpha = 1.0f;
  ForEachGroup(object, [&](const CanvasGroup& g) { alpha *= g.alpha; });
  return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { allowed = allowed && g.interactable; });
  return allowed;
}

bool CanvasGroup::AllowsRaycasts(const GameObject& object) {
  bool allowed = true;
  ForEachGroup(object, [&](const CanvasGroup& g) { allowed = allowed && g.blocksRaycasts; });
  return allowed;
}

}  // namespace engine
