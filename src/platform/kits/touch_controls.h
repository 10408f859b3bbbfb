#pragma once
// On-screen touch controls: a button that holds a named input button while pressed, a joystick
// that writes two input axes while dragged, a look area that turns drags into look deltas, and
// the sprite animators that draw them (the layout editor tints the animators).
#include <string>

#include "platform/base/math.h"
#include "platform/engine/component.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/pointer_events.h"

namespace kits {

// Shows `normal` or `pressed` on the image of its object, in `color`.
class ButtonAnimator : public engine::Component {
 public:
  engine::Sprite normal, pressed;
  engine::Color color = engine::Color(1, 1, 1, 1);

  void SetColor(const engine::Color& c);
  void SetPressed(bool down);
  bool Pressed() const { return pressed_; }
  void Awake() override { SetPressed(false); }

 private:
  bool pressed_ = false;
};

// Shows `idle` or `active` on the image of its object, in `color` (the base on child 0 and the
// knob on child 1 of a joystick each carry one).
class JoystickAnimator : public engine::Component {
 public:
  engine::Sprite idle, active;
  engine::Color color = engine::Color(1, 1, 1, 1);

  void SetColor(const engine::Color& c);
  void SetActive(bool on);
  void Awake() override { SetActive(false); }

 private:
  bool active_ = false;
};

// Holds `buttonName` in the App's input from pointer down to pointer up.
class TouchButton : public engine::Component,
                    public engine::IPointerDownHandler,
                    public engine::IPointerUpHandler {
 public:
  std::string buttonName;
  void OnPointerDown(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
  void OnDisable() override;

 private:
  ButtonAnimator* Animator();
  bool held_ = false;
};

// Writes the knob's offset from the press, divided by `radius` and clamped to the unit disc,
// to the two axes while dragged; both return to 0 on release. Distances are canvas units, so a
// full deflection is the same reach on the drawn control at any screen size. The knob (child 1)
// follows the deflection by up to `knobTravel`.
class TouchJoystick : public engine::Component,
                      public engine::IPointerDownHandler,
                      public engine::IDragHandler,
                      public engine::IPointerUpHandler {
 public:
  std::string horizontalAxis = "Horizontal", verticalAxis = "Vertical";
  float radius = 100;     // canvas units for a full deflection
  float knobTravel = 0;   // canvas units the knob moves at a full deflection

  void OnPointerDown(engine::PointerEventData& data) override;
  void OnDrag(engine::PointerEventData& data) override;
  void OnPointerUp(engine::PointerEventData& data) override;
  void OnDisable() override;
  engine::Vector2 Value() const { return value_; }

 private:
  void Write(engine::Vector2 v);
  void Animate(bool on);
  engine::Vector2 value_ = engine::Vector2(0);
  engine::Vector2 start_ = engine::Vector2(0);
};

// A drag across it turns the view as the mouse does: each pointer move adds its movement in
// screen pixels times `axisPerPixel` to the look axes of this frame. It takes no press, so a
// click on it with a free mouse pointer still reaches the game view.
class TouchLookArea : public engine::Component, public engine::IDragHandler {
 public:
  std::string horizontalAxis = "Mouse X", verticalAxis = "Mouse Y";
  float axisPerPixel = 0.1f;

  void OnDrag(engine::PointerEventData& data) override;
};

}  // namespace kits
