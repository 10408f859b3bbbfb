/*
 * Shares a player object's place through PlayerNetwork's serialization stream. Awake registers one
 * callback that writes position and rotation on the sending copy and reads them in the same order
 * elsewhere. LateUpdate applies the same placement locally for the owner.
 */
#include "players/transform_sync.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "players/player_network.h"

namespace players {

namespace {
bool Finite(const engine::Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool Finite(const engine::Quaternion& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}
}  // namespace

void TransformSync::Awake() {
  network_ = gameObject().GetComponent<PlayerNetwork>();
  if (!network_) return;
  // The callback holds a Ref, not a bare pointer, so it can tell when this component is gone.
  engine::Ref<TransformSync> self(this);
  network_->AddSerializer([self](room::SerializationStream& stream) {
    TransformSync* s = self.Get();
    if (stream.IsWriting()) {
      if (!s || s->frozen_) {
        // Keep the stream's layout for the readers after this one.
        stream.SendNext(room::Value());
        stream.SendNext(room::Value());
        return;
      }
      const engine::Transform& t = s->Source().transform();
      // The offset is added before sending, so readers must not add it again.
      stream.SendNext(room::Value(t.Position() + s->offset));
      stream.SendNext(room::Value(t.Rotation()));
      return;
    }
    // Both values are taken before any early return, keeping later readers aligned.
    const room::Value* position = stream.ReceiveNext();
    const room::Value* rotation = stream.ReceiveNext();
    if (!s || s->frozen_ || !position || !rotation) return;
    const auto* p = position->If<engine::Vector3>();
    const auto* r = rotation->If<engine::Quaternion>();
    // An odd tick is skipped (the next one puts it right); the physics world takes no NaNs.
    if (!p || !r || !Finite(*p) || !Finite(*r) || glm::length(*r) < 1e-3f) return;
    engine::Transform& t = s->Target().transform();
    t.SetPosition(*p);
    t.SetRotation(glm::normalize(*r));
  });
}

void TransformSync::LateUpdate() {
  // If target were the source itself, the offset would be added again every frame and the object
  // would drift.
  if (frozen_ || !network_ || !network_->IsMine() || !target || target.Get() == &Source())
    return;
  const engine::Transform& from = Source().transform();
  target->transform().SetPosition(from.Position() + offset);
  target->transform().SetRotation(from.Rotation());
}

}  // namespace players
