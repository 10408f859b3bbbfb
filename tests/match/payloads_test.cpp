// Event payloads: exact element types through the codec, and readers that refuse a payload
// with a missing or mistyped element instead of reading a default.
#include <gtest/gtest.h>

#include "match/payloads.h"
#include "match/text_format.h"
#include "platform/room/codec.h"

namespace match {
namespace {

using common::GameState;
using common::PlayerInfo;
using common::ProfileData;
using common::RoundState;
using common::RoundsWins;
using room::MakeArray;
using room::Value;
using room::ValueArray;

// What a receiver gets: the payload after a trip through the wire codec.
ValueArray Wire(const Value& v) {
  auto decoded = room::Decode(room::Encode(v));
  EXPECT_TRUE(decoded.has_value());
  // The array is copied out because the decoded value ends with this function.
  return *decoded->If<ValueArray>();
}

TEST(MatchPayloads, NewPlayerKeepsItsElementTypes) {
  ValueArray a = Wire(payload::NewPlayer(ProfileData{"ann", 3, 40}, 7));
  ASSERT_EQ(a.size(), 8u);
  const room::ValueType want[] = {room::ValueType::String, room::ValueType::Int32,
                                  room::ValueType::Int32,  room::ValueType::Int32,
                                  room::ValueType::Int16,  room::ValueType::Int16,
                                  room::ValueType::Bool,   room::ValueType::Int32};
  // The size was asserted first, so the index stays within the eight expected types.
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].Type(), want[i]) << "element " << i;
  auto d = payload::ReadNewPlayer(a);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->profile.username, "ann");
  EXPECT_EQ(d->profile.level, 3);
  // The actor number given to the builder comes back unchanged.
  EXPECT_EQ(d->actor, 7);
  // The builder is given no alive flag, so a joining player is announced as alive by default.
  EXPECT_TRUE(d->alive);
}

// The two records differ in role, team and alive flag, so a reader that swapped or fixed one of
// these fields would fail on at least one of them.
TEST(MatchPayloads, PlayerListRoundTripsEveryFieldAndResetsScore) {
  PlayerInfo a(ProfileData{"red", 2, 5}, 1, 3, 1, RoundState::Hunter, true, false, 25);
  // Score is set to a non-zero value so that the 0 read back below shows it does not travel with
  // the list.
  a.Score = 99;
  PlayerInfo b(ProfileData{"blue", 1, 0}, 2, -1, 32767, RoundState::Prop, false, true, 0);
  ValueArray wire = Wire(payload::UpdatePlayers(GameState::Playing, {a, b}));
  // One element for the state and one nested array for each player.
  ASSERT_EQ(wire.size(), 3u);
  // Element 0 is the state, so wire[1] is the first player. Its counter must stay 16 bits wide,
  // since the readers refuse an int32 in its place.
  EXPECT_EQ(wire[1].If<ValueArray>()->at(4).Type(), room::ValueType::Int16);
  auto d = payload::ReadUpdatePlayers(wire);
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(d->state, GameState::Playing);
  ASSERT_EQ(d->players.size(), 2u);
  const PlayerInfo& r = d->players[0];
  EXPECT_EQ(r.profile.username, "red");
  EXPECT_EQ(r.actor, 1);
  EXPECT_EQ(r.kills, 3);
  EXPECT_EQ(r.Team, RoundState::Hunter);
  EXPECT_TRUE(r.PlayerTeam);
  EXPECT_FALSE(r.isAlive);
  EXPECT_EQ(r.PropTime, 25);
  EXPECT_EQ(r.Score, 0);
  // 32767 is the largest int16 and -1 needs the sign, so together they show that the narrow fields
  // keep both range and sign.
  EXPECT_EQ(d->players[1].deaths, 32767);
  EXPECT_EQ(d->players[1].kills, -1);
}

// A payload holding just the state is valid and reads as an empty list, not as an error.
TEST(MatchPayloads, PlayerListWithOnlyTheStateIsEmpty) {
  auto d = payload::ReadUpdatePlayers(Wire(payload::UpdatePlayers(GameState::Waiting, {})));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->players.empty());
}

TEST(MatchPayloads, RoundListEntriesHaveTenElementsAndTheScores) {
  // The second entry has two different scores, so swapping red and blue would show.
  ValueArray wire = Wire(payload::UpdateMatch(2, {RoundsWins(true), RoundsWins(false, 300, 200)}));
  ASSERT_EQ(wire.size(), 3u);
  const ValueArray& e = *wire[2].If<ValueArray>();
  ASSERT_EQ(e.size(), 10u);
  // An entry carries the winner flag and the two scores in elements 0 to 2; the rest are null, and
  // the reader below accepts them as they are.
  for (size_t i = 3; i < 10; ++i) EXPECT_TRUE(e[i].IsNull());
  auto d = payload::ReadUpdateMatch(wire);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->roomCurrentRound, 2);
  ASSERT_EQ(d->rounds.size(), 2u);
  EXPECT_TRUE(d->rounds[0].isRedTeam);
  EXPECT_EQ(d->rounds[1].redTeamScore, 300);
  EXPECT_EQ(d->rounds[1].blueTeamScore, 200);
}

// One bad element anywhere refuses the whole payload, with a reason naming it.
struct BadCase {
  const char* name;
  Value payload;
  const char* reason;
};

