/*
 * Plays the rooms of a run in parallel and sums up how they went. RunRoomsOnThreads sizes the
 * result list, then its workers draw room indices from an atomic counter, and PlayRoom fills the
 * matching slot from a Runner of its own, with a Tally counting what the clients saw. Results are
 * read only after the joins, so the slots need no lock. ThreadedRun derives totals and one exit
 * status from them, which RunThreaded prints and returns.
 */
#include "sim/threads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "sim/runner.h"
#include "sim/story.h"

namespace sim {

namespace {

// Counts what a room's clients saw that the figures name.
class Tally {
 public:
  // Keeps a reference to the figures, so they must outlive the Runner's use of the tap; PlayRoom
  // declares them before the Runner for that.
  Tally(RoomFigures& f, int rounds) : f_(f), rounds_(rounds) {}
  void operator()(const Seen& seen) {
    if (const auto* d = std::get_if<DivergenceSeen>(&seen.what)) {
      if (d->master != 0) return;  // against a master: counted as a divergence only
      // The kind is told by the wording alone: this phrase has to match the checker's text, and
      // any other room-check divergence counts as a lost record.
      if (d->detail.find("not in the room") != std::string::npos)
        ++f_.ghostRecords;
      else
        ++f_.lostRecords;
    } else if (const auto* r = std::get_if<ResultSeen>(&seen.what)) {
      // Counted per client until its game result. With three rounds a match, a fourth round result
      // adds one, and two clients seeing it add two.
      int& n = roundsThisMatch_[seen.client];
      if (r->game) {
        n = 0;
      } else if (++n > rounds_) {
        ++f_.roundsClosedTwice;
      }
    }
  }

