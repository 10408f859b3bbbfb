#pragma once
// A list of listeners invoked in the order added (button clicks, value changes). A listener
// added with an owner lives as long as that object: once the owner is destroyed it is never
// called again, so it may use the owner (and what the owner keeps alive) without a check.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/object.h"

namespace engine {

template <class... Args>
class Event {
 public:
  using Listener = std::function<void(Args...)>;

  void AddListener(Listener listener) { Add(std::move(listener), nullptr); }
  void AddListener(const Object& owner, Listener listener) {
    Add(std::move(listener), owner.Token());
  }
  void RemoveAllListeners() { listeners_.clear(); }
  // Listeners whose owner (if any) still lives.
  size_t ListenerCount() const {
    size_t n = 0;
    for (const Entry& e : listeners_) n += e.Alive();
    return n;
  }

  // Listeners added while invoking run from the next Invoke on.
  void Invoke(Args... args) const {
    auto snapshot = listeners_;
    for (auto& entry : snapshot)
      if (entry.Alive()) entry.listener(args...);
  }

 private:
  struct Entry {
    Listener listener;
    std::shared_ptr<LifeToken> owner;  // null: no owner
    bool Alive() const { return !owner || owner->object; }
  };
  void Add(Listener listener, std::shared_ptr<LifeToken> owner) {
    std::erase_if(listeners_, [](const Entry& e) { return !e.Alive(); });
    listeners_.push_back(Entry{std::move(listener), std::move(owner)});
  }
  std::vector<Entry> listeners_;
};

}  // namespace engine
