// The consistency check on its own: points of a master and its clients, lined up by the
// master's event count, with a late joiner, a master that sees its own broadcast late, and
// corrupted records or round lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/consistency.h"

namespace {

using sim::RecordView;
using sim::SyncPoint;

std::vector<RecordView> Records(int kills) {
  return {RecordView{1, "Ann", static_cast<int32_t>(kills), 0, "Hunter", true, true, 0, 0},
          RecordView{2, "Bob", 0, 1, "Prop", false, false, 42, 0}};
}

SyncPoint Point(uint64_t ordinal, uint8_t code, std::string key, int kills = 1, int rounds = 1) {
  SyncPoint p;
  p.t = static_cast<double>(ordinal);
  p.sender = 1;
  p.ordinal = ordinal;
  p.code = code;
  p.payloadKey = std::move(key);
  p.records = Records(kills);
  p.rounds.current = rounds;
  p.rounds.entries.assign(static_cast<size_t>(rounds), sim::RoundEntry{true, 0, 0});
  return p;
}

struct Checker {
  std::vector<sim::Seen> reports;
  sim::ConsistencyChecker check{[this](const sim::Seen& s) { reports.push_back(s); }};
  const sim::DivergenceSeen& Divergence(size_t i) const {
    return std::get<sim::DivergenceSeen>(reports.at(i).what);
  }
};

TEST(SimConsistency, AgreeingClientsAreCompared) {
  Checker c;
  c.check.Add(1, 1, Point(1, 1, "[list a]"));
  c.check.Add(1, 2, Point(1, 1, "[list a]"));
  c.check.Add(1, 1, Point(5, 7, "[int32 3]"));
  c.check.Add(1, 2, Point(5, 7, "[int32 3]"));
  EXPECT_EQ(c.check.Compared(), 2u);
  EXPECT_EQ(c.check.Divergences(), 0u);
  EXPECT_TRUE(c.reports.empty());
  EXPECT_EQ(c.check.Unchecked(), 0u);
}

TEST(SimConsistency, CorruptedStateIsADivergence) {
  struct Case {
    SyncPoint mine;
    const char* at;
    const char* detail;
  };
  SyncPoint kills = Point(5, 7, "[int32 3]", /*kills=*/2);
  SyncPoint rounds = Point(5, 7, "[int32 3]", 1, /*rounds=*/2);
  SyncPoint dropped = Point(5, 7, "[int32 3]");
  dropped.records.pop_back();
  SyncPoint name = Point(2, 1, "[list b]");
  name.records[1].username = "Bobby";
  const std::vector<Case> cases = {
      {kills, "round end", "actor 1 kills is 2, the master's 1"},
      {rounds, "round end", "current round 2, the master's 1"},
      {dropped, "round end", "players [1] against the master's [1, 2]"},
      {name, "player list", "actor 2 username is Bobby, the master's Bob"},
  };
  for (const Case& k : cases) {
    Checker c;
    c.check.Add(1, 1, Point(1, 1, "[list a]"));
    c.check.Add(1, 1, Point(2, 1, "[list b]"));
    c.check.Add(1, 1, Point(5, 7, "[int32 3]"));
    c.check.Add(1, 2, Point(1, 1, "[list a]"));  // agrees, and lines the client up
    c.check.Add(1, 2, k.mine);
    ASSERT_EQ(c.check.Divergences(), 1u) << k.detail;
    ASSERT_EQ(c.reports.size(), 1u);
    EXPECT_EQ(c.reports[0].client, 2);
    EXPECT_EQ(c.reports[0].room, 1);
    EXPECT_EQ(c.Divergence(0).at, k.at);
    EXPECT_EQ(c.Divergence(0).master, 1);
    EXPECT_EQ(c.Divergence(0).detail, k.detail);
  }
}

TEST(SimConsistency, WaitsForTheMastersOwnPoint) {
  // Over a real network the master may handle its own broadcast after the others did.
  Checker c;
  c.check.Add(1, 2, Point(1, 1, "[list a]", 2));
  EXPECT_EQ(c.check.Compared(), 0u);
  EXPECT_EQ(c.check.Unchecked(), 1u);
  c.check.Add(1, 1, Point(1, 1, "[list a]", 1));
  EXPECT_EQ(c.check.Compared(), 1u);
  EXPECT_EQ(c.check.Divergences(), 1u);
  EXPECT_EQ(c.check.Unchecked(), 0u);
}

TEST(SimConsistency, LateJoinerIsLinedUpByItsFirstBroadcast) {
  Checker c;
  // The master has handled 40 of its own events when the joiner's first broadcast comes.
  c.check.Add(1, 1, Point(3, 1, "[list a]"));
  c.check.Add(1, 1, Point(20, 7, "[int32 3]"));
  c.check.Add(1, 1, Point(41, 1, "[list a b]"));
  c.check.Add(1, 1, Point(60, 7, "[int32 3]", 4));
  // Its own count starts at its joining: 1 here is the master's 41.
  c.check.Add(1, 3, Point(1, 1, "[list a b]"));
  c.check.Add(1, 3, Point(20, 7, "[int32 3]", 4));
  EXPECT_EQ(c.check.Compared(), 2u);
  EXPECT_EQ(c.check.Divergences(), 0u);
  // A round end before any broadcast has nothing to line up with.
  c.check.Add(1, 4, Point(2, 7, "[int32 3]"));
  EXPECT_EQ(c.check.Unchecked(), 1u);
  EXPECT_EQ(c.check.Divergences(), 0u);
}

TEST(SimConsistency, AJoinerNotYetToldTheRoundsHasOnlyItsRecordsCompared) {
  Checker c;
  c.check.Add(1, 1, Point(41, 1, "[list a b]", 1, /*rounds=*/1));
  c.check.Add(1, 1, Point(42, 1, "[list a b c]", 1, /*rounds=*/1));
  // Mid-round: another list reaches the joiner before the round list that answers its arrival.
  SyncPoint untold = Point(1, 1, "[list a b]", 1, /*rounds=*/0);
  untold.roundsTold = false;
  c.check.Add(1, 3, untold);
  EXPECT_EQ(c.check.Divergences(), 0u);
  // Its records still count, and once told, so do its rounds.
  SyncPoint records = Point(2, 1, "[list a b c]", /*kills=*/2, 1);
  records.roundsTold = false;
  c.check.Add(1, 3, records);
  EXPECT_EQ(c.check.Divergences(), 1u);
  c.check.Add(1, 1, Point(43, 1, "[list a b c d]", 1, /*rounds=*/1));
  c.check.Add(1, 3, Point(3, 1, "[list a b c d]", 1, /*rounds=*/0));
  EXPECT_EQ(c.check.Divergences(), 2u);
  EXPECT_EQ(c.check.Compared(), 3u);
}

TEST(SimConsistency, ARoundClosedWhileTheMastersListIsOnItsWayIsComparedAtTheRoundsEnd) {
  // The master lists a joiner, then closes round 1 before its list comes back: at its own point
  // it holds the closed round's entry, which reaches the others after the list.
  SyncPoint closed = Point(2, 1, "[list b]");
  closed.rounds.entries.push_back(sim::RoundEntry{false, 0, 0});
  closed.closeOnItsWay = true;
  SyncPoint end = Point(3, 7, "[int32 3]");
  end.rounds.entries.push_back(sim::RoundEntry{false, 0, 0});
  const struct {
    const char* what;
    SyncPoint atList, atEnd;
    const char* detail;  // of the one divergence, or null
  } cases[] = {
      {"the others hold the list as it stood", Point(2, 1, "[list b]"), end, nullptr},
      {"a wrong list at the round's end", Point(2, 1, "[list b]"), Point(3, 7, "[int32 3]"),
       "1 round entries, the master's 2"},
      {"wrong records at the list", Point(2, 1, "[list b]", /*kills=*/3), end,
       "actor 1 kills is 3, the master's 1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Checker c;
    c.check.Add(1, 1, Point(1, 1, "[list a]"));
    c.check.Add(1, 1, closed);
    c.check.Add(1, 1, end);
    c.check.Add(1, 2, Point(1, 1, "[list a]"));
    c.check.Add(1, 2, k.atList);
    c.check.Add(1, 2, k.atEnd);
    EXPECT_EQ(c.check.Compared(), 3u);
    if (!k.detail) {
      EXPECT_EQ(c.check.Divergences(), 0u);
      continue;
    }
    ASSERT_EQ(c.check.Divergences(), 1u);
    EXPECT_NE(c.Divergence(0).detail.find(k.detail), std::string::npos) << c.Divergence(0).detail;
  }
}

TEST(SimConsistency, AnEventTheMasterNeverHandledSoIsADivergence) {
  Checker c;
  c.check.Add(1, 1, Point(1, 1, "[list a]"));
  c.check.Add(1, 2, Point(1, 1, "[list a]"));
  c.check.Add(1, 1, Point(9, 7, "[int32 3]"));
  // The client counts this round end as the master's 8th event, where the master had none.
  c.check.Add(1, 2, Point(8, 7, "[int32 3]"));
  EXPECT_EQ(c.check.Divergences(), 1u);
  EXPECT_NE(c.Divergence(0).detail.find("did not handle"), std::string::npos);
}

TEST(SimConsistency, WhereTheMastersOwnListHasMovedOnTheOthersAreHeldAgainstItsBroadcast) {
  // A player was listed while the master's first list was on its way back to it.
  SyncPoint own = Point(1, 1, "[list a]");
  own.sent = own.records;
  own.records.push_back(RecordView{3, "Cat", 0, 0, "Prop", false, true, 0, 0});
  SyncPoint wrong = Point(1, 1, "[list a]");
  wrong.records[1].deaths = 7;
  const struct {
    SyncPoint theirs;
    uint64_t divergences;
  } cases[] = {{Point(1, 1, "[list a]"), 0}, {wrong, 1}};
  for (const auto& k : cases) {
    Checker c;
    c.check.Add(1, 1, own);
    c.check.Add(1, 2, k.theirs);
    EXPECT_EQ(c.check.Compared(), 1u);
    EXPECT_EQ(c.check.AgainstBroadcast(), 1u);
    EXPECT_EQ(c.check.Divergences(), k.divergences);
  }
  // Held against the master's own records instead, the agreeing client would diverge.
  Checker d;
  own.sent.reset();
  d.check.Add(1, 1, own);
  d.check.Add(1, 2, Point(1, 1, "[list a]"));
  EXPECT_EQ(d.check.Divergences(), 1u);
}

std::vector<RecordView> Of(std::initializer_list<int32_t> actors) {
  std::vector<RecordView> out;
  for (int32_t a : actors) out.push_back(RecordView{a, "x", 0, 0, "Hunter", true, true, 0, 0});
  return out;
}

TEST(SimConsistency, RecordsAreHeldAgainstTheRoomsMembers) {
  const struct {
    std::vector<RecordView> records;
    std::vector<int32_t> members;
    std::vector<std::string> details;
  } cases[] = {
      {Of({1, 2, 3}), {1, 2, 3}, {}},
      {Of({1, 3}), {1, 2, 3}, {"actor 2 is in the room and has no record"}},
      {Of({1, 2, 2, 3}), {1, 2, 3}, {"actor 2 has 2 records"}},
      {Of({1, 2, 9}), {1, 2}, {"a record names actor 9, who is not in the room"}},
      {Of({}), {4}, {"actor 4 is in the room and has no record"}},
      {Of({1, 1, 5}), {1, 2},
       {"actor 1 has 2 records", "actor 2 is in the room and has no record",
        "a record names actor 5, who is not in the room"}},
  };
  for (const auto& k : cases) {
    std::vector<std::string> details;
    for (const auto& [key, text] : sim::MembersDifference(k.records, k.members))
      details.push_back(text);
    std::sort(details.begin(), details.end());
    std::vector<std::string> expected = k.details;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(details, expected) << k.records.size() << " records";
  }
}

TEST(SimConsistency, AMissingRecordIsADivergenceOnlyOnceItOutlastsTheGrace) {
  Checker c;
  c.check = sim::ConsistencyChecker([&c](const sim::Seen& s) { c.reports.push_back(s); }, 5.0);
  // A joiner is not listed for 4 s, then is: that is a join settling.
  for (int t = 0; t <= 4; ++t) c.check.CheckMembers(1, 1, t, {1, 2, 3}, Of({1, 2}));
  c.check.CheckMembers(1, 1, 5, {1, 2, 3}, Of({1, 2, 3}));
  EXPECT_EQ(c.check.Divergences(), 0u);
  // A record that stays gone is told once, after the grace, for that client.
  for (int t = 10; t <= 20; ++t) c.check.CheckMembers(1, 1, t, {1, 2, 3}, Of({1, 3}));
  ASSERT_EQ(c.check.Divergences(), 1u);
  ASSERT_EQ(c.reports.size(), 1u);
  EXPECT_EQ(c.reports[0].t, 16);
  EXPECT_EQ(c.reports[0].client, 1);
  EXPECT_EQ(c.Divergence(0).at, "room check");
  EXPECT_EQ(c.Divergence(0).master, 0);
  EXPECT_EQ(c.Divergence(0).detail, "actor 2 is in the room and has no record for 6.0 s");
  // Another client's lists have problems of their own.
  for (int t = 10; t <= 16; ++t) c.check.CheckMembers(1, 3, t, {1, 2, 3}, Of({1, 2, 3, 7}));
  EXPECT_EQ(c.check.Divergences(), 2u);
  EXPECT_EQ(c.check.MemberChecks(), 6u + 11u + 7u);
}

TEST(SimConsistency, RoomsAreSeparate) {
  Checker c;
  c.check.Add(1, 1, Point(1, 1, "[list a]", 1));
  c.check.Add(2, 1, Point(1, 1, "[list a]", 5));
  c.check.Add(2, 2, Point(1, 1, "[list a]", 5));
  c.check.Add(1, 2, Point(1, 1, "[list a]", 1));
  EXPECT_EQ(c.check.Compared(), 2u);
  EXPECT_EQ(c.check.Divergences(), 0u);
}

}  // namespace