 private:
  RoomFigures& f_;
  int rounds_;
  std::map<int32_t, int> roundsThisMatch_;
};

RoomFigures PlayRoom(const SimOptions& all, int room) {
  RoomFigures f;
  f.room = room;
  f.seed = all.seed + static_cast<uint64_t>(room - 1);
  SimOptions o = all;
  o.rooms = 1;
  // The copy describes a plain one-room run. Progress is off because the bars of several workers
  // would overwrite each other on one terminal.
  o.threads = 0;
  o.seed = f.seed;
  o.progress = false;
  std::ostringstream story;
  Runner runner(o, story);
  runner.SetTap(Tally(f, o.rounds));
  f.status = runner.Run();
  f.simulated = runner.Now();
  f.compared = runner.Checker().Compared();
  f.memberChecks = runner.Checker().MemberChecks();
  f.divergences = runner.Checker().Divergences();
  f.stuck = f.status == kExitUnfinished;
  f.story = story.str();
  return f;
}

}  // namespace

namespace {
template <class T>
T SumOf(const std::vector<RoomFigures>& rooms, T RoomFigures::*field) {
  // The member pointer lets one loop serve both the integer counters and the simulated seconds.
  T sum{};
  for (const RoomFigures& r : rooms) sum += r.*field;
  return sum;
}
}  // namespace

uint64_t ThreadedRun::Divergences() const { return SumOf(rooms, &RoomFigures::divergences); }
uint64_t ThreadedRun::LostRecords() const { return SumOf(rooms, &RoomFigures::lostRecords); }
uint64_t ThreadedRun::GhostRecords() const { return SumOf(rooms, &RoomFigures::ghostRecords); }
uint64_t ThreadedRun::RoundsClosedTwice() const {
  return SumOf(rooms, &RoomFigures::roundsClosedTwice);
}
int ThreadedRun::Stuck() const {
  return static_cast<int>(std::count_if(rooms.begin(), rooms.end(),
                                        [](const RoomFigures& r) { return r.stuck; }));
}
double ThreadedRun::Simulated() const { return SumOf(rooms, &RoomFigures::simulated); }
int ThreadedRun::Status() const {
  int worst = kExitOk;
  for (const RoomFigures& r : rooms) {
    // The first usage or unfinished status in room order wins at once. A divergence is only
    // remembered, as a later room may still be unfinished. A round closed twice counts as a
    // divergence even when the room itself ended with kExitOk.
    if (r.status == kExitUsage || r.status == kExitUnfinished) return r.status;
    if (r.status != kExitOk || r.roundsClosedTwice > 0) worst = kExitDivergence;
  }
  return worst;
}

ThreadedRun RunRoomsOnThreads(const SimOptions& options, int threads) {
  ThreadedRun run;
  std::string why;
  if (!options.server.empty())
    why = "--threads plays rooms on embedded servers, not on --server";
  else if (!options.json.empty())
    why = "--threads writes no JSON lines";
  if (!why.empty()) {
    // Its room stays 0, which is how RunThreaded tells a refused run from a played room, numbered
    // from 1.
    RoomFigures f;
    f.status = kExitUsage;
    f.story = why;
    run.rooms.push_back(f);
    return run;
  }
  // Sized before the threads start: each worker assigns to a different element and the vector
  // never reallocates under them.
  run.rooms.resize(static_cast<size_t>(options.rooms));
  std::atomic<int> next{0};
  const auto start = std::chrono::steady_clock::now();
  auto work = [&] {
    // The increment hands each index to one worker only. Which worker gets it may vary, but the
    // slot depends on the room alone.
    for (int i = next++; i < options.rooms; i = next++)
      run.rooms[static_cast<size_t>(i)] = PlayRoom(options, i + 1);
  };
  std::vector<std::thread> pool;
  // Eight threads for three rooms become three, and zero becomes one. The inner max keeps the
  // upper bound from falling below the lower one, which clamp doesn't allow.
  const int n = std::clamp(threads, 1, std::max(1, options.rooms));
  for (int t = 0; t < n; ++t) pool.emplace_back(work);
  for (std::thread& t : pool) t.join();
  run.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

int RunThreaded(const SimOptions& options, std::ostream& out) {
  const ThreadedRun run = RunRoomsOnThreads(options, options.threads);
  if (run.rooms.size() == 1 && run.rooms[0].status == kExitUsage && run.rooms[0].room == 0) {
    out << "prophunt-sim: " << run.rooms[0].story << "\n";
    return kExitUsage;
  }
  for (const RoomFigures& r : run.rooms) {
    if (options.story) {
      std::istringstream lines(r.story);
      for (std::string line; std::getline(lines, line);)
        out << fmt::format("room {}: {}\n", r.room, line);
    }
    if (r.status != kExitOk || r.roundsClosedTwice > 0)
      out << fmt::format(
          "room {} (seed {}): exit {}, {} divergence{}, {} lost and {} ghost records, {} round{} "
          "closed twice{}\n",
          r.room, r.seed, r.status, r.divergences, r.divergences == 1 ? "" : "s", r.lostRecords,
          r.ghostRecords, r.roundsClosedTwice, r.roundsClosedTwice == 1 ? "" : "s",
          r.stuck ? ", stuck" : "");
  }
  // Simulated time is added up over the rooms, so the rate is that of the whole pool: four rooms
  // of 600 s in 10 s of wall time give 240.
  out << fmt::format(
      "prophunt-sim: {} room{} on {} thread{}: {} divergences, {} lost and {} ghost records, {} "
      "rounds closed twice, {} stuck; simulated {} in {:.2f} s of wall time ({:.0f} simulated "
      "seconds per wall second)\n",
      run.rooms.size(), run.rooms.size() == 1 ? "" : "s", options.threads,
      options.threads == 1 ? "" : "s", run.Divergences(), run.LostRecords(), run.GhostRecords(),
      run.RoundsClosedTwice(), run.Stuck(), Stamp(run.Simulated()), run.wallSeconds,
      run.wallSeconds > 0 ? run.Simulated() / run.wallSeconds : 0.0);
  out.flush();
  return run.Status();
}

}  // namespace sim
