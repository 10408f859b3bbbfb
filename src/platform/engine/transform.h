#pragma once
// Position, rotation and scale relative to a parent; children keep their sibling order. Every
// write of a pose field and every change of parent is noted in the World's list of moved
// transforms (World::TakeMoved), once per transform until the list is taken.
#include <string>
#include <vector>

#include "platform/base/math.h"
#include "platform/engine/watched.h"

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  GameObject& gameObject() const { return owner_; }

  Watched<Vector3, Transform> localPosition{*this, Vector3(0)};
  Watched<Quaternion, Transform> localRotation{*this, Quaternion(1, 0, 0, 0)};
  Watched<Vector3, Transform> localScale{*this, Vector3(1)};

  Vector3 Position() const;
  void SetPosition(const Vector3& world);
  Quaternion Rotation() const;
  void SetRotation(const Quaternion& world);
  Vector3 Forward() const { return Rotation() * Vector3(0, 0, 1); }
  Vector3 Right() const { return Rotation() * Vector3(1, 0, 0); }
  Vector3 Up() const { return Rotation() * Vector3(0, 1, 0); }
  Vector3 EulerAngles() const;  // degrees
  void LookAt(const Vector3& target);
  glm::mat4 LocalToWorld() const;

  Transform* Parent() const { return parent_; }
  // Keeps the world pose when `keep_world` is true.
  void SetParent(Transform* parent, bool keep_world = true);
  int ChildCount() const { return static_cast<int>(children_.size()); }
  Transform& GetChild(int index) const { return *children_.at(index); }
  const std::vector<Transform*>& Children() const { return children_; }
  Transform* Find(const std::string& child_name) const;  // direct children only

  // How many watchers (a collider, say) sit on this transform or below it: a reader of the
  // World's moved list passes over subtrees without any.
  int Watchers() const { return watchers_; }
  void AddWatcher() { CountWatchers(1); }
  void RemoveWatcher() { CountWatchers(-1); }

  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }

 private:
  friend class GameObject;
  friend class World;
  template <class, class, bool>
  friend class Watched;
  void DetachFromParent();
  // A pose field was written or the parent changed.
  void Written();
  void CountWatchers(int n);

  GameObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  bool moved_ = false;  // in the World's moved list
  int watchers_ = 0;
};

}  // namespace engine
