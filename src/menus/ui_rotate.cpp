/*
 * Start copies the axis choice, so changing `worldPivote` later has no effect on Update.
 */
#include "menus/ui_rotate.h"

#include "platform/engine/game_object.h"
#include "platform/base/math.h"
#include "platform/engine/transform.h"

namespace menus {

void UI_Rotate::Start() {
  world_axes_ = worldPivote;
}

void UI_Rotate::Update() {
  const engine::Quaternion turn =
      engine::Euler(xForceDirection * speedMultiplier, yForceDirection * speedMultiplier,
                    zForceDirection * speedMultiplier);
  engine::Transform& t = transform();
  // Order matters: the turn on the left acts about the world's axes, on the right about the
  // object's own.
  if (world_axes_)
    t.SetRotation(turn * t.Rotation());
  else
    t.localRotation = t.localRotation * turn;
}

}  // namespace menus
