#pragma once
// Base of every behaviour attached to a GameObject. The engine calls the lifecycle hooks:
// Awake once when first active, OnEnable/OnDisable as the component becomes (in)active,
// Start once before its first Update, Update and LateUpdate every frame while active,
// OnDestroy once before it dies.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace engine {

class App;
class GameObject;
class Transform;
class Collider;  // defined by the physics facade

// Which per-frame hooks a component type overrides, so the World skips the empty ones.
enum ComponentHook : uint8_t {
  kHookStart = 1,
  kHookUpdate = 2,
  kHookLateUpdate = 4,
  kHooksAll = 7,
};
template <class T>
constexpr uint8_t HooksOf();

class Component : public Object {
 public:
  ~Component() override;

  GameObject& gameObject() const { return *game_object_; }
  Transform& transform() const { return *transform_; }
  App& app() const { return *app_; }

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
  friend class LiveComponents;
  GameObject* game_object_ = nullptr;
  Transform* transform_ = nullptr;  // its object's, kept here: asked for all the time
  App* app_ = nullptr;
  uint8_t hooks_ = kHooksAll;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabled_called_ = false;  // OnEnable ran and OnDisable has not yet
  bool destroyed_ = false;
  size_t live_index_ = static_cast<size_t>(-1);  // its place in the World's live list
};

// A hook counts as overridden unless T plainly inherits Component's own (an override T keeps
// private cannot be inspected, and is kept).
template <class T>
constexpr uint8_t HooksOf() {
  using Hook = void (Component::*)();
  uint8_t hooks = 0;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::Start), Hook>; })
    hooks |= kHookStart;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::Update), Hook>; })
    hooks |= kHookUpdate;
  if constexpr (!requires { requires std::is_same_v<decltype(&T::LateUpdate), Hook>; })
    hooks |= kHookLateUpdate;
  return hooks;
}

}  // namespace engine
