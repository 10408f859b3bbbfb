#pragma once
// Timed routines: C++20 coroutines owned by a component and resumed by the App once per frame.
//
//   Routine Blink() {
//     for (;;) { co_await Seconds(0.5f); ... }   // game time: time scale 0 holds it
//   }
//   StartCoroutine(Blink());
//
// A routine's frame belongs to its component: it is destroyed when the routine is stopped,
// when the object is deactivated or destroyed, so it never resumes on a dead `this`.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class App;
class Component;
struct LifeToken;
using RoutineId = uint64_t;

struct RoutineWait {
  enum class Kind : uint8_t { None, NextFrame, GameTime, RealTime, Until, Child };
  Kind kind = Kind::None;
  double until = 0;                 // GameTime / RealTime: resume once the clock reaches it
  uint64_t after_frame = 0;         // never resume in the frame that started the wait
  std::function<bool()> predicate;  // Until
  RoutineId child = 0;              // Child
};

class Routine {
 public:
  struct promise_type {
    RoutineWait wait;
    App* app = nullptr;
    Component* owner = nullptr;
    RoutineId id = 0;
    std::exception_ptr error;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  ~Routine() { Reset(); }

  Handle Release() { return std::exchange(handle_, nullptr); }

  // `co_await Child()` inside a routine runs Child as a routine of the same component and
  // resumes the caller when it has finished.
  struct ChildAwaiter {
    Handle child;
    RoutineId child_id = 0;
    bool await_ready() const noexcept { return !child; }
    bool await_suspend(Handle parent);
    void await_resume() const noexcept {}
  };
  ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = nullptr;
  }
  Handle handle_;
};

// Waits `seconds` of scaled game time (at least one frame).
struct Seconds {
  double seconds;
  explicit Seconds(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Waits `seconds` of unscaled time (at least one frame).
struct SecondsRealtime {
  double seconds;
  explicit SecondsRealtime(double s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes in the next frame's routine phase.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

// Resumes in the first routine phase (from the next frame on) in which `predicate` holds.
struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

class RoutineScheduler {
 public:
  explicit RoutineScheduler(App& app) : app_(app) {}
  ~RoutineScheduler();

  // Runs `routine` now until its first wait. Returns 0 when it finished at once.
  RoutineId Start(Component& owner, Routine routine, RoutineId parent = 0);
  void Stop(RoutineId id);
  void StopAll(const Component& owner);
  bool IsRunning(RoutineId id) const;
  size_t Count() const;

  // The routine phase of a frame: resumes every routine whose wait is over.
  void Step();

 private:
  friend struct Routine::ChildAwaiter;
  struct Entry {
    RoutineId id;
    RoutineId parent;
    Component* owner;
    std::shared_ptr<LifeToken> owner_token;
    Routine::Handle handle;  // null once finished or stopped
  };
  bool Due(const Entry& entry) const;
  // Resumes one entry; returns false when the routine has ended (and was cleaned up).
  void Resume(size_t index);
  void Finish(Entry& entry);
  Entry* FindEntry(RoutineId id);
  const Entry* FindEntry(RoutineId id) const;
  void Compact();

  App& app_;
  std::vector<Entry> entries_;
  std::vector<RoutineId> running_;  // stack of routines executing right now
  RoutineId next_id_ = 1;
  int stepping_ = 0;
};

}  // namespace engine
