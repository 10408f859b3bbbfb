/*
 * Holds a value within a range and shows it by moving the anchors of the fill and handle, so both
 * follow the slider's size without further updates. A pointer position becomes a fraction of the
 * screen rectangle, then a value through SetNormalizedValue and SetValue, which notifies only on a
 * real change. Direction is applied both in reading the pointer and in drawing, and the two must
 * agree.
 */
#include "platform/engine/ui/slider.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::Constrain(float v) const {
  // Ordered here because std::clamp needs low before high, while minValue may exceed maxValue.
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::nearbyint(v);
  return v;
}

void Slider::SetValue(float v) {
  v = Constrain(v);
  // Compared after rounding, so with whole numbers a drag from 3.1 to 3.3 stays at 3 and fires
  // nothing.
  if (v == value_) return;
  SetValueWithoutNotify(v);
  onValueChanged.Invoke(value_);
}

void Slider::SetValueWithoutNotify(float v) {
  value_ = Constrain(v);
  UpdateVisuals();
}

float Slider::normalizedValue() const {
  // An empty range would divide by zero below.
  if (minValue == maxValue) return 0.0f;
  return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float n) {
  SetValue(minValue + (maxValue - minValue) * std::clamp(n, 0.0f, 1.0f));
}

void Slider::UpdateVisuals() {
  const float n = normalizedValue();
  // Along the axis the fill runs from the start edge to n; across it spans fully.
  const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  const bool reversed = direction == Direction::RightToLeft || direction == Direction::TopToBottom;
  const int axis = vertical ? 1 : 0;
  // At n = 0.25 a reversed slider has its edge at 0.75, and the fill spans 0.75 to 1.
  const float at = reversed ? 1.0f - n : n;
  if (RectTransform* fill = fillRect.Get()) {
    fill->anchorMin = Vector2(0);
    fill->anchorMax = Vector2(1);
    fill->anchorMin[axis] = reversed ? at : 0.0f;
    fill->anchorMax[axis] = reversed ? 1.0f : at;
  }
  if (RectTransform* handle = handleRect.Get()) {
    handle->anchorMin = Vector2(0);
    handle->anchorMax = Vector2(1);
    // Equal anchors add no length along the axis, so the handle's sizeDelta alone sets its
    // thickness there.
    handle->anchorMin[axis] = handle->anchorMax[axis] = at;
  }
}

void Slider::SetFromPointer(const PointerEventData& data) {
  if (data.button != PointerButton::Left || !IsInteractable()) return;
  const Rect r = ScreenRectOf(gameObject());
  const bool vertical = direction == Direction::BottomToTop || direction == Direction::TopToBottom;
  const int axis = vertical ? 1 : 0;
  const float extent = r.max[axis] - r.min[axis];
  if (!(extent > 0)) return;
  // With a rectangle from 200 to 600, a pointer at 300 gives 0.25, or 0.75 once reversed.
  // Positions beyond the ends are clamped in SetNormalizedValue.
  float n = (data.position[axis] - r.min[axis]) / extent;
  if (direction == Direction::RightToLeft || direction == Direction::TopToBottom) n = 1.0f - n;
  SetNormalizedValue(n);
}

void Slider::OnPointerDown(PointerEventData& data) {
  // The base runs first, so the slider is already pressed and selected when onValueChanged fires.
  Selectable::OnPointerDown(data);
  SetFromPointer(data);
}

void Slider::OnDrag(PointerEventData& data) {
  SetFromPointer(data);
}

}  // namespace engine
