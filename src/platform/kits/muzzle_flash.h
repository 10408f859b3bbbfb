#pragma once
// Shows a gun's muzzle flash for a moment each time its WeaponBehavior (on this object) fires a
// round, and kicks the view model back a little. Visual only.
#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/base/math.h"

namespace kits {

class MuzzleFlash : public engine::Component {
 public:
  engine::Ref<engine::GameObject> flash;      // shown while the flash lasts
  engine::Ref<engine::GameObject> viewModel;  // kicked back along -Z; may be null
  float seconds = 0.05f;
  float kick = 0.04f;  // metres

  bool Showing() const { return left_ > 0; }
  void Update() override;
  void OnDisable() override;

 private:
  int last_bullets_ = -1;
  float left_ = 0;
  engine::Vector3 rest_{0.0f};
  bool rest_taken_ = false;
};

}  // namespace kits
