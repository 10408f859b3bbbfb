/*
 * Turns what game servers publish about themselves into changes a reader can act on. One part
 * writes a server's state to bytes and reads it back, one parses the directory's address,
 * PublishSchedule says when the next publish is due, and DirectoryView compares each full read
 * with the last good one. Nothing here does input or output or reads a clock: callers pass in the
 * time and the result of each read. The reports that come out can be folded into a RoomBook.
 */
#include "server/directory.h"

#include <charconv>

#include "platform/room/codec.h"
#include "platform/room/protocol.h"

namespace prophunt_server {

namespace {

// First byte of an encoded state. DecodeState refuses any other value, so raise it whenever the
// layout below changes.
constexpr uint8_t kStateFormat = 2;

// Leaves out the name, which is part of the key the two entries were matched by.
bool SameEntry(const room::RoomListEntry& x, const room::RoomListEntry& y) {
  return x.visible == y.visible && x.open == y.open && x.player_count == y.player_count &&
         x.max_players == y.max_players && x.properties == y.properties;
}

}  // namespace

// A name alone is not enough: the same name in two regions or app versions means two rooms.
RoomKey KeyOf(const room::RoomReport& room) {
  return {room.region, room.app_version, room.entry.name};
}

// Entries apply in order, so the last one for a key wins. Removing a room that is not in the book
// does nothing.
void FoldReport(RoomBook& rooms, const room::GameServerReport& report) {
  for (const room::RoomReport& r : report.rooms) {
    if (r.entry.removed)
      rooms.erase(KeyOf(r));
    else
      rooms.insert_or_assign(KeyOf(r), r);
  }
}

// Regions and app versions go first, one pair per room, then all the entries as one room list in
// the same order. DecodeState joins the two halves by index. The unsigned 64-bit values pass
// through a signed cast and come back unchanged.
std::string EncodeState(const GameServerState& state) {
  room::Bytes out;
  room::Writer w(out);
  w.U8(kStateFormat);
  w.U32(state.id);
  w.I64(static_cast<int64_t>(state.instance));
  w.Str(state.address);
  w.I64(static_cast<int64_t>(state.clients));
  w.I64(static_cast<int64_t>(state.max_clients));
  w.Varint(static_cast<uint32_t>(state.rooms.size()));
  room::RoomListMsg list;
  for (const room::RoomReport& r : state.rooms) {
    w.Str(r.region);
    w.Str(r.app_version);
    list.rooms.push_back(r.entry);
  }
  room::EncodeRoomList(list, out);  // last: its decoder wants the end of the input
  return std::string(out.begin(), out.end());
}

// All or nothing: a wrong format, a short input or halves that do not match give nullopt, not a
// partly filled state.
std::optional<GameServerState> DecodeState(std::string_view bytes) {
  room::Reader r(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  if (r.U8() != kStateFormat) return std::nullopt;
  GameServerState state;
  state.id = r.U32();
  state.instance = static_cast<uint64_t>(r.I64());
  state.address = std::string(r.Str(room::kMaxNameLength));
  state.clients = static_cast<uint64_t>(r.I64());
  state.max_clients = static_cast<uint64_t>(r.I64());
  const uint32_t n = r.Varint();
  // Each room takes at least one byte, so a count above the bytes left cannot be true. Testing it
  // before the resize keeps a damaged count from reserving a huge amount of memory.
  if (!r.ok() || n > r.remaining()) return std::nullopt;
  state.rooms.resize(n);
  for (room::RoomReport& room : state.rooms) {
    room.region = std::string(r.Str(room::kMaxShortString));
    room.app_version = std::string(r.Str(room::kMaxShortString));
  }
  // The encoded list starts with its message type, which DecodeRoomList expects to be read
  // already.
  if (!r.ok() || r.U8() != static_cast<uint8_t>(room::MessageType::RoomList)) return std::nullopt;
  room::RoomListMsg list;
  if (!room::DecodeRoomList(r, room::CodecLimits{}, list) || list.rooms.size() != n)
    return std::nullopt;
  for (uint32_t i = 0; i < n; ++i) {
    // A state lists the rooms that exist; removal marks belong only in reports.
    if (list.rooms[i].removed) return std::nullopt;
    state.rooms[i].entry = std::move(list.rooms[i]);
  }
  return state;
}

std::optional<DirectoryAddress> ParseDirectoryUrl(std::string_view url, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<DirectoryAddress> {
    if (error) *error = "bad directory URL '" + std::string(url) + "': " + why;
    return std::nullopt;
  };
  constexpr std::string_view kScheme = "redis://";
  if (!url.starts_with(kScheme)) return fail("expected redis://HOST:PORT");
  std::string_view rest = url.substr(kScheme.size());
  if (rest.ends_with('/')) rest.remove_suffix(1);
  if (rest.find_first_of("/@?#") != std::string_view::npos)
    return fail("only redis://HOST:PORT is understood (no user, database or options)");
  DirectoryAddress address;
  std::string_view host = rest;
  // The brackets keep an IPv6 address's own colons apart from the port's: "[::1]:7000" gives host
  // "::1" and leaves ":7000".
  if (rest.starts_with('[')) {  // [IPv6]:PORT
    const size_t close = rest.find(']');
    if (close == std::string_view::npos) return fail("unclosed '['");
    host = rest.substr(1, close - 1);
    rest = rest.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return fail("expected ':' after ']'");
  } else {
    const size_t colon = rest.rfind(':');
    host = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
  }
  if (host.empty()) return fail("no host");
  if (!rest.empty()) {
    // Both branches leave `rest` empty or starting with ':', so this skips just the colon. The
    // number must use up all the text: "70x" and a bare "cache:" are refused.
    const std::string_view digits = rest.substr(1);
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
        port == 0 || port > 65535)
      return fail("the port must be a number from 1 to 65535");
    address.port = static_cast<uint16_t>(port);
  }
  address.host = std::string(host);
  return address;
}

// Due at once before the first try. With a gap of 1, a heartbeat of 10 and a last try at 100, a
// change is due at 101, but without one, or after a failed try, the answer is 110.
double PublishSchedule::NextDue() const {
  if (!last_) return 0;
  return *last_ + (changed_ && !failed_ ? min_gap_s_ : heartbeat_s_);
}

// A failed try leaves changed_ set, so the change is still waiting when a later try succeeds.
void PublishSchedule::Tried(double now, bool ok) {
  last_ = now;
  failed_ = !ok;
  if (ok) changed_ = false;
}

// A failed read keeps the known servers until the grace is over; a good one yields the differences
// from them. Events mark the turns of an outage, not every failed read.
DirectoryView::Changes DirectoryView::Update(
    const std::optional<std::vector<GameServerState>>& read, double now) {
  Changes changes;
  if (!read) {
    if (!outage_) changes.event = Event::OutageBegan;
    outage_ = true;
    // Past the grace nothing read can be vouched for: a game server that died meanwhile
    // would otherwise be listed, and sent players, for as long as the outage lasts.
    if (!known_.empty() && (!last_good_ || now - *last_good_ > grace_s_)) {
      // Emptying known_ makes this happen once per outage. The next good read then finds every
      // server new and reports it with all its rooms.
      for (const auto& [id, state] : known_) changes.dropped.push_back(id);
      known_.clear();
      changes.event = Event::GraceRanOut;
    }
    return changes;
  }
  if (outage_) changes.event = Event::OutageEnded;
  outage_ = false;
  last_good_ = now;
  std::map<uint32_t, GameServerState> next;
  // If an id occurs twice in a read, the first state is kept.
  for (const GameServerState& state : *read) next.emplace(state.id, state);
  for (const auto& [id, state] : known_)
    if (!next.count(id)) changes.dropped.push_back(id);
  for (const auto& [id, state] : next) {
    auto it = known_.find(id);
    const GameServerState* before = it == known_.end() ? nullptr : &it->second;
    // A known id with a new address, instance or client limit is announced again through `added`,
    // without being listed as dropped.
    if (!before || before->address != state.address || before->instance != state.instance ||
        before->max_clients != state.max_clients)
      changes.added.push_back(room::GameServerAddress{id, state.address, state.instance,
                                                      static_cast<size_t>(state.max_clients)});
    room::GameServerReport report{id, state.clients, {}};
    // Holds pointers into known_. Rooms found in the new state are taken out, so what is left
    // after the loop is gone and gets a removal entry.
    std::map<RoomKey, const room::RoomReport*> old;
    if (before)
      for (const room::RoomReport& b : before->rooms) old.emplace(KeyOf(b), &b);
    for (const room::RoomReport& r : state.rooms) {
      auto o = old.find(KeyOf(r));
      if (o == old.end() || !SameEntry(o->second->entry, r.entry)) report.rooms.push_back(r);
      if (o != old.end()) old.erase(o);
    }
    for (const auto& [key, b] : old) {
      room::RoomReport gone{b->region, b->app_version, {}};
      gone.entry.name = b->entry.name;
      gone.entry.removed = true;
      gone.entry.visible = false;
      report.rooms.push_back(std::move(gone));
    }
    // A new server is reported even with no rooms; a known one only if its client count or a room
    // changed.
    if (!before || before->clients != state.clients || !report.rooms.empty())
      changes.reports.push_back(std::move(report));
  }
  // Comes last, because `before` and `old` point into the previous map.
  known_ = std::move(next);
  return changes;
}

}  // namespace prophunt_server
