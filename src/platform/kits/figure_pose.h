#pragma once
// Moves a figure's limbs by what its body does: idle, walk, run or in the air, judged from the
// body's own motion (so every copy, owner's or not, poses alike), and holds the arms the way the
// body's third-person animation type holds its gun (0 pistol, 1 shotgun, 2 rifle, 3 sniper).
// Limbs hang down their local -Y from a pivot (hip, shoulder, elbow); any may be null.
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/base/math.h"

namespace kits {

class ThirdPersonBody;

class FigurePose : public engine::Component {
 public:
  enum class Motion { Idle, Walk, Run, Air };

  engine::Ref<engine::GameObject> legLeft, legRight, armLeft, armRight, forearmLeft, forearmRight;
  engine::Ref<ThirdPersonBody> body;  // the animation type; pistol when null
  float runSpeed = 5.0f;              // m/s from which the figure runs
  // The owner looks out of its own head: its copy of the figure draws nothing.
  bool hideOwnersCopy = true;

  Motion CurrentMotion() const { return motion_; }
  void Start() override;
  void LateUpdate() override;

 private:
  engine::Vector3 last_{0.0f};
  bool have_last_ = false;
  float speed_ = 0, vertical_ = 0;  // smoothed, m/s
  float phase_ = 0;                 // of the stride, radians
  Motion motion_ = Motion::Idle;
};

}  // namespace kits
