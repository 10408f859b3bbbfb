/*
 * Creates and names game objects, runs their components' frame phases and takes the objects
 * through destruction in two steps. Destroy marks an object and its children; FlushDestroyed later
 * kills, unlinks, unindexes and frees what is marked, pass after pass until no mark is left. Name
 * searches use an index kept in creation order by rising serials, while tag searches walk the
 * objects themselves. The phases walk a cached component list, whose rebuild waits until no walk
 * is in progress.
 */
#include "platform/engine/world.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"

namespace engine {

namespace {
GameObject& RootOf(GameObject& object) {
  Transform* t = &object.transform();
  while (t->Parent()) t = t->Parent();
  return t->gameObject();
}
}  // namespace

World::World(App& app) : app_(app) {}
World::~World() {
  // Done in the body, while the members still exist: OnDestroy handlers may yet search, create or
  // destroy objects here.
  DestroyAll();
}

Ref<GameObject> World::Create(std::string name, Transform* parent) {
  auto object = std::unique_ptr<GameObject>(new GameObject(app_, std::move(name)));
  GameObject* raw = object.get();
  // Serials rise with creation, so appending to the name list keeps it sorted by serial, which the
  // binary search in Rename relies on.
  raw->serial_ = next_serial_++;
  by_name_[raw->name_].push_back(raw);
  objects_.push_back(std::move(object));
  if (parent) raw->transform().SetParent(parent, false);
  return Ref<GameObject>(raw);
}

void World::RegisterTemplate(const std::string& name, TemplateBuilder builder) {
  templates_[name] = std::move(builder);
}

bool World::HasTemplate(const std::string& name) const {
  return templates_.count(name) != 0;
}

Ref<GameObject> World::Instantiate(const std::string& template_name, const Vector3& position,
                                   const Quaternion& rotation, Transform* parent) {
  auto it = templates_.find(template_name);
  if (it == templates_.end()) {
    LogError("no object template named \"{}\"", template_name);
    return nullptr;
  }
  Ref<GameObject> object = Create(template_name, parent);
  object->transform().SetPosition(position);
  object->transform().SetRotation(rotation);
  auto builder = it->second;  // the builder may register templates
  builder(*object);
  return object;
}

void World::Destroy(GameObject* object) {
  // An object already marked returns at once and its children are not visited again. A child
  // attached after the mark is caught by Unlink.
  if (!object || object->pending_destroy_) return;
  object->pending_destroy_ = true;
  has_pending_ = true;
  for (Transform* child : object->transform().Children()) Destroy(&child->gameObject());
}

void World::DontDestroyOnLoad(GameObject* object) {
  // The mark goes on the root because DestroySceneObjects asks the root alone; passing a child
  // therefore keeps its whole tree.
  if (object) RootOf(*object).persistent_ = true;
}

GameObject* World::Find(const std::string& name) const {
  auto it = by_name_.find(name);
  if (it == by_name_.end()) return nullptr;
  for (GameObject* o : it->second)
    if (!o->pending_destroy_ && o->ActiveInHierarchy()) return o;
  return nullptr;
}

std::vector<Transform*> World::TakeMoved() {
  std::vector<Transform*> moved;
  moved.swap(moved_);
  // Cleared together with the list, so that a later write can list the transform again.
  for (Transform* t : moved) t->moved_ = false;
  return moved;
}

void World::Unindex(GameObject& object) {
  auto it = by_name_.find(object.name_);
  if (it == by_name_.end()) return;
  std::erase(it->second, &object);
  if (it->second.empty()) by_name_.erase(it);
}

void World::Rename(GameObject& object, std::string name) {
  Unindex(object);
  object.name_ = std::move(name);
  std::vector<GameObject*>& list = by_name_[object.name_];
  // The object goes back to its place by age, not to the end: serial 5 renamed into a list holding
  // 2 and 9 lands between them, and Find still meets the oldest first.
  auto at = std::lower_bound(list.begin(), list.end(), object.serial_,
                             [](const GameObject* o, uint64_t serial) { return o->serial_ < serial; });
  list.insert(at, &object);
}

GameObject* World::FindWithTag(const std::string& tag) const {
  for (auto& o : objects_)
    if (!o->pending_destroy_ && o->tag() == tag && o->ActiveInHierarchy()) return o.get();
  return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(const std::string& tag) const {
  std::vector<GameObject*> out;
  for (auto& o : objects_)
    if (!o->pending_destroy_ && o->tag() == tag && o->ActiveInHierarchy()) out.push_back(o.get());
  return out;
}

LiveComponents& World::Live() {
  // During a walk the stale list is returned as it is, since a rebuild would change it under the
  // loop. ForEachOfType checks live_stale_ after this call and then searches the objects instead.
  if (live_stale_ && walking_ == 0) {
    live_.Rebuild(objects_);
    live_stale_ = false;
    ++live_generation_;
  }
  return live_;
}

// Components are only freed by FlushDestroyed and scene unloads, which never run inside these
// loops, so the list's pointers stay valid. A component added meanwhile only marks the list
// stale and joins at the next phase; every other change of state counts at once.
void World::RunStartAndUpdate() {
  LiveComponents& live = Live();
  ++walking_;
  live.ForEachDue(LiveComponents::kStart, [&](Component& c) {
    // Set and noted before Start runs, so code reached from Start already finds the component
    // started.
    c.started_ = true;
    live.Note(c);
    if (c.hooks_ & kHookStart) c.Start();
  });
  live.ForEachDue(LiveComponents::kUpdate, [](Component& c) { c.Update(); });
  --walking_;
}

void World::RunLateUpdate() {
  LiveComponents& live = Live();
  ++walking_;
  live.ForEachDue(LiveComponents::kLateUpdate, [](Component& c) { c.LateUpdate(); });
  --walking_;
}

void World::NotifyApplicationPause(bool paused) {
  LiveComponents& live = Live();
  ++walking_;
  const std::vector<Component*>& all = live.All();
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i]->awoken_) all[i]->OnApplicationPause(paused);
  --walking_;
}

