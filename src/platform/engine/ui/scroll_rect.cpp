/*
 * Scrolls by changing the content's anchoredPosition, while measuring everything in screen pixels
 * so that content and viewport compare directly whatever their parents. Drags and the wheel meet
 * in ScrollBy, which converts pixels to parent units and then clamps; LateUpdate clamps again,
 * which catches rows added, removed or resized since. ClipRectOf is the counterpart for drawing
 * and hit tests, combining the viewports of the scroll views above an object.
 */
#include "platform/engine/ui/scroll_rect.h"

#include <algorithm>

#include "platform/engine/game_object.h"

namespace engine {
namespace {

// The content's rectangle on screen, grown over its active children.
Rect ContentExtent(const RectTransform& content) {
  Rect r = content.ScreenRect();
  for (Transform* child : content.transform().Children()) {
    GameObject& o = child->gameObject();
    // Inactive rows and rows awaiting destruction must not keep scroll room open. Only direct
    // children are measured, so deeper descendants do not extend the content.
    if (!o.ActiveSelf() || o.PendingDestroy() || !o.GetComponent<RectTransform>()) continue;
    const Rect c = ScreenRectOf(o);
    r.min = glm::min(r.min, c.min);
    r.max = glm::max(r.max, c.max);
  }
  return r;
}

}  // namespace

const RectTransform* ScrollRect::ViewportRect() const {
  if (const RectTransform* v = viewport.Get()) return v;
  return gameObject().GetComponent<RectTransform>();
}

// A parent 540 units high that covers 1080 pixels gives 2. Width stands in when the height is
// zero, and the fallback of 1 keeps the result positive, since callers divide by it.
float ScrollRect::PixelScale() const {
  const Transform* parent = content ? content->transform().Parent() : nullptr;
  const RectTransform* rt = parent ? parent->gameObject().GetComponent<RectTransform>() : nullptr;
  if (!rt) return 1.0f;
  const float units = rt->rect().Height() > 0 ? rt->rect().Height() : rt->rect().Width();
  const Rect screen = rt->ScreenRect();
  const float pixels = rt->rect().Height() > 0 ? screen.Height() : screen.Width();
  return units > 0 && pixels > 0 ? pixels / units : 1.0f;
}

void ScrollRect::ScrollBy(Vector2 pixels) {
  RectTransform* c = content.Get();
  if (!c) return;
  const float scale = PixelScale();
  if (horizontal) c->anchoredPosition.x += pixels.x / scale;
  if (vertical) c->anchoredPosition.y += pixels.y / scale;
  Clamp();
}

// Sensitivity is in canvas units, so it is turned into pixels here and ScrollBy divides it back:
// one notch up at 40 moves the content by -40 units at any scale.
void ScrollRect::OnScroll(PointerEventData&, Vector2 notches) {
  // Wheel up moves the content down, showing what is above.
  ScrollBy(Vector2(notches.x, -notches.y) * scrollSensitivity * PixelScale());
}

void ScrollRect::Clamp() {
  RectTransform* c = content.Get();
  const RectTransform* v = ViewportRect();
  if (!c || !v) return;
  const Rect view = v->ScreenRect();
  const Rect extent = ContentExtent(*c);
  Vector2 fix(0);  // pixels
  if (vertical) {
    // Content that fits is pinned to the top. Otherwise a gap is closed: with a view of 0 to 100
    // and content from -150 to 80, the top is 20 short, so fix.y is 20.
    if (extent.Height() <= view.Height() || extent.max.y < view.max.y)
      fix.y = view.max.y - extent.max.y;  // top edges meet
    else if (extent.min.y > view.min.y)
      fix.y = view.min.y - extent.min.y;  // bottom edges meet
  }
  if (horizontal) {
    // The same rule from the left edge, where short content rests.
    if (extent.Width() <= view.Width() || extent.min.x > view.min.x)
      fix.x = view.min.x - extent.min.x;
    else if (extent.max.x < view.max.x)
      fix.x = view.max.x - extent.max.x;
  }
  if (fix == Vector2(0)) return;
  // anchoredPosition is in the parent's units, so the pixel correction is divided by the scale.
  c->anchoredPosition += fix / PixelScale();
}

float ScrollRect::verticalNormalizedPosition() const {
  const RectTransform* c = content.Get();
  const RectTransform* v = ViewportRect();
  if (!c || !v) return 1.0f;
  const Rect view = v->ScreenRect();
  const Rect extent = ContentExtent(*c);
  const float travel = extent.Height() - view.Height();
  if (travel <= 0) return 1.0f;
  // Measures how far the content's top stands above the view's: 100 pixels out of a travel of 200
  // gives 0.5.
  return std::clamp(1.0f - (extent.max.y - view.max.y) / travel, 0.0f, 1.0f);
}

void ScrollRect::SetVerticalNormalizedPosition(float position) {
  RectTransform* c = content.Get();
  const RectTransform* v = ViewportRect();
  if (!c || !v) return;
  const Rect view = v->ScreenRect();
  const Rect extent = ContentExtent(*c);
  const float travel = extent.Height() - view.Height();
  if (travel <= 0) return;
  // With a view of 0 to 100 and content 300 high, travel is 200; position 0.5 puts the content's
  // top at 200, so it spans -100 to 200.
  const float want_top = view.max.y + (1.0f - std::clamp(position, 0.0f, 1.0f)) * travel;
  c->anchoredPosition.y += (want_top - extent.max.y) / PixelScale();
  Clamp();
}

bool ClipRectOf(const GameObject& object, Rect* clip) {
  // The walk starts at the object itself, so the content object counts as inside and is clipped
  // too.
  auto under = [](const GameObject* o, const GameObject& ancestor) {
    for (; o; o = o->transform().Parent() ? &o->transform().Parent()->gameObject() : nullptr)
      if (o == &ancestor) return true;
    return false;
  };
  bool clipped = false;
  Rect r;
  for (const Transform* t = object.transform().Parent(); t; t = t->Parent()) {
    const auto* s = t->gameObject().GetComponent<ScrollRect>();
    // Only what lies inside the content is clipped, not the view's own frame.
    if (!s || !s->IsActiveAndEnabled() || !s->content || !under(&object, s->content->gameObject()))
      continue;
    const RectTransform* v = s->ViewportRect();
    if (!v) continue;
    const Rect view = v->ScreenRect();
    // Nested views intersect. If they do not overlap, min ends up above max and Rect::Contains
    // rejects every point.
    r = clipped ? Rect{glm::max(r.min, view.min), glm::min(r.max, view.max)} : view;
    clipped = true;
  }
  // `clip` may be null when only the answer matters, and is left untouched when nothing clips.
  if (clipped && clip) *clip = r;
  return clipped;
}

}  // namespace engine
