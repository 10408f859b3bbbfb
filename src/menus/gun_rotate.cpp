/*
 * Drag events turn the model and set a flag that keeps Update from swinging it back; release
 * clears the flag. Start records the rest pose that both returns rely on.
 */
#include "menus/gun_rotate.h"

#include <algorithm>

#include <glm/gtc/quaternion.hpp>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input.h"
#include "platform/engine/log.h"

namespace menus {

void GunRotate::Start() {
  rest_position_ = transform().Position();
  rest_rotation_ = transform().Rotation();
  dragging_ = false;
}

void GunRotate::OnDrag(engine::PointerEventData&) {
  dragging_ = true;
  const float axis = app().GetInput().GetAxis("Mouse X");
  // An axis of 0.5 at speed 2 gives -1 degree, about -0.01745 radians.
  const float radians = glm::radians(-(axis * rotatespeed));
  // About the world's vertical axis through the model's own pivot: the position stays.
  transform().SetRotation(glm::angleAxis(radians, engine::Vector3(0, 1, 0)) *
                          transform().Rotation());
  engine::LogInfo("{:.7g}", radians);
}

void GunRotate::OnPointerUp(engine::PointerEventData&) {
  dragging_ = false;
  transform().SetPosition(rest_position_);
}

void GunRotate::Update() {
  if (!gunrotation || dragging_) return;
  // A share of the remaining turn, 0.04 for a 0.02 s frame; the clamp stops long frames
  // overshooting the rest rotation.
  const float t = std::clamp(2.0f * app().DeltaTime(), 0.0f, 1.0f);
  transform().SetRotation(glm::slerp(transform().Rotation(), rest_rotation_, t));
}

}  // namespace menus
