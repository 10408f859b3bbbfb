#pragma once
// The consistency check, two ways.
//
// Against the master: each client's records and round list must equal the master's at the
// same point of the room's event stream, right after a player-list broadcast (event 1) and
// at each round end (event 7 with Ending). A master whose own list has moved on by the time its
// broadcast comes back to it (players listed meanwhile) holds more than that broadcast: there
// the others are held against the broadcast, and the lists meet again at a later point.
//
// Round lists are held against the master's as it stood at that point of the stream: where the
// master's own player list comes back after it closed a round whose close has not yet reached
// the others, only the records are compared there; the round's list is compared at the round's
// end, where every client holds the list the master closed it with.
//
// Against the truth: clients that all agree can all be wrong, so each client's records are also
// held against the room's members as the room service has them. Once joins and leaves have had
// time to settle (`grace`), every member has exactly one record and no record names an actor
// who is not in the room.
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
  // `grace`: seconds a record may be missing or left over while players join and leave.
  explicit ConsistencyChecker(std::function<void(const Seen&)> report, double grace = 6.0)
      : report_(std::move(report)), grace_(grace) {}

  // A client's point; a point whose sender is the client itself is the master's own.
  void Add(int room, int32_t client, const SyncPoint& point);
  // `client`'s records at `t` against the room's members at `t`.
  void CheckMembers(int room, int32_t client, double t, const std::vector<int32_t>& members,
                    const std::vector<RecordView>& records);

  // Starts `client`'s room checks afresh (a phone back from a pause, that saw nothing meanwhile).
  void ForgetMembers(int room, int32_t client) { memberProblems_.erase({room, client}); }

  uint64_t Compared() const { return compared_; }
  // Of those, points held against the master's broadcast (see above).
  uint64_t AgainstBroadcast() const { return againstBroadcast_; }
  uint64_t MemberChecks() const { return memberChecks_; }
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

  // Since when a client has had one problem with the room's members, and whether it was told.
  struct MemberProblem {
    double since = 0;
    std::string detail;
    bool told = false;
  };
  // (room, client) -> (actor, what is wrong) -> the problem
  using Problems = std::map<std::pair<int32_t, int>, MemberProblem>;

  std::function<void(const Seen&)> report_;
  double grace_;
  std::map<int, Room> rooms_;
  std::map<std::pair<int, int32_t>, Problems> memberProblems_;
  uint64_t compared_ = 0, againstBroadcast_ = 0, memberChecks_ = 0, divergences_ = 0, skipped_ = 0;
};

// What is wrong with `records` against the room's `members`: each member without exactly one
// record, each record of an actor who is not a member. Keyed by actor and kind (0 no record,
// 1 several, 2 not a member), with the words for people.
std::map<std::pair<int32_t, int>, std::string> MembersDifference(
    const std::vector<RecordView>& records, const std::vector<int32_t>& members);

// The first difference between two record lists, or "" when they agree.
std::string RecordsDifference(const std::vector<RecordView>& mine,
                              const std::vector<RecordView>& master);
// The first difference between two round lists, or "".
std::string RoundsDifference(const RoundsView& mine, const RoundsView& master);

}  // namespace sim
