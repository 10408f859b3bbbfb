#pragma once
// A value in [minValue, maxValue]. Setting it from code fires onValueChanged as a drag does;
// changing the range later does not move the value until it is set again.
#include "platform/engine/event.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/selectable.h"

namespace engine {

class Slider : public Selectable, public IDragHandler {
 public:
  enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

  float minValue = 0.0f;
  float maxValue = 1.0f;
  bool wholeNumbers = false;  // values round to the nearest integer, halves to even
  Direction direction = Direction::LeftToRight;
  // Moved to show the value: the fill spans up to it, the handle sits at it.
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  Event<float> onValueChanged;

  float value() const { return value_; }
  // Clamps (and rounds); fires onValueChanged when the stored value changes.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);
  // 0..1 across the range; 0 for an empty range.
  float normalizedValue() const;
  void SetNormalizedValue(float n);

  void UpdateVisuals();

  // A press or drag sets the value under the pointer, across this object's rectangle.
  void OnPointerDown(PointerEventData& data) override;
  void OnDrag(PointerEventData& data) override;
  void Start() override { UpdateVisuals(); }

 private:
  float Constrain(float v) const;
  void SetFromPointer(const PointerEventData& data);
  float value_ = 0.0f;
};

}  // namespace engine
