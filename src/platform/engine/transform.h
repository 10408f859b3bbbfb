#pragma once
// Position, rotation and scale relative to a parent; children keep their sibling order.
#include <string>
#include <vector>

#include "platform/base/math.h"

namespace engine {

class GameObject;

class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(owner) {}

  GameObject& gameObject() const { return owner_; }

  Vector3 localPosition = Vector3(0);
  Quaternion localRotation = Quaternion(1, 0, 0, 0);
  Vector3 localScale = Vector3(1);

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

  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling() { SetSiblingIndex(0); }

 private:
  friend class GameObject;
  friend class World;
  void DetachFromParent();

  GameObject& owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace engine
