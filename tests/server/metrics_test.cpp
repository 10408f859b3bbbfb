// The exposition of one server and of several in one process: each family declared once,
// one sample per server with its labels escaped, and the directory errors that any thread
// counts surviving the loop's next snapshot.
#include <gtest/gtest.h>

#include "exposition.h"
#include "server/metrics.h"

namespace prophunt_server {
namespace {

// Derives the figures from one number by different steps, so that a value printed under the wrong
// name tends to show: 3 rooms give 4 malformed, 5 forged, 7 dropped sends and 8 directory errors.
MetricsSnapshot Figures(uint64_t rooms) {
  MetricsSnapshot s;
  s.server.rooms = rooms;
  s.server.handoffs = 2 * rooms;
  s.server.rejected[static_cast<size_t>(room::RejectReason::Malformed)] = rooms + 1;
  s.server.tokens_refused[static_cast<size_t>(room::TokenRefusal::Forged)] = rooms + 2;
  s.server.limited[static_cast<size_t>(room::Limit::MessageRate)] = rooms + 3;
  s.transport.dropped_sends = rooms + 4;
  s.directory_errors = rooms + 5;
  s.uptime_seconds = 1.5;
  return s;
}

TEST(MetricsTest, ALoneServerKeepsItsNamesWithoutLabels) {
  const auto e = test::ParseExposition(FormatMetrics(Figures(3)));
  // Stops here on malformed text, because the at() calls below throw for a missing key.
  ASSERT_EQ(e.error, "");
  EXPECT_EQ(e.types.at("prophunt_rooms"), "gauge");
  EXPECT_EQ(e.types.at("prophunt_handoffs_total"), "counter");
  EXPECT_EQ(e.samples.at("prophunt_rooms"), 3);
  EXPECT_EQ(e.samples.at("prophunt_handoffs_total"), 6);
  EXPECT_EQ(e.samples.at("prophunt_rejected_messages_total{reason=\"malformed\"}"), 4);
  EXPECT_EQ(e.samples.at("prophunt_join_tokens_refused_total{reason=\"Forged\"}"), 5);
  EXPECT_EQ(e.samples.at("prophunt_limited_total{limit=\"message_rate\"}"), 6);
  EXPECT_EQ(e.samples.at("prophunt_transport_dropped_sends_total"), 7);
  EXPECT_EQ(e.samples.at("prophunt_directory_errors_total"), 8);
  EXPECT_EQ(e.samples.at("prophunt_uptime_seconds"), 1.5);
}

TEST(MetricsTest, ServersOfOneProcessShareEachFamilyWithTheirLabelsEscaped) {
  // Holds a quote, a backslash and a line break, the three characters that a label value must
  // escape.
  const std::string odd = "a\"b\\c\nd";
  const std::vector<LabeledMetrics> servers = {
      {{{"role", "master"}}, Figures(0)},
      {{{"role", "game"}, {"game_server", "1"}}, Figures(4)},
      {{{"role", "game"}, {"game_server", odd}}, Figures(9)},
  };
  const std::string text = FormatMetrics(servers);
  const auto e = test::ParseExposition(text);
  ASSERT_EQ(e.error, "") << text;
  // Every family has a sample per server, by-reason families one per reason and server.
  const auto lone = test::ParseExposition(FormatMetrics(Figures(0)));
  EXPECT_EQ(e.types, lone.types);
  // The parser refuses a repeated sample, so the count matches only if each server's samples have
  // keys of their own. It also means that a zero figure is printed like any other, as the first
  // server and the lone one have no rooms.
  EXPECT_EQ(e.samples.size(), 3 * lone.samples.size());
  EXPECT_EQ(e.samples.at("prophunt_rooms{role=\"master\"}"), 0);
  EXPECT_EQ(e.samples.at("prophunt_rooms{role=\"game\",game_server=\"1\"}"), 4);
  EXPECT_EQ(e.samples.at("prophunt_rooms{role=\"game\",game_server=\"" + odd + "\"}"), 9);
  // The server's own labels come before the reason, and the key follows the written order; 4 rooms
  // give 4 + 1 = 5.
  EXPECT_EQ(e.samples.at("prophunt_rejected_messages_total{role=\"game\",game_server=\"1\","
                         "reason=\"malformed\"}"),
            5);
  EXPECT_EQ(e.samples.at("prophunt_handoffs_total{role=\"game\",game_server=\"" + odd + "\"}"), 18);
  // The lookups above see unescaped values, so this one checks the written bytes: the line break
  // must appear as a backslash and an n.
  EXPECT_NE(text.find("game_server=\"a\\\"b\\\\c\\nd\""), std::string::npos);
}

TEST(MetricsTest, DirectoryErrorsCountedBesideTheLoopSurviveItsNextSnapshot) {
  MetricsBoard board;
  board.CountDirectoryError();
  board.Publish(Figures(1));  // the loop's own count: 6
  board.CountDirectoryError();
  // One error before the publish, 6 published and one after make 1 + 6 + 1 = 8; a Publish that
  // overwrote the earlier count would give 7.
  EXPECT_EQ(board.Read().directory_errors, 8u);
  EXPECT_EQ(board.Read().server.rooms, 1u);
}

}  // namespace
}  // namespace prophunt_server
