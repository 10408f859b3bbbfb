/*
 * Turns pointer events into button and axis values in the App's input, and passes the pressed
 * state to animators on child objects, which swap sprites and apply the tint. Pointer up and
 * disabling share one path in the button and the joystick, so a control hidden in mid-press does
 * not stay held or deflected.
 */
#include "platform/kits/touch_controls.h"

#include <glm/geometric.hpp>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/rect_transform.h"

namespace kits {
namespace {

void Show(engine::GameObject& o, const engine::Sprite& sprite, const engine::Color& color) {
  if (auto* image = o.GetComponent<engine::Image>()) {
    // An unset sprite keeps the image's present one, while the colour is applied either way.
    if (sprite) image->sprite = sprite;
    image->color = color;
  }
}

template <class Animator>
Animator* OnChild(engine::GameObject& o, int i) {
  engine::Transform& t = o.transform();
  // A missing child gives null, so a control works without its artwork.
  return i < t.ChildCount() ? t.GetChild(i).gameObject().GetComponent<Animator>() : nullptr;
}

}  // namespace

void ButtonAnimator::SetColor(const engine::Color& c) {
  color = c;
  // Setting the same state again redraws the current sprite in the new colour.
  SetPressed(pressed_);
}

void ButtonAnimator::SetPressed(bool down) {
  pressed_ = down;
  Show(gameObject(), down ? pressed : normal, color);
}

void JoystickAnimator::SetColor(const engine::Color& c) {
  color = c;
  SetActive(active_);
}

void JoystickAnimator::SetActive(bool on) {
  active_ = on;
  Show(gameObject(), on ? active : idle, color);
}

ButtonAnimator* TouchButton::Animator() {
  return OnChild<ButtonAnimator>(gameObject(), 0);
}

void TouchButton::OnPointerDown(engine::PointerEventData&) {
  held_ = true;
  app().GetInput().PressButton(buttonName);
  if (ButtonAnimator* a = Animator()) a->SetPressed(true);
}

void TouchButton::OnPointerUp(engine::PointerEventData&) {
  OnDisable();
}

void TouchButton::OnDisable() {
  // Disabling an untouched button, or disabling it after pointer up, must not release a press it
  // does not hold.
  if (!held_) return;
  held_ = false;
  app().GetInput().ReleaseButton(buttonName);
  if (ButtonAnimator* a = Animator()) a->SetPressed(false);
}

void TouchJoystick::Write(engine::Vector2 v) {
  const float len = glm::length(v);
  // Only the length is limited, so the direction survives: (3, 4) becomes (0.6, 0.8), while (0.3,
  // 0.4) passes unchanged.
  value_ = len > 1 ? v / len : v;
  app().GetInput().SetAxis(horizontalAxis, value_.x);
  app().GetInput().SetAxis(verticalAxis, value_.y);
  engine::Transform& t = transform();
  if (t.ChildCount() > 1)
    if (auto* knob = t.GetChild(1).gameObject().GetComponent<engine::RectTransform>())
      knob->anchoredPosition = value_ * knobTravel;
}

void TouchJoystick::Animate(bool on) {
  for (int i = 0; i < 2; ++i)
    if (JoystickAnimator* a = OnChild<JoystickAnimator>(gameObject(), i)) a->SetActive(on);
}

void TouchJoystick::OnPointerDown(engine::PointerEventData& data) {
  // Deflection is measured from where the pointer lands, not from the control's centre, so a press
  // starts at zero.
  start_ = data.position;
  Animate(true);
  Write(engine::Vector2(0));
}

void TouchJoystick::OnDrag(engine::PointerEventData& data) {
  engine::Canvas* canvas = gameObject().GetComponentInParent<engine::Canvas>();
  const float factor = canvas ? canvas->rootCanvas().scaleFactor : 1.0f;
  const float scale = factor > 0 ? factor : 1.0f;
  // With radius 100 and a canvas factor of 2, a drag of 100 pixels gives a deflection of 0.5.
  Write(radius > 0 ? (data.position - start_) / (radius * scale) : engine::Vector2(0));
}

void TouchJoystick::OnPointerUp(engine::PointerEventData&) {
  OnDisable();
}

void TouchJoystick::OnDisable() {
  Animate(false);
  // A stick already at rest leaves the axes alone, so disabling it does not overwrite values
  // written by another source.
  if (value_ != engine::Vector2(0)) Write(engine::Vector2(0));
}

void TouchLookArea::OnDrag(engine::PointerEventData& data) {
  engine::Input& in = app().GetInput();
  // Adding keeps several moves within one frame: 10 and then 5 pixels at 0.1 per pixel add 1.5 to
  // the axis.
  in.SetAxis(horizontalAxis, in.GetAxis(horizontalAxis) + data.delta.x * axisPerPixel);
  in.SetAxis(verticalAxis, in.GetAxis(verticalAxis) + data.delta.y * axisPerPixel);
}

}  // namespace kits