// Runs the reader that belongs to an event code and returns its reason, or an empty string when it
// accepts. A bad payload that got through would therefore fail the comparison with its expected
// reason.
std::string Read(uint8_t code, const Value& v) {
  // The value must hold an array, as it is dereferenced without a check; every case is built that
  // way.
  const ValueArray& a = *v.If<ValueArray>();
  switch (code) {
    case 0: {
      auto r = payload::ReadNewPlayer(a);
      return r ? "" : r.error();
    }
    case 1: {
      auto r = payload::ReadUpdatePlayers(a);
      return r ? "" : r.error();
    }
    case 2: {
      auto r = payload::ReadChangeStat(a, false);
      return r ? "" : r.error();
    }
    case 4: {
      auto r = payload::ReadRefreshTimer(a);
      return r ? "" : r.error();
    }
    case 6: {
      auto r = payload::ReadUpdateMatch(a);
      return r ? "" : r.error();
    }
    case 7: {
      auto r = payload::ReadEndMatch(a);
      return r ? "" : r.error();
    }
  }
  // A code without a reader gets a text of its own, so it cannot be taken for an accepted payload.
  return "no reader";
}

TEST(MatchPayloads, ReadersRefuseMissingAndMistypedElements) {
  // A complete record of ten elements, so that a case using it fails for the other element it
  // carries.
  const Value goodRecord = MakeArray("a", int32_t{1}, int32_t{0}, int32_t{1}, int16_t{0},
                                     int16_t{0}, int32_t{1}, true, true, int32_t{0});
  ValueArray shortRecord = *goodRecord.If<ValueArray>();
  // Removing the last of ten elements leaves indexes 0 to 8, which makes element 9 the one
  // reported.
  shortRecord.pop_back();
  // Positions count from 0, and a record or entry is numbered by its place in the outer array. The
  // first one is number 1, because element 0 holds the state or the round number.
  const struct {
    uint8_t code;
    Value payload;
    const char* reason;
  } cases[] = {
      {0,
       MakeArray("a", int32_t{1}, int32_t{0}, int32_t{1}, int32_t{0}, int16_t{0}, true, int32_t{0}),
       "NewPlayer element 4 is int32, expected int16"},
      {0, MakeArray("a", int32_t{1}, int32_t{0}, int32_t{1}), "NewPlayer element 4 missing"},
      {1, MakeArray(int16_t{0}), "UpdatePlayers element 0 is int16, expected int32"},
      {1, MakeArray(int32_t{0}, goodRecord, int32_t{5}),
       "UpdatePlayers element 2 is int32, expected array"},
      {1, MakeArray(int32_t{0}, Value(shortRecord)), "UpdatePlayers record 1 element 9 missing"},
      {2, MakeArray(int32_t{1}), "ChangeStat element 1 missing"},
      {2, MakeArray(int32_t{1}, int16_t{2}), "ChangeStat element 1 is int16, expected int32"},
      {4, MakeArray(int32_t{30}, true, int32_t{0}),
       "RefreshTimer element 2 is int32, expected bool"},
      {4, MakeArray(), "RefreshTimer element 0 missing"},
      {6, MakeArray(int32_t{1}, MakeArray(true, int32_t{0})),
       "UpdateMatch entry 1 element 2 missing"},
      {6, MakeArray(int32_t{1}, MakeArray(int32_t{1}, int32_t{0}, int32_t{0})),
       "UpdateMatch entry 1 element 0 is int32, expected bool"},
      {7, MakeArray("Ending"), "EndMatch element 0 is string, expected int32"},
      {7, MakeArray(nullptr), "EndMatch element 0 is null, expected int32"},
  };
  // The whole text is compared, so event name, position, found type and expected type are all
  // fixed by the test.
  for (const auto& c : cases)
    EXPECT_EQ(Read(c.code, c.payload), c.reason)
        << "event " << int(c.code) << " " << room::ToDebugString(c.payload);
}

TEST(MatchPayloads, LongerArraysAndUnreadEntryElementsAreAccepted) {
  // Receivers read what they need; the Capture Area layout read by Prop Hunt is fine.
  auto stat = payload::ReadChangeStat(*payload::ChangeStat(4, 2, 100, 0).If<ValueArray>(), false);
  // The builder was given four values, and the reader needs just the first two here.
  ASSERT_TRUE(stat);
  EXPECT_EQ(stat->localActor, 4);
  EXPECT_EQ(stat->otherActor, 2);
  // Three elements are enough for an entry, although the builder writes ten.
  auto rounds = payload::ReadUpdateMatch(
      *MakeArray(int32_t{1}, MakeArray(true, int32_t{5}, int32_t{6})).If<ValueArray>());
  ASSERT_TRUE(rounds);
  EXPECT_EQ(rounds->rounds.at(0).blueTeamScore, 6);
}

// 200 s is 3 minutes and 20 s. Minutes may grow past two digits, as 6000 s gives 100. Division
// rounds toward zero, so -65 splits into -1 and -5 and each field prints its own sign before the
// padded digits.
TEST(MatchTextFormat, TwoDigitFieldsAsTheClockPrintsThem) {
  const struct {
    int32_t seconds;
    const char* text;
  } cases[] = {{0, "00:00"},     {25, "00:25"},  {59, "00:59"},   {200, "03:20"},
               {6000, "100:00"}, {-5, "00:-05"}, {-65, "-01:-05"}};
  for (const auto& c : cases) EXPECT_EQ(MinutesSeconds(c.seconds), c.text) << c.seconds;
  // The smallest int64 has no positive counterpart, so a formatter that simply negated its input
  // would overflow here.
  EXPECT_EQ(Format00(INT64_MIN), "-9223372036854775808");
}

}  // namespace
}  // namespace match
