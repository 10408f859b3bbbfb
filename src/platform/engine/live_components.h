#pragma once
// The World's live components in creation order, with a bit set per frame phase of those due in
// it, so a phase visits only those: most components are idle at any time (hidden panels, parts
// with no per-frame work). Every change of a component's state updates its bits at once.
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace engine {

class Component;
class GameObject;

class LiveComponents {
 public:
  enum Phase { kStart, kUpdate, kLateUpdate, kPhases };

  void Rebuild(const std::vector<std::unique_ptr<GameObject>>& objects);
  // Recomputes the bits of a component after its enabled, started, destroyed or hierarchy
  // state changed; does nothing for one not in the list.
  void Note(Component& c);
  const std::vector<Component*>& All() const { return components_; }

  // Calls visit(Component&) for each component due in the phase, in order. What visit changes
  // counts at once for the components after it; the list itself must not be rebuilt meanwhile.
  template <class Visit>
  void ForEachDue(Phase phase, Visit visit) {
    const std::vector<uint64_t>& bits = due_[phase];
    for (size_t w = 0; w < bits.size(); ++w) {
      uint64_t seen = 0;
      while (const uint64_t left = bits[w] & ~seen) {
        const int b = std::countr_zero(left);
        seen = b == 63 ? ~uint64_t{0} : (uint64_t{2} << b) - 1;
        visit(*components_[w * 64 + b]);
      }
    }
  }

 private:
  void Set(Phase phase, size_t i, bool due);

  std::vector<Component*> components_;
  std::vector<uint64_t> due_[kPhases];
};

}  // namespace engine
