#pragma once
// TransformSync: where a player object is, for the other clients. Each serialization tick the
// owner's copy writes the world position (plus `offset`) and rotation of `source`; other
// copies put `target` there. On the owner's copy `target` follows `source` every frame (the
// hunter's body model follows its first-person controller).
#include "platform/engine/component.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"

namespace players {

class PlayerNetwork;

class TransformSync : public engine::Component {
 public:
  engine::Ref<engine::GameObject> source;  // this object when null
  engine::Ref<engine::GameObject> target;  // this object when null
  engine::Vector3 offset = engine::Vector3(0);

  // From now on this copy stays where it is: the owner's copy sends no more places and the
  // others take none (a dead prop). Not undone; a new life is a new object.
  void Freeze() { frozen_ = true; }
  bool Frozen() const { return frozen_; }

  void Awake() override;
  void LateUpdate() override;

 private:
  engine::GameObject& Source() const { return source ? *source : gameObject(); }
  engine::GameObject& Target() const { return target ? *target : gameObject(); }
  engine::Ref<PlayerNetwork> network_;
  bool frozen_ = false;
};

}  // namespace players
