#pragma once
// The App's objects: creation, templates, lookup, deferred destruction and the per-frame
// dispatch of the component lifecycle. Iteration order is creation order.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/live_components.h"
#include "platform/base/math.h"
#include "platform/engine/type_slot.h"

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
  T* FindObjectOfType() {
    T* found = nullptr;
    ForEachOfType<T>([&](T* t) {
      found = t;
      return false;
    });
    return found;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType() {
    std::vector<T*> out;
    ForEachOfType<T>([&](T* t) {
      out.push_back(t);
      return true;
    });
    return out;
  }
  size_t Count() const { return objects_.size(); }
  const std::vector<std::unique_ptr<GameObject>>& All() const { return objects_; }

  // Transforms whose pose fields were written or whose parent changed since the last call,
  // each once, in the order first written; taking them clears the list. Nothing is noted
  // until TrackMoves is called: a reader that starts late first looks at everything.
  void TrackMoves() { track_moves_ = true; }
  std::vector<Transform*> TakeMoved();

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
  friend class Transform;
  void Kill(GameObject& object);
  void Unlink(GameObject& object);
  void Rename(GameObject& object, std::string name);
  void Unindex(GameObject& object);
  // The live list, rebuilt first if components came or went (never while a phase walks it).
  LiveComponents& Live();
  // Called whenever a component's enabled, started, destroyed or hierarchy state changed.
  void NoteActivity(Component& c) { live_.Note(c); }

  // Components of one type (derived ones included) in live-list order, found by dynamic_cast
  // once per rebuild of the list instead of on every search.
  struct TypeIndex {
    uint64_t generation = 0;  // of the live list it was taken from; 0: never
    std::vector<std::pair<Component*, void*>> matches;
  };
  // Calls visit(T*) for each T on an active object, in creation order, while it returns true.
  template <class T, class Visit>
  void ForEachOfType(Visit visit) {
    auto wanted = [](const Component* c) {
      return !c->destroyed_ && !c->gameObject().pending_destroy_ &&
             c->gameObject().ActiveInHierarchy();
    };
    Live();
    if (live_stale_) {  // inside a phase, after components came: the objects themselves
      for (auto& o : objects_)
        for (auto& c : o->components_)
          if (T* t = dynamic_cast<T*>(c.get()); t && wanted(c.get()))
            if (!visit(t)) return;
      return;
    }
    const size_t slot = TypeSlot<T>();
    if (slot >= type_index_.size()) type_index_.resize(slot + 1);
    TypeIndex& index = type_index_[slot];
    if (index.generation != live_generation_) {
      index.matches.clear();
      for (Component* c : live_.All())
        if (T* t = dynamic_cast<T*>(c)) index.matches.emplace_back(c, t);
      index.generation = live_generation_;
    }
    for (const auto& [c, t] : index.matches)
      if (wanted(c) && !visit(static_cast<T*>(t))) return;
  }

  App& app_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::map<std::string, TemplateBuilder> templates_;
  // Objects by name, each list in creation order: Find runs every frame in many Apps, and a
  // walk over every object's name falls out of the caches.
  std::unordered_map<std::string, std::vector<GameObject*>> by_name_;
  uint64_t next_serial_ = 0;
  bool track_moves_ = false;
  std::vector<Transform*> moved_;
  bool has_pending_ = false;
  LiveComponents live_;
  bool live_stale_ = true;
  uint64_t live_generation_ = 0;       // counts rebuilds
  std::vector<TypeIndex> type_index_;  // by TypeSlot
  int walking_ = 0;                    // phases in progress
};

// Shorthands on the current App, named as game code expects them.
Ref<GameObject> Instantiate(const std::string& template_name, const Vector3& position,
                            const Quaternion& rotation, Transform* parent = nullptr);
void Destroy(GameObject* object);
inline void Destroy(const Ref<GameObject>& object) {
  Destroy(object.Get());
}

}  // namespace engine
