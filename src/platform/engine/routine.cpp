/*
 * Runs coroutines as timed routines: Start adds an entry and runs the routine to its first wait,
 * the awaiters record that wait in the promise, and Step checks the waits once per pass and
 * resumes the routines whose wait is over. Ended entries keep their place with a null handle until
 * Compact erases them, so indexes stay valid while routines start, stop and nest. Entry pointers
 * and references do not survive a Start, since entries_ may reallocate; ids do.
 */
#include "platform/engine/routine.h"

#include <algorithm>

#include "platform/engine/app.h"
#include "platform/engine/component.h"
#include "platform/engine/log.h"

namespace engine {

namespace {
// Accumulated frame times drift by a few ulps; a wait of 3 s must end on the frame at 3 s.
constexpr double kTimeSlack = 1e-6;
}  // namespace

// Seconds(3) awaited at game time 2 sets until to 5. Seconds(0) still waits for a later frame,
// because Due checks after_frame first.
void Seconds::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.wait = RoutineWait{};
  p.wait.kind = RoutineWait::Kind::GameTime;
  p.wait.until = p.app->Time() + seconds;
  p.wait.after_frame = p.app->FrameCount();
}

void SecondsRealtime::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.wait = RoutineWait{};
  p.wait.kind = RoutineWait::Kind::RealTime;
  p.wait.until = p.app->UnscaledTime() + seconds;
  p.wait.after_frame = p.app->FrameCount();
}

void NextFrame::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.wait = RoutineWait{};
  p.wait.kind = RoutineWait::Kind::NextFrame;
  p.wait.after_frame = p.app->FrameCount();
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.wait = RoutineWait{};
  p.wait.kind = RoutineWait::Kind::Until;
  p.wait.predicate = predicate;
  p.wait.after_frame = p.app->FrameCount();
}

// Hands the child's frame to the scheduler, which runs it at once. Start may reallocate entries_,
// but p lies in the parent's coroutine frame and stays valid.
bool Routine::ChildAwaiter::await_suspend(Handle parent) {
  auto& p = parent.promise();
  Routine routine(child);
  child = nullptr;
  child_id = p.app->Routines().Start(*p.owner, std::move(routine), p.id);
  if (child_id == 0) return false;  // finished at once: carry on without a frame's delay
  p.wait = RoutineWait{};
  p.wait.kind = RoutineWait::Kind::Child;
  p.wait.child = child_id;
  return true;
}

RoutineScheduler::~RoutineScheduler() {
  for (auto& e : entries_)
    if (e.handle) e.handle.destroy();
}

RoutineId RoutineScheduler::Start(Component& owner, Routine routine, RoutineId parent) {
  Routine::Handle h = routine.Release();
  if (!h) return 0;
  const RoutineId id = next_id_++;
  auto& p = h.promise();
  p.app = &app_;
  p.owner = &owner;
  p.id = id;
  // Listed before its first part runs, so that the routine can be found by its id and stopped from
  // inside that part.
  entries_.push_back(Entry{id, parent, &owner, owner.Token(), h});
  Resume(entries_.size() - 1);
  return FindEntry(id) && FindEntry(id)->handle ? id : 0;
}

RoutineScheduler::Entry* RoutineScheduler::FindEntry(RoutineId id) {
  for (auto& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

const RoutineScheduler::Entry* RoutineScheduler::FindEntry(RoutineId id) const {
  for (auto& e : entries_)
    if (e.id == id) return &e;
  return nullptr;
}

bool RoutineScheduler::IsRunning(RoutineId id) const {
  const Entry* e = FindEntry(id);
  return e && e->handle;
}

size_t RoutineScheduler::Count() const {
  return std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.handle; });
}

void RoutineScheduler::Finish(Entry& entry) {
  if (!entry.handle) return;
  const bool running = std::find(running_.begin(), running_.end(), entry.id) != running_.end();
  if (running) {
    // Executing right now (it stopped itself): freed once it suspends, in Resume.
    entry.owner = nullptr;
    // A coroutine may be destroyed only while it is suspended. Its children are also left alone
    // until Resume cleans up.
    return;
  }
  entry.handle.destroy();
  entry.handle = nullptr;
  // Children end with their parent.
  const RoutineId id = entry.id;
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].parent == id && entries_[i].handle) Finish(entries_[i]);
}

void RoutineScheduler::Stop(RoutineId id) {
  if (Entry* e = FindEntry(id)) Finish(*e);
}

void RoutineScheduler::StopAll(const Component& owner) {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].owner == &owner && entries_[i].handle) Finish(entries_[i]);
}

bool RoutineScheduler::Due(const Entry& e) const {
  const RoutineWait& w = e.handle.promise().wait;
  // A wait begun in frame 10 is first looked at in frame 11, whatever its kind.
  if (app_.FrameCount() <= w.after_frame && w.kind != RoutineWait::Kind::None) return false;
  switch (w.kind) {
    case RoutineWait::Kind::None:
      return true;
    case RoutineWait::Kind::NextFrame:
      return true;
    case RoutineWait::Kind::GameTime:
      return app_.Time() + kTimeSlack >= w.until;
    case RoutineWait::Kind::RealTime:
      return app_.UnscaledTime() + kTimeSlack >= w.until;
    case RoutineWait::Kind::Until:
      return w.predicate && w.predicate();
    // The child was added after its parent, so Step reaches it later in the pass: a parent whose
    // child ends there goes on in the next pass.
    case RoutineWait::Kind::Child: {
      const Entry* child = FindEntry(w.child);
      return !child || !child->handle;
    }
  }
  return true;
}

void RoutineScheduler::Resume(size_t index) {
  Routine::Handle h = entries_[index].handle;
  const RoutineId id = entries_[index].id;
  h.promise().wait = RoutineWait{};
  running_.push_back(id);
  h.resume();
  running_.pop_back();
  Entry* e = FindEntry(id);  // entries_ may have grown
  // An exception that escaped the routine waits in the promise; it is logged here and goes no
  // further, so other routines still get their turn.
  if (h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& ex) {
      LogError("routine ended by an exception: {}", ex.what());
    } catch (...) {
      LogError("routine ended by an unknown exception");
    }
  }
  if (h.done() || !e->owner) {
    // Marked as ended before the frame goes, so destructors run by destroy() already see
    // IsRunning(id) as false.
    e->handle = nullptr;
    h.destroy();
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].parent == id && entries_[i].handle) Finish(entries_[i]);
  }
}

void RoutineScheduler::Step() {
  ++stepping_;
  // Routines started during this phase already ran their first part; they wait for the next.
  const size_t count = entries_.size();
  for (size_t i = 0; i < count; ++i) {
    Entry& e = entries_[i];
    if (!e.handle) continue;
    if (!e.owner_token->object) {  // owner gone without stopping it
      Finish(e);
      continue;
    }
    if (Due(e)) Resume(i);
  }
  --stepping_;
  Compact();
}

// Erasing shifts entries, so it waits until no Step loop or running routine still relies on an
// index.
void RoutineScheduler::Compact() {
  if (stepping_ == 0 && running_.empty())
    std::erase_if(entries_, [](const Entry& e) { return !e.handle; });
}

}  // namespace engine
