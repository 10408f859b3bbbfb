/*
 * Works out where a UI object lies by walking up its parents and composing placements on the way
 * back down. Nothing is cached: each size or rectangle query repeats the walk, so edits to
 * anchors, scale or parents show at once, at a cost that grows with depth. Size and rect stay in
 * the object's own units, while ScreenRectOf applies the accumulated offset and scale. Sibling
 * order and local scale are held by the Transform.
 */
#include "platform/engine/ui/rect_transform.h"

#include <algorithm>
#include <utility>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/screen.h"

namespace engine {
namespace {

// Maps an object's own units (origin at its pivot) to pixels: pixel = offset + scale * local.
struct Placement {
  Vector2 offset;
  Vector2 scale;
  Vector2 size;
  Vector2 pivot;
};

bool HasCanvasAbove(const GameObject& object) {
  for (const Transform* t = object.transform().Parent(); t; t = t->Parent())
    if (t->gameObject().GetComponent<Canvas>()) return true;
  return false;
}

// The origin is the screen's centre: 1920x1080 at factor 2 gives 960x540 units with offset (960,
// 540). The negated test also turns a NaN factor into 1.
Placement ScreenPlacement(App& app, float scale_factor) {
  if (!(scale_factor > 0)) scale_factor = 1;
  const Vector2 screen = Screen::Of(app).Size();
  return {screen * 0.5f, Vector2(scale_factor), screen / scale_factor, Vector2(0.5f)};
}

Placement PlacementOf(const GameObject& object) {
  // Only a canvas with no canvas above it covers the screen; a nested one is laid out like an
  // ordinary rectangle.
  if (const Canvas* canvas = object.GetComponent<Canvas>(); canvas && !HasCanvasAbove(object))
    return ScreenPlacement(object.app(), canvas->scaleFactor);
  const Transform* parent = object.transform().Parent();
  const Placement outer =
      parent ? PlacementOf(parent->gameObject()) : ScreenPlacement(object.app(), 1);
  const RectTransform* rt = object.GetComponent<RectTransform>();
  if (!rt) return outer;

  const Vector2 outer_min = -outer.pivot * outer.size;
  const Vector2 anchor_min = outer_min + rt->anchorMin * outer.size;
  const Vector2 anchor_max = outer_min + rt->anchorMax * outer.size;
  // For a parent 200 wide with a central pivot, anchors 0 and 1 lie at -100 and 100; a sizeDelta
  // of -20 gives a width of 180, and a pivot of 0.5 lands at 0.
  const Vector2 size = anchor_max - anchor_min + rt->sizeDelta;
  const Vector2 pivot_in_outer =
      anchor_min + (anchor_max - anchor_min) * rt->pivot + rt->anchoredPosition;
  // Local scale goes into the placement's scale and not its size, so Size() is unaffected while
  // children inherit the scaling through outer.scale.
  const Vector3 scale = object.transform().localScale;
  return {outer.offset + outer.scale * pivot_in_outer, outer.scale * Vector2(scale.x, scale.y),
          size, rt->pivot};
}

}  // namespace

RectTransform& RectTransform::Of(GameObject& object) {
  if (auto* rt = object.GetComponent<RectTransform>()) return *rt;
  return object.AddComponent<RectTransform>();
}

Vector3 RectTransform::localScale() const {
  return transform().localScale;
}
void RectTransform::SetLocalScale(const Vector3& scale) {
  transform().localScale = scale;
}

int RectTransform::GetSiblingIndex() const {
  return transform().GetSiblingIndex();
}
void RectTransform::SetSiblingIndex(int index) {
  transform().SetSiblingIndex(index);
}
void RectTransform::SetAsLastSibling() {
  transform().SetAsLastSibling();
}
void RectTransform::SetAsFirstSibling() {
  transform().SetAsFirstSibling();
}

Vector2 RectTransform::Size() const {
  return PlacementOf(gameObject()).size;
}

Rect RectTransform::rect() const {
  const Placement p = PlacementOf(gameObject());
  // The pivot is the origin, so a width of 100 with pivot 0.25 spans -25 to 75.
  return {-p.pivot * p.size, (Vector2(1) - p.pivot) * p.size};
}

Rect RectTransform::ScreenRect() const {
  return ScreenRectOf(gameObject());
}

void RectTransform::StretchToParent() {
  anchorMin = Vector2(0);
  anchorMax = Vector2(1);
  anchoredPosition = Vector2(0);
  sizeDelta = Vector2(0);
}

Rect ScreenRectOf(const GameObject& object) {
  const Placement p = PlacementOf(object);
  Vector2 a = p.offset + p.scale * (-p.pivot * p.size);
  Vector2 b = p.offset + p.scale * ((Vector2(1) - p.pivot) * p.size);
  // A negative scale mirrors the rectangle; keep min below max.
  return {glm::min(a, b), glm::max(a, b)};
}

}  // namespace engine
