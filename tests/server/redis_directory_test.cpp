// The Redis room directory against a private redis-server on 127.0.0.1: entries that run
// out, names held while their room lives, a clean withdrawal, names that look like commands,
// and a directory that is not there.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "server/redis_directory.h"
#include "support/child_process.h"

namespace prophunt_server {
namespace {

using Clock = std::chrono::steady_clock;

// Region and version match the "eu" and "1.0" that the tests claim names under; a claim with other
// values would not meet these rooms.
room::RoomReport Room(const std::string& name) {
  room::RoomReport r{"eu", "1.0", {}};
  r.entry.name = name;
  r.entry.max_players = 8;
  return r;
}

// GoogleTest builds a new fixture for each test, so each has its own redis_ and no entries or
// claims carry over.
class RedisDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::RedisServer::Available())
      GTEST_SKIP() << "redis-server is not on PATH (Debian package redis-server)";
    ASSERT_TRUE(redis_.Start()) << "redis-server did not answer PING";
  }
  // Needs redis_ started, as the port is read here. Tests open two, one as game server and one as
  // master, which share nothing but the Redis server.
  RedisDirectory Open() { return RedisDirectory({"127.0.0.1", redis_.port()}, 0.5); }
  // A failed read also comes back as an empty list, but it has then already failed the test, so an
  // empty result cannot pass for a real one.
  std::vector<GameServerState> Read(RedisDirectory& d) {
    std::string error;
    auto all = d.ReadAll(&error);
    EXPECT_TRUE(all) << error;
    return all.value_or(std::vector<GameServerState>{});
  }

  test_support::RedisServer redis_;
};

TEST_F(RedisDirectoryTest, AnEntryRunsOutWithoutHeartbeatsAndItsNamesAreFreeAgain) {
  RedisDirectory game = Open(), master = Open();
  std::string error;
  // The entry lives 0.3 s, so the read and the claims just below have to come within that time.
  // The same name under "us" is free, since a name is held per region.
  ASSERT_TRUE(game.Publish({1, "127.0.0.1:5056", 2, {Room("arena")}}, 0.3, &error)) << error;
  ASSERT_EQ(Read(master).size(), 1u);
  EXPECT_EQ(master.ClaimName("eu", "1.0", "arena", 30, &error), room::NameClaim::Taken);
  EXPECT_EQ(master.ClaimName("us", "1.0", "arena", 30, &error), room::NameClaim::Claimed);

  const auto start = Clock::now();
  // Polls up to a limit instead of sleeping for the exact lifetime, which keeps a slow machine
  // from failing the test.
  while (!Read(master).empty()) {
    ASSERT_LT(Clock::now() - start, std::chrono::seconds(5)) << "the entry never ran out";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The first claim on this name was answered Taken and so left no 30 s hold of its own; the name
  // is free once the entry's hold has run out.
  EXPECT_EQ(master.ClaimName("eu", "1.0", "arena", 30, &error), room::NameClaim::Claimed);
}

TEST_F(RedisDirectoryTest, ARoomThatGoesReleasesItsNameAndAWithdrawnServerIsGoneAtOnce) {
  RedisDirectory game = Open(), master = Open();
  std::string error;
  ASSERT_TRUE(game.Publish({1, "a:1", 1, {Room("x"), Room("y")}}, 30, &error)) << error;
  // Publishing again under the same id replaces the room list: x is missing from it and is
  // released now, long before its 30 s are up, while y stays held.
  ASSERT_TRUE(game.Publish({1, "a:1", 1, {Room("y")}}, 30, &error)) << error;
  EXPECT_EQ(master.ClaimName("eu", "1.0", "x", 30, &error), room::NameClaim::Claimed);
  EXPECT_EQ(master.ClaimName("eu", "1.0", "y", 30, &error), room::NameClaim::Taken);
  ASSERT_EQ(Read(master).size(), 1u);
  EXPECT_EQ(Read(master)[0].rooms.size(), 1u);

  ASSERT_TRUE(game.Withdraw(1, &error)) << error;
  EXPECT_TRUE(Read(master).empty());
  EXPECT_EQ(master.ClaimName("eu", "1.0", "y", 30, &error), room::NameClaim::Claimed);
}

// Sent as bare command text, the line breaks in this name would end the command and let FLUSHALL
// run. The second room shows that the entry came through whole. The key check at the end uses
// parts that would both join to "eu1.0xy" without a separator.
TEST_F(RedisDirectoryTest, NamesThatLookLikeCommandsAreStoredAsTheyAre) {
  RedisDirectory game = Open(), master = Open();
  std::string error;
  const std::string name = "a\r\nFLUSHALL\r\n*1\r\n$4\r\nPING";
  ASSERT_TRUE(game.Publish({1, "a:1", 0, {Room(name), Room("plain")}}, 30, &error)) << error;
  EXPECT_EQ(master.ClaimName("eu", "1.0", name, 30, &error), room::NameClaim::Taken);
  const auto all = Read(master);
  ASSERT_EQ(all.size(), 1u);
  ASSERT_EQ(all[0].rooms.size(), 2u);
  EXPECT_EQ(all[0].rooms[0].entry.name, name);
  // Region, version and name cannot run into each other in a claim's key.
  EXPECT_NE(RedisDirectory::NameKey("eu", "1.0x", "y"), RedisDirectory::NameKey("eu", "1.0", "xy"));
}

TEST_F(RedisDirectoryTest, ADirectoryThatIsDownFailsFastAndIsUsedAgainOnceBack) {
  RedisDirectory game = Open(), master = Open();
  std::string error;
  ASSERT_TRUE(game.Publish({1, "a:1", 0, {}}, 30, &error)) << error;
  redis_.Stop();
  const auto start = Clock::now();
  EXPECT_FALSE(master.ReadAll(&error));
  EXPECT_NE(error.find("127.0.0.1"), std::string::npos) << error;
  // Unavailable is kept apart from Taken, so a caller can tell a directory it cannot reach from a
  // name in use.
  EXPECT_EQ(master.ClaimName("eu", "1.0", "x", 30, &error), room::NameClaim::Unavailable);
  EXPECT_FALSE(game.Publish({1, "a:1", 0, {}}, 30, &error));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));  // bounded by the timeouts

  // Both handles keep the port they were opened with, so the restarted server must listen on the
  // same one; they are used again without being reopened.
  ASSERT_TRUE(redis_.Start());
  EXPECT_TRUE(Read(master).empty());  // nothing kept on disk
  ASSERT_TRUE(game.Publish({1, "a:1", 0, {}}, 30, &error)) << error;
  EXPECT_EQ(Read(master).size(), 1u);
}

}  // namespace
}  // namespace prophunt_server
