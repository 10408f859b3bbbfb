#pragma once
// Small pieces of the match screens that the scene puts on its cards and players.
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/game_object.h"

namespace match {

// The shine of a round icon: enabled on the icon of the side that won that round.
class ShineEffect : public engine::Component {};

// What the match needs of a prop player object to watch it after the local prop has died.
// The prop component of the player objects derives from this.
class PropView : public engine::Component {
 public:
  // The object holding this prop's own camera, or null.
  virtual engine::GameObject* CameraObject() const = 0;
  // The text of the prop's floating name tag.
  virtual std::string NameTagText() const = 0;
};

}  // namespace match
