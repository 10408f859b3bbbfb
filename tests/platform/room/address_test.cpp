/*
 * Drives room::ParseHostPort from two tables: texts it must accept, with the host and port they
 * yield, and texts it must refuse, with a fragment of the expected error.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/room/address.h"

namespace {

TEST(RoomAddress, ReadsHostAndPort) {
  struct Case {
    std::string text, host;
    uint16_t port;
  };
  // Both ends of the port range are accepted, leading zeros do not matter, and the brackets around
  // an IPv6 host are stripped.
  const std::vector<Case> cases = {
      {"127.0.0.1:5055", "127.0.0.1", 5055},
      {"localhost:1", "localhost", 1},
      {"game-1.eu.example_net:65535", "game-1.eu.example_net", 65535},
      {"host:007", "host", 7},
      {"[::1]:9", "::1", 9},
      {"[fe80::1:2]:5055", "fe80::1:2", 5055},
  };
  for (const Case& c : cases) {
    const auto hp = room::ParseHostPort(c.text);
    ASSERT_TRUE(hp) << c.text << ": " << hp.error();
    EXPECT_EQ(hp->host, c.host) << c.text;
    EXPECT_EQ(hp->port, c.port) << c.text;
  }
}

TEST(RoomAddress, SaysWhatIsWrong) {
  // Only a fragment is compared, so the rest of a message may be reworded freely.
  struct Case {
    std::string text, fragment;
  };
  // Digits too many for 64 bits must still report a range error, not a malformed number.
  const std::vector<Case> cases = {
      {"", "empty"},
      {"localhost", "no port"},
      {"[::1]", "no port"},
      {"localhost:", "no port"},
      {"host:port", "not a number"},
      {"host:1x", "not a number"},
      {"host:-1", "not a number"},
      {"host:+80", "not a number"},
      {"host: 80", "not a number"},
      {"host:0", "outside 1..65535"},
      {"host:65536", "outside 1..65535"},
      {"host:99999999999999999999", "outside 1..65535"},
      {":5055", "no host"},
      {"[]:5055", "no host"},
      {"::1:5055", "not a host name"},
      {"my host:5055", "not a host name"},
      {"host/x:5055", "not a host name"},
      {"[::1:5055", "does not close"},
      {"[::g]:5055", "not an IPv6 address"},
  };
  for (const Case& c : cases) {
    const auto hp = room::ParseHostPort(c.text);
    ASSERT_FALSE(hp) << c.text;
    EXPECT_NE(hp.error().find(c.fragment), std::string::npos) << c.text << ": " << hp.error();
  }
}

}  // namespace
