#pragma once
// The prop movement kit's input reader: turns device input ("Horizontal", "Vertical", "Jump",
// "Sprint") into a wish to move, relative to the camera's heading. Reads nothing while
// disabled (another client's copy), so the walker then stands still.
#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"

namespace kits {

class CharacterInput : public engine::Component {
 public:
  engine::Ref<engine::GameObject> cameraTransform;  // heading of the input; world axes when null

  // World direction, horizontal, length up to 1.
  engine::Vector3 MoveDirection() const;
  bool JumpPressed() const;
  bool SprintHeld() const;
};

}  // namespace kits
