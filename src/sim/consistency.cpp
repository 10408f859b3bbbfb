/*
 * Holds each client's records against the master's at matching points of the event stream, and
 * against the room's member list. Add keeps a sender's own points as the reference and queues the
 * other clients' points. Resolve lines each queue up with the reference by an ordinal offset and
 * passes the pairs to Compare. Differences go through Diverged, which counts them and reports
 * them. CheckMembers works apart from this, on its own state for each room and client, and reports
 * a problem only once it has lasted.
 */
#include "sim/consistency.h"

#include <algorithm>

#include <fmt/format.h>

namespace sim {

namespace {

// Keeps the records' own order, so two lists with the same players in another order read
// differently, as [1, 2] and [2, 1].
std::string Actors(const std::vector<RecordView>& records) {
  std::vector<int32_t> actors;
  for (const RecordView& r : records) actors.push_back(r.actor);
  return fmt::format("[{}]", fmt::join(actors, ", "));
}

template <class T>
std::string Field(const char* name, int32_t actor, const T& mine, const T& master) {
  return fmt::format("actor {} {} is {}, the master's {}", actor, name, mine, master);
}

}  // namespace

// Compares by position, so both sides must list the players in the same order; another order
// counts as a difference in players. Stops at the first field that differs, so one call names one
// problem even when several exist.
std::string RecordsDifference(const std::vector<RecordView>& mine,
                              const std::vector<RecordView>& master) {
  if (mine.size() != master.size())
    return fmt::format("players {} against the master's {}", Actors(mine), Actors(master));
  for (size_t i = 0; i < mine.size(); ++i) {
    const RecordView& a = mine[i];
    const RecordView& b = master[i];
    if (a.actor != b.actor)
      return fmt::format("players {} against the master's {}", Actors(mine), Actors(master));
    if (a.username != b.username) return Field("username", a.actor, a.username, b.username);
    if (a.kills != b.kills) return Field("kills", a.actor, a.kills, b.kills);
    if (a.deaths != b.deaths) return Field("deaths", a.actor, a.deaths, b.deaths);
    if (a.team != b.team) return Field("team", a.actor, a.team, b.team);
    if (a.red != b.red) return Field("red", a.actor, a.red, b.red);
    if (a.alive != b.alive) return Field("alive", a.actor, a.alive, b.alive);
    if (a.propTime != b.propTime) return Field("propTime", a.actor, a.propTime, b.propTime);
    if (a.score != b.score) return Field("score", a.actor, a.score, b.score);
  }
  return {};
}

// The entry counts are compared before the loop, which indexes the master's entries by this
// client's count.
std::string RoundsDifference(const RoundsView& mine, const RoundsView& master) {
  if (mine.current != master.current)
    return fmt::format("current round {}, the master's {}", mine.current, master.current);
  if (mine.entries.size() != master.entries.size())
    return fmt::format("{} round entries, the master's {}", mine.entries.size(),
                       master.entries.size());
  for (size_t i = 0; i < mine.entries.size(); ++i) {
    const RoundEntry& a = mine.entries[i];
    const RoundEntry& b = master.entries[i];
    if (a != b)
      return fmt::format("round entry {} is (red {}, {}:{}), the master's (red {}, {}:{})", i,
                         a.red, a.redScore, a.blueScore, b.red, b.redScore, b.blueScore);
  }
  return {};
}

// Records are counted per actor first, then checked from both sides. With members 1 and 2 and
// records of actors 1, 1 and 3, the result has keys {1, 1}, {2, 0} and {3, 2}. An actor outside
// the room gets kind 2 alone, however many records name it.
std::map<std::pair<int32_t, int>, std::string> MembersDifference(
    const std::vector<RecordView>& records, const std::vector<int32_t>& members) {
  std::map<int32_t, int> count;
  for (const RecordView& r : records) ++count[r.actor];
  std::map<std::pair<int32_t, int>, std::string> out;
  for (int32_t actor : members) {
    const int n = count.count(actor) ? count[actor] : 0;
    if (n == 0) out[{actor, 0}] = fmt::format("actor {} is in the room and has no record", actor);
    if (n > 1) out[{actor, 1}] = fmt::format("actor {} has {} records", actor, n);
  }
  for (const auto& [actor, n] : count)
    if (std::find(members.begin(), members.end(), actor) == members.end())
      out[{actor, 2}] = fmt::format("a record names actor {}, who is not in the room", actor);
  return out;
}

void ConsistencyChecker::CheckMembers(int room, int32_t client, double t,
                                      const std::vector<int32_t>& members,
                                      const std::vector<RecordView>& records) {
  ++memberChecks_;
  Problems& problems = memberProblems_[{room, client}];
  const auto now = MembersDifference(records, members);
  // A problem absent from this check loses its start time, so one that comes back later has to
  // last the whole grace again.
  std::erase_if(problems, [&](const auto& p) { return !now.count(p.first); });
  for (const auto& [key, detail] : now) {
    // An existing entry keeps its first time. With a grace of 6, a problem first seen at 10 is
    // still silent at 16 and is told at 16.5 as lasting 6.5 s. After that it stays silent until it
    // has gone away and come back.
    MemberProblem& p = problems.try_emplace(key, MemberProblem{t, detail, false}).first->second;
    if (p.told || t - p.since <= grace_) continue;
    p.told = true;
    ++divergences_;
    if (!report_) continue;
    DivergenceSeen d;
    d.at = "room check";
    // Uses the words of this check, not the stored ones, as an actor's record count may have
    // changed since the problem began.
    d.detail = fmt::format("{} for {:.1f} s", detail, t - p.since);
    report_(Seen{t, room, client, std::move(d)});
  }
}

void ConsistencyChecker::Add(int room, int32_t client, const SyncPoint& point) {
  Room& r = rooms_[room];
  if (client == point.sender) {
    r.own[point.sender][point.ordinal] = point;
    // The new reference point may be what several clients are waiting for, so each queue on this
    // sender is tried again.
    for (auto& [key, follower] : r.followers)
      if (key.second == point.sender) Resolve(room, key.first, key.second, r, follower);
    return;
  }
  // Queue and offset belong to the pair of client and sender, so when the master changes, the
  // client is lined up afresh with the new one.
  Follower& f = r.followers[{client, point.sender}];
  f.waiting.push_back(point);
  Resolve(room, client, point.sender, r, f);
}

// Takes points strictly from the front and stops at the first one whose reference has not arrived,
// leaving it and those behind it for a later Add.
void ConsistencyChecker::Resolve(int room, int32_t client, int32_t sender, Room& r, Follower& f) {
  std::map<uint64_t, SyncPoint>& own = r.own[sender];
  while (!f.waiting.empty()) {
    // Refers into the queue, so the point may be popped only after its last use.
    const SyncPoint& mine = f.waiting.front();
    if (!f.offset) {
      if (mine.code != 1) {
        ++skipped_;  // nothing to line it up with yet
        f.waiting.pop_front();
        continue;
      }
      // The master's earliest handling of this exact broadcast at or after this point.
      auto match = std::find_if(own.lower_bound(mine.ordinal), own.end(), [&](const auto& entry) {
        return entry.second.code == 1 && entry.second.payloadKey == mine.payloadKey;
      });
      if (match == own.end()) return;  // the master has not handled it yet
      // If this client's point 3 matches the master's point 10, the offset is 7, and its point 5
      // is later held against 12. The search began at the client's own ordinal, so the offset is
      // not negative.
      f.offset = static_cast<int64_t>(match->first) - static_cast<int64_t>(mine.ordinal);
    }
    const uint64_t at = static_cast<uint64_t>(static_cast<int64_t>(mine.ordinal) + *f.offset);
    auto it = own.find(at);
    if (it == own.end()) {
      // The master has passed that point without a matching one: the streams differ.
      if (!own.empty() && own.rbegin()->first > at) {
        // Stands in for the absent reference; Diverged reads only the sender and the time from it.
        SyncPoint none;
        none.sender = sender;
        none.t = mine.t;
        Diverged(room, client, mine, none,
                 fmt::format("handled event {} as the master's event number {}, which the master "
                             "did not handle so",
                             mine.code, at));
        f.waiting.pop_front();
        continue;
      }
      // The master may still reach this point, so it keeps its place and counts as unchecked until
      // then.
      return;
    }
    Compare(room, client, mine, it->second);
    f.waiting.pop_front();
  }
}

void ConsistencyChecker::Compare(int room, int32_t client, const SyncPoint& mine,
                                 const SyncPoint& master) {
  ++compared_;
  // With different events at the same place the records would differ anyway, so only the mismatch
  // of events is told.
  if (mine.code != master.code || mine.payloadKey != master.payloadKey) {
    Diverged(
        room, client, mine, master,
        fmt::format("received event {} where the master handled event {}", mine.code, master.code));
    return;
  }
  if (master.sent) ++againstBroadcast_;
  std::string detail = RecordsDifference(mine.records, master.sent ? *master.sent : master.records);
  // Rounds are looked at only when the records agree, so a point yields at most one divergence.
  if (detail.empty() && mine.roundsTold && !master.closeOnItsWay)
    detail = RoundsDifference(mine.rounds, master.rounds);
  if (!detail.empty()) Diverged(room, client, mine, master, std::move(detail));
}

// The count rises even without a report callback. The reported time is the later of the two:
// points at 10.2 and 10.5 give 10.5.
void ConsistencyChecker::Diverged(int room, int32_t client, const SyncPoint& mine,
                                  const SyncPoint& master, std::string detail) {
  ++divergences_;
  if (!report_) return;
  DivergenceSeen d;
  d.at = mine.code == 1 ? "player list" : "round end";
  d.master = master.sender;
  d.detail = std::move(detail);
  report_(Seen{std::max(mine.t, master.t), room, client, std::move(d)});
}

// Can fall during a run, as waiting points find their reference; skipped ones stay counted.
uint64_t ConsistencyChecker::Unchecked() const {
  uint64_t n = skipped_;
  for (const auto& [id, r] : rooms_)
    for (const auto& [key, f] : r.followers) n += f.waiting.size();
  return n;
}

}  // namespace sim
