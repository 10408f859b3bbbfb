/*
 * Poses a networked player's body from one set of fields that is filled in two ways. On the
 * owner's copy Update derives the angles and weapon from the local components; on other copies
 * Serialize fills them from the stream. Both paths go through SelectWeaponModel, and LateUpdate
 * then turns the bones from the same angles on every copy.
 */
#include "platform/kits/third_person_body.h"

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/animator.h"
#include "platform/kits/fps_walker.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/physics/collider.h"
#include "platform/room/network_view.h"

namespace kits {

namespace {
room::NetworkView* ViewOf(const engine::GameObject& object) {
  return object.GetComponentInParent<room::NetworkView>();
}
}  // namespace

room::NetworkView* ThirdPersonBody::View() const {
  // Only a view that was found is kept; while there is none, each call searches the parents again.
  if (!view_) view_ = ViewOf(gameObject());
  return view_.Get();
}

bool ThirdPersonBody::IsOwnersCopy() const {
  const room::NetworkView* view = View();
  return !view || !view->IsNetworked() || view->IsMine();
}

void ThirdPersonBody::Awake() {
  room::NetworkView* view = ViewOf(gameObject());
  if (!view) return;
  // The view outlives a body destroyed on its own: the serializer then writes nothing.
  engine::Ref<ThirdPersonBody> self(this);
  view->AddSerializer([self](room::SerializationStream& stream) {
    if (self) self->Serialize(stream);
  });
}

void ThirdPersonBody::Start() {
  if (!IsOwnersCopy()) {
    // The first number received must always pick a model.
    last_selected_ = -1;
    // Returning here leaves the colliders of other players' copies as they are.
    return;
  }
  // The owner's own body must not stop its own shots and moves.
  for (engine::Collider* c : gameObject().GetComponents<engine::Collider>()) c->SetEnabled(false);
  if (WeaponBehavior* w = weapons ? weapons->CurrentWeapon() : nullptr)
    SelectWeaponModel(weapons->CurrentSlot(), w->thirdPersonAnimType);
}

void ThirdPersonBody::SelectWeaponModel(int number, int animType) {
  // The number alone decides: the same number with a different animType changes nothing, so the
  // per-frame call from Animate is cheap.
  if (number == last_selected_) return;
  last_selected_ = number;
  weaponNumber = number;
  animationType = animType;
  // Comparing rather than indexing with number means that -1, or a received number past the end,
  // just hides every model.
  for (int i = 0; i < static_cast<int>(weaponModels.size()); ++i)
    if (weaponModels[i]) weaponModels[i]->SetActive(i == number);
  if (animator) animator->SetInteger("WeaponType", animType);
}

void ThirdPersonBody::Update() {
  if (IsOwnersCopy()) Animate();
}

void ThirdPersonBody::Animate() {
  if (weapons) {
    WeaponBehavior* w = weapons->CurrentWeapon();
    SelectWeaponModel(weapons->CurrentSlot(), w ? w->thirdPersonAnimType : 0);
  }
  if (look) {
    const float pitch = look->Pitch();
    // Bones pitch like the camera: looking up is a negative turn about X.
    spineAngles = engine::Vector3(-pitch * spineShare, 0, 0);
    // A pitch of 40 with spineShare 0.5 gives -20 on the spine and -20 on the chest; the two
    // always add up to the full pitch.
    chestAngles = engine::Vector3(-pitch * (1.0f - spineShare), 0, 0);
  }
  if (animator && walker) {
    const engine::Vector3 v = walker->Velocity();
    // Vertical speed is left out, so falling straight down does not count as moving.
    animator->SetBool("Moving", glm::length(engine::Vector3(v.x, 0, v.z)) > 0.1f);
    animator->SetBool("Sprinting", walker->sprintActive);
    animator->SetBool("Grounded", walker->Grounded());
  }
}

void ThirdPersonBody::LateUpdate() {
  // The rest pose is read once, before this method first turns a bone. Reading it again later
  // would include the added angles, and the bones would turn further each frame.
  if (!rest_taken_) {
    if (spineBone) spine_rest_ = spineBone->transform().localRotation;
    if (chestBone) chest_rest_ = chestBone->transform().localRotation;
    if (headBone) head_rest_ = headBone->transform().localRotation;
    rest_taken_ = true;
  }
  if (!IsOwnersCopy() && headRotation && headBone) {
    // Spine and chest at -20 each with headShare 0.3 turn the head by -12.
    const engine::Vector3 head = (spineAngles + chestAngles) * headShare;
    headBone->transform().localRotation = head_rest_ * engine::Euler(head.x, head.y, head.z);
  }
  if (spineBone)
    spineBone->transform().localRotation =
        spine_rest_ * engine::Euler(spineAngles.x, spineAngles.y, spineAngles.z);
  if (chestBone)
    chestBone->transform().localRotation =
        chest_rest_ * engine::Euler(chestAngles.x, chestAngles.y, chestAngles.z);
}

void ThirdPersonBody::Serialize(room::SerializationStream& stream) {
  if (stream.IsWriting()) {
    stream.SendNext(spineAngles);
    stream.SendNext(chestAngles);
    // The casts fix the wire type to int32_t, the type the reading side asks for; the order of the
    // four sends must match the reads below too.
    stream.SendNext(static_cast<int32_t>(animationType));
    stream.SendNext(static_cast<int32_t>(weaponNumber));
    return;
  }
  // Wire data is hostile: a tick with a missing or mistyped value is dropped whole.
  const room::Value* spine = stream.ReceiveNext();
  const room::Value* chest = stream.ReceiveNext();
  const room::Value* type = stream.ReceiveNext();
  const room::Value* number = stream.ReceiveNext();
  if (!spine || !chest || !type || !number) return;
  const auto* s = spine->If<engine::Vector3>();
  const auto* c = chest->If<engine::Vector3>();
  const auto* t = type->If<int32_t>();
  const auto* n = number->If<int32_t>();
  if (!s || !c || !t || !n) return;
  // Fields are written only after all four values have passed, so a bad tick leaves the previous
  // pose and weapon whole.
  spineAngles = *s;
  chestAngles = *c;
  SelectWeaponModel(*n, *t);
}

}  // namespace kits
