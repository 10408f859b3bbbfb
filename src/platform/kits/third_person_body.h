#pragma once
// The third-person body that other players see, on the body model under a networked player
// object. Only the owner's copy animates it (pose from the walker, aim from the look, the
// weapon held); every copy then turns its spine and chest bones by the synchronised angles,
// and other copies also turn the head. Each serialization tick the owner writes, in order:
// spine angles (Vector3), chest angles (Vector3), the held weapon's third-person animation type
// (int32) and the weapon number (int32); other copies read them and select the weapon model.
//
// An object not spawned through the room service counts as the owner's copy.
#include <vector>

#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"

namespace engine {
class Animator;
}
namespace room {
class NetworkView;
class SerializationStream;
}  // namespace room

namespace kits {

class FPSWalker;
class MouseLook;
class PlayerWeapons;

class ThirdPersonBody : public engine::Component {
 public:
  engine::Ref<engine::GameObject> spineBone, chestBone, headBone;
  // Index = weapon number; the selected one is active, the others inactive.
  std::vector<engine::Ref<engine::GameObject>> weaponModels;
  // Sources of the owner's animation; any may be null.
  engine::Ref<PlayerWeapons> weapons;
  engine::Ref<MouseLook> look;
  engine::Ref<FPSWalker> walker;
  engine::Ref<engine::Animator> animator;  // gets "Moving", "Sprinting", "Grounded", "WeaponType"

  // Degrees (x pitch, y yaw, z roll) added to the bones' pose after animation.
  engine::Vector3 spineAngles = engine::Vector3(0);
  engine::Vector3 chestAngles = engine::Vector3(0);
  float spineShare = 0.5f;  // of the aim pitch on the spine; the chest takes the rest
  bool headRotation = true;
  float headShare = 0.3f;  // other copies: the head turns this share of the torso's angles
  int animationType = 0;   // third-person animation type of the weapon shown
  int weaponNumber = -1;   // the weapon shown; -1 none

  // Shows the model of `number` and takes `animType`; nothing when `number` is the last
  // selected one.
  void SelectWeaponModel(int number, int animType);
  int LastSelectedWeapon() const { return last_selected_; }
  bool IsOwnersCopy() const;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void Animate();
  void Serialize(room::SerializationStream& stream);
  int last_selected_ = -1;
  bool rest_taken_ = false;
  room::NetworkView* View() const;
  mutable engine::Ref<room::NetworkView> view_;  // asked every frame; the hierarchy stays put
  engine::Quaternion spine_rest_, chest_rest_, head_rest_;
};

}  // namespace kits