void World::Kill(GameObject& object) {
  const bool active = object.ActiveInHierarchy();
  // Goes by index and reads the size again on each turn, so components added by OnDisable or
  // OnDestroy are reached too and growth of the vector does no harm.
  for (size_t i = 0; i < object.components_.size(); ++i) {
    Component* c = object.components_[i].get();
    if (c->destroyed_) continue;
    if (active && c->enabled_called_) {
      c->enabled_called_ = false;
      c->OnDisable();
    }
    app_.Routines().StopAll(*c);
    if (c->awoken_) c->OnDestroy();
    app_.Routines().StopAll(*c);  // OnDestroy may have started one
    c->destroyed_ = true;
    object.lookups_.clear();
    NoteActivity(*c);
  }
}

void World::Unlink(GameObject& object) {
  object.transform().DetachFromParent();
  // Taken out first, so the loop below works on its own list while the object already counts as
  // childless.
  std::vector<Transform*> children = std::move(object.transform().children_);
  object.transform().children_.clear();
  object.RefreshActiveInHierarchy();
  for (Transform* child : children) {
    object.transform().watchers_ -= child->watchers_;
    child->parent_ = nullptr;
    child->Written();
    child->gameObject().RefreshActiveInHierarchy();
    if (!child->gameObject().pending_destroy_) {  // attached after Destroy: dies too
      child->gameObject().pending_destroy_ = true;
      has_pending_ = true;
    }
  }
}

// Must run outside the phase walks, because it frees components the live list points to. If A's
// OnDestroy destroys B, B is marked after this pass gathered its doomed objects, so A goes in the
// first pass and B in the second.
void World::FlushDestroyed() {
  while (has_pending_) {
    has_pending_ = false;
    // Kill in creation order; OnDestroy may mark more objects, handled by the next pass.
    std::vector<GameObject*> doomed;
    for (auto& o : objects_)
      if (o->pending_destroy_) doomed.push_back(o.get());
    // Every doomed object hears OnDisable/OnDestroy while the hierarchy is still whole, so
    // a dying child still knows where it is; only then are the transforms unlinked.
    for (GameObject* o : doomed) Kill(*o);
    for (GameObject* o : doomed) {
      Unlink(*o);
      Unindex(*o);
      o->dead_ = true;
    }
    // Has to come before the objects are erased: the test reads each transform's object, which
    // would be freed memory afterwards.
    std::erase_if(moved_, [](const Transform* t) { return t->gameObject().dead_; });
    std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->dead_; });
    live_stale_ = true;
    for (auto& o : objects_)
      if (o->pending_destroy_) has_pending_ = true;
  }
}

void World::DestroySceneObjects() {
  // Destroy just sets marks, so objects_ does not change under this loop; the flush below then
  // frees them without waiting for the end of the frame.
  for (auto& o : objects_)
    if (!RootOf(*o).persistent_) Destroy(o.get());
  FlushDestroyed();
}

void World::DestroyAll() {
  for (auto& o : objects_) Destroy(o.get());
  FlushDestroyed();
}

Ref<GameObject> Instantiate(const std::string& template_name, const Vector3& position,
                            const Quaternion& rotation, Transform* parent) {
  return App::Current().Objects().Instantiate(template_name, position, rotation, parent);
}

void Destroy(GameObject* object) {
  if (object) object->app().Objects().Destroy(object);
}

}  // namespace engine
