#pragma once
// A scroll view: `content` moves inside `viewport` (this object's rectangle when unset) by
// drags and the mouse wheel, kept so the content never leaves a gap at either end. The
// content's extent is its own rectangle grown to cover its active children (rows stacked
// under it need no size bookkeeping). Children of the content show only inside the viewport.
#include "platform/engine/component.h"
#include "platform/engine/ui/pointer_events.h"
#include "platform/engine/ui/rect_transform.h"

namespace engine {

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  Ref<RectTransform> content;
  Ref<RectTransform> viewport;
  bool horizontal = false;
  bool vertical = true;
  float scrollSensitivity = 40.0f;  // canvas units per wheel notch

  const RectTransform* ViewportRect() const;
  // Moves the content by `pixels` on screen (y up), then clamps.
  void ScrollBy(Vector2 pixels);
  // 1 shows the top of the content, 0 its bottom (1 when everything fits).
  float verticalNormalizedPosition() const;
  void SetVerticalNormalizedPosition(float position);
  // Pulls the content back so it covers the viewport from its top (or left) edge.
  void Clamp();

  void OnBeginDrag(PointerEventData&) override {}
  void OnDrag(PointerEventData& data) override { ScrollBy(data.delta); }
  void OnEndDrag(PointerEventData&) override {}
  // A wheel notch up (positive y) shows earlier rows.
  void OnScroll(PointerEventData& data, Vector2 notches) override;
  void LateUpdate() override { Clamp(); }

 private:
  // Pixels per canvas unit of the content's parent.
  float PixelScale() const;
};

// The screen rectangle `object` is clipped to by the scroll views above it; false when nothing
// clips it. A renderer draws only inside it; hit tests should take no hits outside it.
bool ClipRectOf(const GameObject& object, Rect* clip);

}  // namespace engine
