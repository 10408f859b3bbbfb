#pragma once
// The App's objects: creation, templates, lookup, deferred destruction and the per-frame
// dispatch of the component lifecycle. Iteration order is creation order.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/math.h"

namespace engine {

class App;

class World {
 public:
  explicit World(App& app);
  ~World();

  // A new active object at the root of the current scene.
  Ref<GameObject> Create(std::string name, Transform* parent = nullptr);

  // A template fills an already created object (at its spawn pose) with components and children.
  using TemplateBuilder = std::function<void(GameObject&)>;
  void RegisterTemplate(const std::string& name, TemplateBuilder builder);
  bool HasTemplate(const std::string& name) const;
  // Null with a logged error when no template has this name.
  Ref<GameObject> Instantiate(const std::string& template_name, const Vector3& position,
                              const Quaternion& rotation, Transform* parent = nullptr);

  // Marks the object and its children; they die at the end of the frame.
  void Destroy(GameObject* object);
  void Destroy(const Ref<GameObject>& object) { Destroy(object.Get()); }
  // Marks a root object (and its children) to survive scene changes.
  void DontDestroyOnLoad(GameObject* object);

  // Active objects only, in creation order.
  GameObject* Find(const std::string& name) const;
  GameObject* FindWithTag(const std::string& tag) const;
  std::vector<GameObject*> FindGameObjectsWithTag(const std::string& tag) const;
  template <class T>
  T* FindObjectOfType() const {
    for (auto& o : objects_)
      if (!o->pending_destroy_ && o->ActiveInHierarchy())
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() const {
    std::vector<T*> out;
    for (auto& o : objects_)
      if (!o->pending_destroy_ && o->ActiveInHierarchy())
        for (T* t : o->GetComponents<T>()) out.push_back(t);
    return out;
  }
  size_t Count() const { return objects_.size(); }
  const std::vector<std::unique_ptr<GameObject>>& All() const { return objects_; }

  // Frame phases, called by App::Frame.
  void RunStartAndUpdate();
  void RunLateUpdate();
  void FlushDestroyed();
  // Destroys at once every object not marked to survive (scene unload).
  void DestroySceneObjects();
  void DestroyAll();
  void NotifyApplicationPause(bool paused);

 private:
  friend class GameObject;
  friend class Component;
  void Kill(GameObject& object);
  void Unlink(GameObject& object);
  // Every live component in creation order, with a byte per component saying whether it is
  // active and started, so the frame phases skip the many idle ones (hidden panels) without
  // touching them. Rebuilt only after components came or went, never while a phase walks it.
  struct LiveList {
    enum Flag : uint8_t { kActive = 1, kStarted = 2 };
    std::vector<Component*> components;
    std::vector<uint8_t> flags;
  };
  LiveList& LiveComponents();
  // Called whenever a component's enabled, destroyed or hierarchy state may have changed.
  void NoteActivity(Component& c);
  static uint8_t FlagsOf(const Component& c);

  App& app_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::map<std::string, TemplateBuilder> templates_;
  bool has_pending_ = false;
  LiveList live_;
  bool live_stale_ = true;
  int walking_ = 0;  // phases in progress
};

// Shorthands on the current App, named as game code expects them.
Ref<GameObject> Instantiate(const std::string& template_name, const Vector3& position,
                            const Quaternion& rotation, Transform* parent = nullptr);
void Destroy(GameObject* object);
inline void Destroy(const Ref<GameObject>& object) {
  Destroy(object.Get());
}

}  // namespace engine
