#pragma once
// Turns the shop's shown gun model with a finger drag about the world's vertical axis, puts it
// back at its rest position on release and, when `gunrotation` is set, swings it back to its
// rest rotation while it is not held.
#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/ui/pointer_events.h"

namespace menus {

class GunRotate : public engine::Component,
                  public engine::IPointerDownHandler,
                  public engine::IPointerUpHandler,
                  public engine::IDragHandler {
 public:
  float rotatespeed = 2.0f;  // degrees per unit of the "Mouse X" axis
  bool gunrotation = false;

  bool Dragging() const { return dragging_; }

  void Start() override;
  void Update() override;
  void OnPointerDown(engine::PointerEventData&) override {}
  void OnDrag(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;

 private:
  engine::Vector3 rest_position_{0.0f};
  engine::Quaternion rest_rotation_{1.0f, 0.0f, 0.0f, 0.0f};
  bool dragging_ = false;
};

}  // namespace menus
