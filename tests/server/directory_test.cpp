// The room directory's logic in virtual time: what a master makes of its reads (new, changed
// and vanished game servers, an outage and its grace), when a game server publishes, the
// stored form of a game server's state and the directory's URL.
#include <gtest/gtest.h>

#include "server/directory.h"

namespace prophunt_server {
namespace {

room::RoomReport Room(const std::string& name, uint8_t players) {
  room::RoomReport r{"eu", "1.0", {}};
  r.entry.name = name;
  r.entry.player_count = players;
  r.entry.max_players = 8;
  return r;
}

GameServerState Server(uint32_t id, std::vector<room::RoomReport> rooms, uint64_t clients = 0) {
  return GameServerState{id, "10.0.0." + std::to_string(id) + ":5056", clients, std::move(rooms)};
}

// "name:players" per room of a report, removed rooms as "-name".
std::vector<std::string> Rows(const room::GameServerReport& report) {
  std::vector<std::string> rows;
  for (const room::RoomReport& r : report.rooms)
    rows.push_back(r.entry.removed ? "-" + r.entry.name
                                   : r.entry.name + ":" + std::to_string(r.entry.player_count));
  return rows;
}

TEST(DirectoryView, NewChangedAndVanishedGameServersBecomeAddsReportsAndDrops) {
  DirectoryView view(10.0);
  auto first = view.Update(std::vector{Server(1, {Room("a", 1), Room("b", 2)}), Server(2, {})}, 0);
  ASSERT_EQ(first.added.size(), 2u);
  EXPECT_EQ(first.added[0].address, "10.0.0.1:5056");
  ASSERT_EQ(first.reports.size(), 2u);
  EXPECT_EQ(Rows(first.reports[0]), (std::vector<std::string>{"a:1", "b:2"}));
  EXPECT_TRUE(first.dropped.empty());

  // Nothing changed: nothing to do, so the lobbies are not sent the same rows again.
  auto same = view.Update(std::vector{Server(1, {Room("a", 1), Room("b", 2)}), Server(2, {})}, 1);
  EXPECT_TRUE(same.added.empty() && same.reports.empty() && same.dropped.empty());

  // Room a filled up, b went, c came; server 2 gained a client; server 3 is new; 1 moved.
  GameServerState moved = Server(1, {Room("a", 3), Room("c", 1)});
  moved.address = "10.0.0.9:5056";
  auto next = view.Update(std::vector{moved, Server(2, {}, 4), Server(3, {Room("d", 1)})}, 2);
  ASSERT_EQ(next.added.size(), 2u);
  EXPECT_EQ(next.added[0].address, "10.0.0.9:5056");
  EXPECT_EQ(next.added[1].id, 3u);
  ASSERT_EQ(next.reports.size(), 3u);
  EXPECT_EQ(Rows(next.reports[0]), (std::vector<std::string>{"a:3", "c:1", "-b"}));
  EXPECT_EQ(next.reports[1].clients, 4u);
  EXPECT_TRUE(next.reports[1].rooms.empty());

  // Server 1 is no longer in the directory: it died.
  auto gone = view.Update(std::vector{Server(2, {}, 4), Server(3, {Room("d", 1)})}, 3);
  EXPECT_EQ(gone.dropped, (std::vector<uint32_t>{1}));
  EXPECT_TRUE(gone.reports.empty());
  EXPECT_EQ(view.game_servers(), 2u);

  // Server 3 restarted under its id and address before its entry ran out: a new run, which
  // the master must sign tokens for, with a limit of its own and none of the old run's rooms.
  GameServerState restarted = Server(3, {});
  restarted.instance = 99;
  restarted.max_clients = 50;
  auto again = view.Update(std::vector{Server(2, {}, 4), restarted}, 4);
  ASSERT_EQ(again.added.size(), 1u);
  EXPECT_EQ(again.added[0].id, 3u);
  EXPECT_EQ(again.added[0].instance, 99u);
  EXPECT_EQ(again.added[0].max_clients, 50u);
  ASSERT_EQ(again.reports.size(), 1u);
  EXPECT_EQ(Rows(again.reports[0]), (std::vector<std::string>{"-d"}));
}

TEST(DirectoryView, AnOutageKeepsTheLastReadForTheGraceThenDropsAllAndARecoveryAddsThemBack) {
  DirectoryView view(10.0);
  const auto fleet = std::vector{Server(1, {Room("a", 1)}), Server(2, {Room("b", 1)})};
  view.Update(fleet, 100);
  const std::optional<std::vector<GameServerState>> failed;

  auto began = view.Update(failed, 101);
  EXPECT_EQ(began.event, DirectoryView::Event::OutageBegan);
  EXPECT_TRUE(began.dropped.empty());
  // Still within the grace: said once, nothing dropped.
  auto during = view.Update(failed, 109.9);
  EXPECT_EQ(during.event, DirectoryView::Event::None);
  EXPECT_TRUE(during.dropped.empty());
  EXPECT_TRUE(view.outage());

  auto ran_out = view.Update(failed, 110.1);
  EXPECT_EQ(ran_out.event, DirectoryView::Event::GraceRanOut);
  EXPECT_EQ(ran_out.dropped, (std::vector<uint32_t>{1, 2}));
  EXPECT_EQ(view.Update(failed, 111).event, DirectoryView::Event::None);
  EXPECT_TRUE(view.Update(failed, 111).dropped.empty());

  // Back: the game servers that re-registered are new again, with all their rooms.
  auto back = view.Update(std::vector{Server(2, {Room("b", 1)})}, 112);
  EXPECT_EQ(back.event, DirectoryView::Event::OutageEnded);
  ASSERT_EQ(back.added.size(), 1u);
  ASSERT_EQ(back.reports.size(), 1u);
  EXPECT_EQ(Rows(back.reports[0]), (std::vector<std::string>{"b:1"}));
  EXPECT_FALSE(view.outage());
}

TEST(DirectoryView, AShortOutageDropsNothingAndTheGraceCountsFromTheLastGoodRead) {
  DirectoryView view(5.0);
  view.Update(std::vector{Server(1, {Room("a", 1)})}, 0);
  const std::optional<std::vector<GameServerState>> failed;
  view.Update(failed, 4);
  auto back = view.Update(std::vector{Server(1, {Room("a", 1)})}, 4.5);
  EXPECT_EQ(back.event, DirectoryView::Event::OutageEnded);
  EXPECT_TRUE(back.added.empty() && back.reports.empty() && back.dropped.empty());
  view.Update(failed, 9);
  EXPECT_TRUE(view.Update(failed, 9.4).dropped.empty());  // 4.9 s after the last good read
  EXPECT_EQ(view.Update(failed, 9.6).dropped, (std::vector<uint32_t>{1}));
}

TEST(PublishSchedule, PublishesAtOnceSoonAfterChangesOnEveryHeartbeatAndRetriesAtTheHeartbeat) {
  DirectoryTiming timing;
  timing.ttl_s = 3;
  timing.heartbeat_s = 1;
  PublishSchedule schedule(timing, 0.05);
  EXPECT_TRUE(schedule.Due(0));
  schedule.Tried(0, true);
  EXPECT_FALSE(schedule.Due(0.99));
  EXPECT_TRUE(schedule.Due(1.0));
  schedule.Tried(1.0, true);
  schedule.Changed();
  EXPECT_FALSE(schedule.Due(1.04));
  EXPECT_TRUE(schedule.Due(1.05));
  // A failed write, change or not, waits for the next heartbeat instead of hammering.
  schedule.Tried(1.05, false);
  schedule.Changed();
  EXPECT_FALSE(schedule.Due(2.0));
  EXPECT_TRUE(schedule.Due(2.05));
  schedule.Tried(2.05, true);
  EXPECT_DOUBLE_EQ(schedule.NextDue(), 3.05);
}

TEST(GameServerState, FoldsReportsAndSurvivesItsStoredForm) {
  RoomBook book;
  room::GameServerReport report{7, 3, {Room("a", 1), Room("b", 2)}};
  report.rooms[1].entry.properties.emplace_back("mode", room::Value(std::string("hunt")));
  report.rooms[1].entry.open = false;
  FoldReport(book, report);
  room::RoomReport gone = Room("a", 0);
  gone.entry.removed = true;
  FoldReport(book, {7, 2, {gone, Room("c", 4)}});
  ASSERT_EQ(book.size(), 2u);

  GameServerState state{7, "[::1]:5056", 2, {}, 0xfedcba9876543210, 125};
  for (const auto& [key, r] : book) state.rooms.push_back(r);
  const std::string stored = EncodeState(state);
  auto back = DecodeState(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id, 7u);
  EXPECT_EQ(back->address, "[::1]:5056");
  EXPECT_EQ(back->clients, 2u);
  EXPECT_EQ(back->instance, 0xfedcba9876543210u);
  EXPECT_EQ(back->max_clients, 125u);
  ASSERT_EQ(back->rooms.size(), 2u);
  EXPECT_EQ(back->rooms[0].entry.name, "b");
  EXPECT_EQ(back->rooms[0].region, "eu");
  EXPECT_FALSE(back->rooms[0].entry.open);
  EXPECT_EQ(back->rooms[0].entry.properties, report.rooms[1].entry.properties);
  EXPECT_EQ(back->rooms[1].entry.player_count, 4);
  // Anything cut short or from another format is refused, never half read.
  for (size_t n = 0; n < stored.size(); ++n) EXPECT_FALSE(DecodeState(stored.substr(0, n))) << n;
  EXPECT_FALSE(DecodeState("\x01" + stored.substr(1)));
  EXPECT_FALSE(DecodeState(stored + "x"));
}

TEST(DirectoryUrl, ParsesHostAndPortAndSaysWhatIsWrongOtherwise) {
  struct Case {
    const char* url;
    const char* host;  // null: refused
    uint16_t port;
  };
  const Case cases[] = {
      {"redis://127.0.0.1:6380", "127.0.0.1", 6380},
      {"redis://directory.lan", "directory.lan", 6379},
      {"redis://[::1]:7000/", "::1", 7000},
      {"http://127.0.0.1:6379", nullptr, 0},
      {"redis://", nullptr, 0},
      {"redis://:6379", nullptr, 0},
      {"redis://host:0", nullptr, 0},
      {"redis://host:65536", nullptr, 0},
      {"redis://host:63x9", nullptr, 0},
      {"redis://user:secret@host:6379", nullptr, 0},
      {"redis://host:6379/2", nullptr, 0},
      {"redis://[::1", nullptr, 0},
  };
  for (const Case& c : cases) {
    std::string error;
    auto address = ParseDirectoryUrl(c.url, &error);
    if (!c.host) {
      EXPECT_FALSE(address) << c.url;
      EXPECT_NE(error.find(c.url), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(address) << c.url << ": " << error;
    EXPECT_EQ(address->host, c.host);
    EXPECT_EQ(address->port, c.port);
  }
}

}  // namespace
}  // namespace prophunt_server
