/*
 * Attaches components and turns changes of the active flag into lifecycle hooks. SetActive first
 * refreshes the cached hierarchy flags of the whole subtree, then PropagateActivation walks the
 * same subtree calling hooks, so a hook sees the final state of its descendants. The World is told
 * of each change through NoteActivity, which keeps its per-frame work in step.
 */
#include "platform/engine/game_object.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/routine.h"
#include "platform/engine/world.h"

namespace engine {

GameObject::GameObject(App& app, std::string name)
    : app_(app), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::SetName(std::string name) {
  if (name == name_) return;
  app_.Objects().Rename(*this, std::move(name));
}

void GameObject::SetLayer(int layer) {
  layer_ = std::clamp(layer, 0, 31);
}

void GameObject::RefreshActiveInHierarchy() {
  const Transform* parent = transform_.Parent();
  const bool active = active_self_ && (!parent || parent->gameObject().active_in_hierarchy_);
  if (active == active_in_hierarchy_) return;  // so is every descendant's
  active_in_hierarchy_ = active;
  for (auto& c : components_) app_.Objects().NoteActivity(*c);
  for (Transform* child : transform_.Children()) child->gameObject().RefreshActiveInHierarchy();
}

void GameObject::SetActive(bool active) {
  if (active == active_self_) return;
  const bool was = ActiveInHierarchy();
  active_self_ = active;
  RefreshActiveInHierarchy();
  const bool now = ActiveInHierarchy();
  // Under an inactive parent, SetActive(true) leaves both values false, so no hook runs until the
  // parent is activated.
  if (was != now) PropagateActivation(now);
}

void GameObject::PropagateActivation(bool becoming_active) {
  // Index loops: a hook may add components or children while we walk.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyed_) continue;
    if (becoming_active) {
      if (!c->awoken_) {
        c->awoken_ = true;
        c->Awake();
      }
      // Checked again after Awake, which may have called SetEnabled and so already run OnEnable,
      // or have deactivated this object.
      if (c->enabled_ && !c->enabled_called_ && ActiveInHierarchy()) {
        c->enabled_called_ = true;
        c->OnEnable();
      }
    } else {
      if (c->enabled_called_) {
        c->enabled_called_ = false;
        c->OnDisable();
      }
      // Routines stop even for a disabled component, as they depend on the object being active.
      app_.Routines().StopAll(*c);
    }
  }
  for (size_t i = 0; i < transform_.Children().size(); ++i) {
    GameObject& child = transform_.Children()[i]->gameObject();
    // A child switched off by its own flag was inactive before and stays so, so its whole branch
    // is skipped.
    if (child.active_self_) child.PropagateActivation(becoming_active);
  }
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  c->game_object_ = this;
  c->transform_ = &transform_;
  c->app_ = &app_;
  components_.push_back(std::move(component));
  // A remembered null for this type would otherwise hide the new component from GetComponent.
  lookups_.clear();
  app_.Objects().live_stale_ = true;
  if (!ActiveInHierarchy()) return;
  // Set before the call so that PropagateActivation, if Awake toggles the object, does not run
  // Awake again.
  c->awoken_ = true;
  c->Awake();
  if (c->enabled_ && !c->enabled_called_ && !c->destroyed_ && ActiveInHierarchy()) {
    c->enabled_called_ = true;
    c->OnEnable();
  }
}

}  // namespace engine
