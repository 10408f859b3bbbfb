/*
 * Splits a typed address into host and port, checking characters and the port's range without
 * looking the name up. It cuts at a colon, checks the port, then strips any brackets and tests the
 * host; the first fault ends the parse.
 */
#include "platform/room/address.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

namespace room {

namespace {

bool NameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_';
}
bool V6Char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

}  // namespace

Expected<HostPort, std::string> ParseHostPort(std::string_view text) {
  if (text.empty()) return Fail(std::string("the address is empty"));
  // The last colon, because an IPv6 address has its own: "[::1]:5055" gives "[::1]" and "5055".
  const size_t colon = text.rfind(':');
  // "[::1]" alone ends in a bracket, not in a port.
  if (colon == std::string_view::npos || text.back() == ']')
    return Fail(fmt::format("'{}' has no port", text));
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  if (port_text.empty()) return Fail(fmt::format("'{}' has no port after the colon", text));
  if (!std::all_of(port_text.begin(), port_text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return Fail(fmt::format("port '{}' is not a number", port_text));
  unsigned port = 0;
  const auto [end, error] =
      std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // A number too large for `unsigned` sets the error and does not wrap.
  if (error != std::errc() || port < 1 || port > 65535)
    return Fail(fmt::format("port {} is outside 1..65535", port_text));

  bool bracketed = false;
  if (!host.empty() && host.front() == '[') {
    if (host.size() < 2 || host.back() != ']')
      return Fail(fmt::format("host '{}' opens a bracket it does not close", host));
    host = host.substr(1, host.size() - 2);
    bracketed = true;
  }
  if (host.empty()) return Fail(fmt::format("'{}' has no host before the port", text));
  if (bracketed && !std::all_of(host.begin(), host.end(), V6Char))
    return Fail(fmt::format("host '[{}]' is not an IPv6 address", host));
  // An IPv6 address without brackets fails here: "::1:5055" leaves "::1", and ':' is no name
  // character.
  if (!bracketed && !std::all_of(host.begin(), host.end(), NameChar))
    return Fail(fmt::format("host '{}' is not a host name or IPv4 address", host));
  return HostPort{std::string(host), static_cast<uint16_t>(port)};
}

}  // namespace room
