#pragma once
// A room server's address as people write it on a command line or in a configuration file.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/room/expected.h"

namespace room {

struct HostPort {
  std::string host;  // a name or an IPv4 address; an IPv6 address without its brackets
  uint16_t port = 0;
};

// "HOST:PORT": a host name or IPv4 address (letters, digits, '.', '-', '_'), or an IPv6
// address in brackets ("[::1]:5055"), then a decimal port of 1..65535. The error says what is
// wrong, for the one who typed it: no port, a port that is no number or out of range, no
// host, or characters no host has.
Expected<HostPort, std::string> ParseHostPort(std::string_view text);

}  // namespace room
