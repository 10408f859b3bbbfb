#pragma once
// The prop movement kit's walker controller: takes the input reader's wish, eases the
// character's speed toward it, turns the character to face where it goes and hands the move
// to the mover. Disabled on other clients' copies.
#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"

namespace kits {

class CharacterInput;
class CharacterMover;

class CharacterWalker : public engine::Component {
 public:
  engine::Ref<CharacterInput> input;  // this object's when null
  engine::Ref<CharacterMover> mover;  // this object's when null
  float walkSpeed = 3.5f;             // m/s
  float runSpeed = 6.0f;              // m/s while "Sprint" is held
  float acceleration = 20.0f;         // m/s² toward the wished speed
  float turnSpeed = 720.0f;           // degrees per second
  float jumpSpeed = 5.0f;             // m/s

  void Update() override;

 private:
  engine::Vector3 velocity_ = engine::Vector3(0);
};

}  // namespace kits
