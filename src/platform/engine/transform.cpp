/*
 * Computes world poses on demand by walking the parent chain; no world value is cached, so a
 * change to an ancestor shows at the next read. World setters go the other way, undoing the
 * parent's pose and storing the result in the local fields. Relinking keeps three things in step:
 * the parent's child list, the watcher totals of every ancestor, and the World's list of moved
 * transforms.
 */
#include "platform/engine/transform.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/world.h"

namespace engine {

// Translate * rotate * scale, built directly rather than as three matrix products.
glm::mat4 Transform::LocalToWorld() const {
  // Scaling the columns of the rotation matrix equals multiplying by a scale matrix on the right,
  // so scale acts before rotation.
  glm::mat4 local = glm::mat4_cast(localRotation);
  local[0] *= localScale.value().x;
  local[1] *= localScale.value().y;
  local[2] *= localScale.value().z;
  local[3] = glm::vec4(localPosition, 1);
  return parent_ ? parent_->LocalToWorld() * local : local;
}

// The same chain applied to one point: each ancestor scales, rotates and moves it.
Vector3 Transform::Position() const {
  Vector3 p = localPosition;
  for (const Transform* t = parent_; t; t = t->parent_)
    p = t->localPosition + t->localRotation * (t->localScale * p);
  return p;
}

void Transform::SetPosition(const Vector3& world) {
  localPosition =
      parent_ ? Vector3(glm::inverse(parent_->LocalToWorld()) * glm::vec4(world, 1)) : world;
}

Quaternion Transform::Rotation() const {
  return parent_ ? parent_->Rotation() * localRotation : localRotation.value();
}

void Transform::SetRotation(const Quaternion& world) {
  localRotation = parent_ ? glm::inverse(parent_->Rotation()) * world : world;
}

// Yaw about Y, then pitch about X, then roll about Z (yaw over the whole circle), each in
// [0, 360): glm::eulerAngles would fold yaw beyond 90 degrees into pitch and roll.
Vector3 Transform::EulerAngles() const {
  const Quaternion q = Rotation();
  const Vector3 forward = q * Vector3(0, 0, 1);
  const Vector3 right = q * Vector3(1, 0, 0);
  const Vector3 up = q * Vector3(0, 1, 0);
  // fmod keeps the sign of its input, so -90 stays negative and becomes 270 here.
  auto wrap = [](float degrees) {
    float d = std::fmod(degrees, 360.0f);
    return d < 0 ? d + 360.0f : d;
  };
  // Rounding can push forward.y just past 1, where asin would give NaN.
  const float pitch = std::asin(std::clamp(-forward.y, -1.0f, 1.0f));
  const float yaw = std::atan2(forward.x, forward.z);
  const float roll = std::atan2(right.y, up.y);
  return Vector3(wrap(glm::degrees(pitch)), wrap(glm::degrees(yaw)), wrap(glm::degrees(roll)));
}

void Transform::LookAt(const Vector3& target) {
  Vector3 dir = target - Position();
  // Too close to give a direction; the rotation stays as it was.
  if (glm::length(dir) < 1e-6f) return;
  dir = glm::normalize(dir);
  Vector3 up(0, 1, 0);
  // Within about 2.6 degrees of vertical, world up is nearly parallel to dir and cannot fix the
  // roll, so Z takes its place.
  if (std::abs(glm::dot(dir, up)) > 0.999f) up = Vector3(0, 0, 1);
  // quatLookAt looks down -Z; the engine's forward is +Z.
  SetRotation(glm::quatLookAt(-dir, up));
}

void Transform::Written() {
  // The flag limits each transform to one list entry. It stays false while tracking is off, so a
  // write after tracking starts is still noted.
  if (moved_) return;
  World& world = owner_.app().Objects();
  if (!world.track_moves_) return;
  moved_ = true;
  world.moved_.push_back(this);
}

void Transform::CountWatchers(int n) {
  for (Transform* t = this; t; t = t->parent_) t->watchers_ += n;
}

void Transform::DetachFromParent() {
  if (!parent_) return;
  // watchers_ covers the whole subtree: with 3 watchers here or below, each old ancestor drops by
  // 3. This must run while parent_ still leads to them.
  for (Transform* t = parent_; t; t = t->parent_) t->watchers_ -= watchers_;
  auto& siblings = parent_->children_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  parent_ = nullptr;
  Written();
}

void Transform::SetParent(Transform* parent, bool keep_world) {
  if (parent == parent_) return;
  for (Transform* p = parent; p; p = p->parent_)
    if (p == this) return;  // would make a cycle
  // Activity and world pose depend on the parent chain, so they are read before it changes.
  const bool was_active = owner_.ActiveInHierarchy();
  const Vector3 world_pos = Position();
  const Quaternion world_rot = Rotation();
  DetachFromParent();
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  for (Transform* t = parent_; t; t = t->parent_) t->watchers_ += watchers_;
  Written();
  owner_.RefreshActiveInHierarchy();
  // The setters convert through parent_, so they must follow the relinking. localScale is not
  // adjusted.
  if (keep_world) {
    SetPosition(world_pos);
    SetRotation(world_rot);
  }
  const bool now_active = owner_.ActiveInHierarchy();
  if (was_active != now_active) owner_.PropagateActivation(now_active);
}

// Among children with the same name, the first in sibling order wins.
Transform* Transform::Find(const std::string& child_name) const {
  for (Transform* child : children_)
    if (child->owner_.name() == child_name) return child;
  return nullptr;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  // Clamped after the removal: with three siblings, index 3 becomes 2, which is the last place.
  index = std::clamp(index, 0, static_cast<int>(s.size()));
  s.insert(s.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

}  // namespace engine
