#pragma once
// The consistency check: each client's records and round list must equal the master's at the
// same point of the room's event stream, right after a player-list broadcast (event 1) and
// at each round end (event 7 with Ending).
//
// The server relays a sender's events to every member in one order, the sender's own copy
// included, so "the same point" is the same count of that sender's events. A client that
// joined late has counted fewer; its offset is fixed at its first player-list broadcast, whose
// exact payload the master also handled. Points wait until both sides have them (over a real
// network the master may see its own broadcast after the others).
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>

#include "sim/observer.h"
#include "sim/seen.h"

namespace sim {

class ConsistencyChecker {
 public:
  // Each divergence is reported through `report` as a Seen of the client that diverged.
  explicit ConsistencyChecker(std::function<void(const Seen&)> report)
      : report_(std::move(report)) {}

  // A client's point; a point whose sender is the client itself is the master's own.
  void Add(int room, int32_t client, const SyncPoint& point);

  uint64_t Compared() const { return compared_; }
  uint64_t Divergences() const { return divergences_; }
  // Points that found nothing to compare with: before a late joiner's first broadcast, or
  // still waiting when the run ended.
  uint64_t Unchecked() const;

 private:
  struct Follower {
    std::deque<SyncPoint> waiting;
    std::optional<int64_t> offset;  // master ordinal - this client's ordinal
  };
  struct Room {
    std::map<int32_t, std::map<uint64_t, SyncPoint>> own;       // sender -> ordinal -> point
    std::map<std::pair<int32_t, int32_t>, Follower> followers;  // (client, sender)
  };

  void Resolve(int room, int32_t client, int32_t sender, Room& r, Follower& f);
  void Compare(int room, int32_t client, const SyncPoint& mine, const SyncPoint& master);
  void Diverged(int room, int32_t client, const SyncPoint& mine, const SyncPoint& master,
                std::string detail);

  std::function<void(const Seen&)> report_;
  std::map<int, Room> rooms_;
  uint64_t compared_ = 0, divergences_ = 0, skipped_ = 0;
};

// The first difference between two record lists, or "" when they agree.
std::string RecordsDifference(const std::vector<RecordView>& mine,
                              const std::vector<RecordView>& master);
// The first difference between two round lists, or "".
std::string RoundsDifference(const RoundsView& mine, const RoundsView& master);

}  // namespace sim
