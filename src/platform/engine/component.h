#pragma once
// Base of every behaviour attached to a GameObject. The engine calls the lifecycle hooks:
// Awake once when first active, OnEnable/OnDisable as the component becomes (in)active,
// Start once before its first Update, Update and LateUpdate every frame while active,
// OnDestroy once before it dies.
#include <cstddef>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace engine {

class App;
class GameObject;
class Transform;
class Collider;  // defined by the physics facade

class Component : public Object {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *game_object_; }
  Transform& transform() const;
  App& app() const;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled and its object active in the hierarchy.
  bool IsActiveAndEnabled() const;

  // Runs the routine until its first wait, then from the App's routine phase each frame.
  // It ends when it returns, when stopped, or when this object is deactivated or destroyed.
  RoutineId StartCoroutine(Routine routine);
  void StopCoroutine(RoutineId id);
  void StopAllCoroutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider& /*other*/) {}
  virtual void OnTriggerExit(Collider& /*other*/) {}
  virtual void OnApplicationPause(bool /*paused*/) {}

 protected:
  Component() = default;

 private:
  friend class GameObject;
  friend class World;
  GameObject* game_object_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabled_called_ = false;  // OnEnable ran and OnDisable has not yet
  bool destroyed_ = false;
  size_t live_index_ = static_cast<size_t>(-1);  // its place in the World's live list
};

}  // namespace engine
