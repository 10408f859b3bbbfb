#pragma once
// A named object of a scene with a tag, a layer, an active flag, a Transform and components.
// GameObjects are owned by the App's World; everything else holds Ref<GameObject>.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/engine/type_slot.h"

namespace engine {

class App;

class GameObject : public Object {
 public:
  ~GameObject() override;

  const std::string& name() const { return name_; }
  void SetName(std::string name);
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(const std::string& tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer);  // 0..31

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  App& app() const { return app_; }

  bool ActiveSelf() const { return active_self_; }
  bool ActiveInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  // Constructs T(args...) and attaches it; Awake and OnEnable run now when the object is active.
  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    static_cast<Component&>(ref).hooks_ = HooksOf<T>();
    Attach(std::move(component));
    return ref;
  }
  // Remembered per type until a component comes or goes: game code asks the same object for
  // the same component many times a frame, and a dynamic_cast over every component is dear.
  template <class T>
  T* GetComponent() const {
    const size_t slot = TypeSlot<T>();
    for (const Lookup& l : lookups_)
      if (l.slot == slot) return static_cast<T*>(l.found);
    T* found = nullptr;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) {
        found = t;
        break;
      }
    lookups_.push_back(Lookup{slot, found});
    return found;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    ForEachComponent<T>([&](T& t) { out.push_back(&t); });
    return out;
  }
  // Calls f on every live T of this object without building a list (per-frame paths).
  template <class T, class F>
  void ForEachComponent(F&& f) const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) f(*t);
  }
  // This object first, then its descendants depth-first in sibling order.
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const {
    if (include_inactive || ActiveInHierarchy())
      if (T* t = GetComponent<T>()) return t;
    for (Transform* child : transform_.Children())
      if (T* t = child->gameObject().GetComponentInChildren<T>(include_inactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const {
    std::vector<T*> out;
    CollectInChildren(out, include_inactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const GameObject* o = this; o;
         o = o->transform_.Parent() ? &o->transform_.Parent()->gameObject() : nullptr)
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }

  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  // Marked by Destroy; dies at the end of the frame.
  bool PendingDestroy() const { return pending_destroy_; }
  // True for objects that survive scene changes.
  bool Persistent() const { return persistent_; }

 private:
  friend class World;
  friend class Transform;
  GameObject(App& app, std::string name);
  void Attach(std::unique_ptr<Component> component);
  void PropagateActivation(bool becoming_active);
  // Recomputes the cached hierarchy flag of this object and its descendants; called after any
  // change of an active flag or a parent, before any hook runs.
  void RefreshActiveInHierarchy();
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool include_inactive) const {
    if (include_inactive || ActiveInHierarchy())
      for (auto* t : GetComponents<T>()) out.push_back(t);
    for (Transform* child : transform_.Children())
      child->gameObject().CollectInChildren(out, include_inactive);
  }

  App& app_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;  // asked several times per component per frame
  bool pending_destroy_ = false;
  bool persistent_ = false;
  bool dead_ = false;              // killed, about to be freed
  uint64_t scene_generation_ = 0;  // which scene load created it
  uint64_t serial_ = 0;            // creation order in its World
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  struct Lookup {
    size_t slot;  // TypeSlot of the type asked for
    void* found;  // that type's pointer, or null
  };
  mutable std::vector<Lookup> lookups_;  // cleared whenever components_ changes
};

}  // namespace engine
