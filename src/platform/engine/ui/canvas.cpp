/*
 * Works out the canvas scale and the order in which graphics are drawn. Each overriding or
 * top-most canvas starts a separate drawing group; groups are sorted, then each is walked depth
 * first. Nested canvases that do not override sorting are walked as part of the group above them.
 * Scaling is independent of this and only rewrites scaleFactor.
 */
#include "platform/engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/world.h"

namespace engine {
namespace {

// The search starts at the parent, so a canvas never finds itself.
Canvas* CanvasAbove(const GameObject& object) {
  for (const Transform* t = object.transform().Parent(); t; t = t->Parent())
    if (auto* c = t->gameObject().GetComponent<Canvas>()) return c;
  return nullptr;
}

// A canvas draws only while it and every canvas above it are enabled.
bool CanvasChainEnabled(const Canvas& canvas) {
  for (const Canvas* c = &canvas; c; c = CanvasAbove(c->gameObject()))
    if (!c->Enabled()) return false;
  return true;
}

// Adds an object's own graphics before its children's, so children are drawn on top. is_root lets
// an overriding canvas collect its own tree instead of stopping at itself.
void CollectGraphics(GameObject& object, bool is_root, std::vector<Graphic*>& out) {
  if (!object.ActiveSelf() || object.PendingDestroy()) return;
  if (!is_root)
    if (auto* c = object.GetComponent<Canvas>(); c && c->overrideSorting)
      return;  // drawn on its own
  for (Graphic* g : object.GetComponents<Graphic>())
    if (g->IsActiveAndEnabled()) out.push_back(g);
  for (Transform* child : object.transform().Children())
    CollectGraphics(child->gameObject(), false, out);
}

}  // namespace

bool Canvas::IsRootCanvas() const {
  return CanvasAbove(gameObject()) == nullptr;
}

Canvas& Canvas::rootCanvas() {
  Canvas* root = this;
  while (Canvas* above = CanvasAbove(root->gameObject())) root = above;
  return *root;
}

void Canvas::ApplyScaler() {
  if (uiScaleMode != ScaleMode::ScaleWithScreenSize) return;
  // Written as a negated test so that NaN is rejected along with zero and negatives; the old
  // scaleFactor then stays.
  if (!(referenceResolution.x > 0) || !(referenceResolution.y > 0)) return;
  const Vector2 screen = Screen::Of(app()).Size();
  if (!(screen.x > 0) || !(screen.y > 0)) return;
  // Logarithms make the blend geometric. A 3840 by 1080 screen with a 1920 by 1080 reference gives
  // 1 and 0; match 0.5 yields a scale of about 1.41, Expand 1 and Shrink 2.
  const float log_w = std::log2(screen.x / referenceResolution.x);
  const float log_h = std::log2(screen.y / referenceResolution.y);
  switch (screenMatchMode) {
    case ScreenMatchMode::MatchWidthOrHeight: {
      const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
      scaleFactor = std::exp2(log_w + (log_h - log_w) * match);
      break;
    }
    case ScreenMatchMode::Expand:
      scaleFactor = std::exp2(std::min(log_w, log_h));
      break;
    case ScreenMatchMode::Shrink:
      scaleFactor = std::exp2(std::max(log_w, log_h));
      break;
  }
}

std::vector<Graphic*> Canvas::GraphicsInDrawOrder(App& app) {
  std::vector<Canvas*> roots;
  for (auto& object : app.Objects().All()) {
    if (object->PendingDestroy() || !object->ActiveInHierarchy()) continue;
    Canvas* c = object->GetComponent<Canvas>();
    if (!c || !CanvasChainEnabled(*c)) continue;
    if (c->overrideSorting || c->IsRootCanvas()) roots.push_back(c);
  }
  // Stable, so canvases with equal sortingOrder keep the order in which they were gathered.
  std::stable_sort(roots.begin(), roots.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  std::vector<Graphic*> out;
  for (Canvas* c : roots) CollectGraphics(c->gameObject(), true, out);
  return out;
}

}  // namespace engine
