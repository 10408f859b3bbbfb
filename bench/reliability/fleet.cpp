/*
 * Simulates many room clients on one thread and checks which of them received each event. Pump
 * advances every client and, when asked, sends and churns, while the callbacks in Member record
 * stays, arrivals and failures in state shared through the fleet. An event's id is its index in
 * both sent_ and receivers_, which ties an arrival back to its sending. Start comes first, then
 * Run as often as wanted, then Finish, which compares the stays with the recorded receivers.
 */
#include "fleet.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/room/enet/enet_client_transport.h"

namespace reliability {

namespace {

constexpr uint8_t kEventCode = 1;
constexpr double kOwedAfterJoin = 1.0;   // in the room this long before the send ...
constexpr double kOwedBeforeLeave = 3.0;  // ... and this long after it: the event is owed
// Marks a stay that has not ended and a leave time that has not been drawn.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Nearest-rank percentile, nanoseconds in and milliseconds out; the copy is sorted, so the
// caller's order survives. With 10 samples, p 99 gives rank ceil(9.9) = 10, the largest, and p 50
// gives rank 5.
double Percentile(std::vector<uint64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
  return static_cast<double>(v[std::clamp<size_t>(rank, 1, v.size()) - 1]) / 1e6;
}

}  // namespace

uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

double FleetFigures::P99Ms() const {
  return Percentile(latenciesNs, 99);
}
double FleetFigures::P50Ms() const {
  return Percentile(latenciesNs, 50);
}

struct Fleet::Member : room::ClientListener {
  Fleet* fleet = nullptr;
  int32_t id = 0;
  int32_t room = 0;
  std::string roomName;
  std::unique_ptr<room::Client> client;
  bool in = false;
  bool create = false;  // the next attempt creates the room (a join found none)
  bool leaving = false;  // a disconnect we asked for
  // Seconds on the fleet's clock: no connect or join before backAt, no event before nextSend, and
  // a leave once nextLeave has passed.
  double backAt = 0, nextSend = 0, nextLeave = kInf;
  std::vector<std::pair<double, double>> stays;  // [joined, left)

  // Ends the open stay. Pump calls it when a leave is requested and the callbacks call it again
  // later; by then `in` is false, so the earlier time stands.
  void Out(double t) {
    if (in && !stays.empty() && stays.back().second == kInf) stays.back().second = t;
    in = false;
  }
  void OnJoinedRoom() override {
    in = true;
    stays.emplace_back(fleet->Now(), kInf);
    ++fleet->figures_.joins;
  }
  void OnLeftRoom() override { Out(fleet->Now()); }
  void OnJoinRoomFailed(room::ErrorCode, const std::string&) override {
    // Flipping between create and join lets a room that has vanished be made again, and a client
    // whose create fails tries to join instead.
    create = true;
    ++fleet->figures_.joinFailures;
  }
  void OnCreateRoomFailed(room::ErrorCode, const std::string&) override {
    create = false;
    ++fleet->figures_.joinFailures;
  }
  void OnDisconnected(room::DisconnectCause) override {
    Out(fleet->Now());
    if (!leaving) ++fleet->figures_.unexpectedDisconnects;
    leaving = false;
    // Waits at least a second before reconnecting, but keeps a later time chosen by churn: dropped
    // at 10.0 with backAt 12.4, it stays 12.4.
    backAt = std::max(backAt, fleet->Now() + 1.0);
  }
  void OnEvent(const room::EventData& e) override {
    if (e.code != kEventCode) return;
    const room::ValueArray* a = e.payload.If<room::ValueArray>();
    if (!a || a->size() != 3) return;
    const int64_t* event = (*a)[0].If<int64_t>();
    const int64_t* sentNs = (*a)[1].If<int64_t>();
    const int32_t* from = (*a)[2].If<int32_t>();
    if (!event || !sentNs || !from || *event < 0 ||
        static_cast<size_t>(*event) >= fleet->receivers_.size())
      return;
    // Checked before the receiver list is touched, so a stray never counts as a delivery.
    if (*from != room || !in) {
      ++fleet->figures_.strays;
      return;
    }
    auto& got = fleet->receivers_[static_cast<size_t>(*event)];
    if (std::find(got.begin(), got.end(), id) != got.end()) {
      ++fleet->figures_.duplicates;
      return;
    }
    got.push_back(id);
    // Sender and receiver share this process's monotonic clock, so the difference needs no clock
    // synchronisation.
    const uint64_t latency = MonotonicNs() - static_cast<uint64_t>(*sentNs);
    fleet->latencies_.push_back(latency);
    fleet->fresh_.push_back(latency);
  }
};

Fleet::Fleet(FleetOptions options) : options_(std::move(options)), rng_(options_.seed) {
  startNs_ = MonotonicNs();
  room::EnetClientOptions enet;
  enet.host = options_.host;
  enet.port = options_.port;
  enet.timeout_min_ms = 10000;  // many handshakes at once
  for (int r = 0; r < options_.rooms; ++r)
    for (int c = 0; c < options_.clients; ++c) {
      auto m = std::make_unique<Member>();
      m->fleet = this;
      // The id is also the index in members_, which Finish relies on: with 10 clients per room,
      // client 4 of room 3 is 34.
      m->id = r * options_.clients + c;
      m->room = r;
      m->roomName = fmt::format("{}-{}", options_.roomPrefix, r);
      m->create = c == 0;
      room::EnetClientOptions own = enet;
      // With perAddress 20, client 45 binds to 127.1.2.1.
      if (options_.perAddress > 0) own.bind_host = fmt::format("127.1.{}.1", m->id / options_.perAddress);
      m->client = std::make_unique<room::Client>(
          [own] { return std::make_unique<room::EnetClientTransport>(own); });
      m->client->SetLogSink([](room::LogLevel, std::string_view) {});
      m->client->Settings().region = "eu";
      m->client->Settings().nickname = fmt::format("h{}", m->id);
      // The listener is a raw pointer; it stays valid as members_ grows because each Member has
      // its own heap allocation.
      m->client->AddListener(m.get());
      // The room's first client makes it; the others follow a moment later.
      m->backAt = c == 0 ? 0.0 : 0.5;
      members_.push_back(std::move(m));
    }
}

Fleet::~Fleet() {
  // Detach first: a Member's stays are destroyed before its client, so a late callback would touch
  // a dead vector.
  for (auto& m : members_) m->client->RemoveListener(m.get());
}

double Fleet::Now() const {
  return static_cast<double>(MonotonicNs() - startNs_) / 1e9;
}

// One pass over all clients. Each takes at most one step of connect, then create or join, then
// send and churn, so getting into a room takes several passes.
void Fleet::Pump(bool sending) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (auto& mp : members_) {
    Member& m = *mp;
    room::Client& c = *m.client;
    const double now = Now();
    c.Service(now);
    const room::ClientState state = c.State();
    if (state == room::ClientState::Disconnected && now >= m.backAt) {
      c.ConnectUsingSettings();
    } else if (state == room::ClientState::ConnectedToMaster && now >= m.backAt) {
      if (m.create)
        c.CreateRoom(m.roomName, room::RoomOptions{}, {});
      else
        c.JoinRoom(m.roomName);
    } else if (m.in && c.InRoom() && sending) {
      if (now >= m.nextSend) {
        // The id is taken before the push and used up only if RaiseEvent succeeds, which keeps
        // sent_ and receivers_ the same length.
        const int64_t event = static_cast<int64_t>(sent_.size());
        if (c.RaiseEvent(kEventCode,
                         room::MakeArray(event, static_cast<int64_t>(MonotonicNs()), m.room),
                         room::Receivers::Others)) {
          sent_.push_back({m.id, m.room, now});
          receivers_.emplace_back();
        }
        // Keeps a steady pace without bursts after a stall. At rate 20, a send due at 10.00 and
        // made at 10.02 sets 10.05; made at 12.00 it sets 11.95, dropping most of the backlog.
        m.nextSend = std::max(m.nextSend + 1.0 / options_.rate, now - 1.0 / options_.rate);
      }
      if (options_.churnPerMinute > 0) {
        // Draws an exponential wait with a mean of 60 / churnPerMinute seconds: at 1 per minute, a
        // draw of 0.5 gives about 41.6 s. The draw is below 1, so the logarithm stays finite.
        if (m.nextLeave == kInf)
          m.nextLeave = now - std::log(1.0 - unit(rng_)) * 60.0 / options_.churnPerMinute;
        if (now >= m.nextLeave) {
          m.nextLeave = kInf;
          m.backAt = now + 1.0 + 2.0 * unit(rng_);
          // The stay ends at the request, not at its confirmation, so events sent afterwards are
          // not owed.
          m.Out(now);
          if (unit(rng_) < 0.5) {
            c.LeaveRoom();
            ++figures_.leaves;
          } else {
            // Set before Disconnect so that OnDisconnected does not count this drop as unexpected.
            m.leaving = true;
            c.Disconnect();
            ++figures_.drops;
          }
        }
      }
    }
    c.SendOutgoingCommands();
  }
}

// Pumps without sending, which also holds back churn, and succeeds only when every client is in at
// the same moment.
bool Fleet::Start(double timeout) {
  const double end = Now() + timeout;
  while (Now() < end) {
    Pump(false);
    const bool all = std::all_of(members_.begin(), members_.end(),
                                 [](const auto& m) { return m->in; });
    if (all) return true;
    usleep(1000);
  }
  return false;
}

void Fleet::Run(double seconds) {
  const double end = Now() + seconds;
  while (Now() < end) {
    Pump(true);
    usleep(500);
  }
}

// Counts first arrivals whether owed or not, so it can exceed the delivered figure from Finish.
uint64_t Fleet::Delivered() const {
  return latencies_.size();
}

std::vector<uint64_t> Fleet::TakeLatencies() {
  std::vector<uint64_t> out;
  out.swap(fresh_);
  return out;
}

FleetFigures Fleet::Finish(double drain) {
  const double end = Now() + drain;
  while (Now() < end) {
    Pump(false);
    usleep(500);
  }
  // Copied before the closing disconnects, so these change neither the figures nor the stays being
  // judged.
  FleetFigures f = figures_;
  f.sent = sent_.size();
  for (size_t i = 0; i < sent_.size(); ++i) {
    const SentEvent& e = sent_[i];
    for (int c = 0; c < options_.clients; ++c) {
      const Member& m = *members_[static_cast<size_t>(e.room * options_.clients + c)];
      if (m.id == e.sender) continue;
      // A single stay must cover the whole window: an event at 20 s is owed if the client joined
      // by 19 s and left no earlier than 23 s. Leaving and rejoining in between cancels the debt.
      const bool owed = std::any_of(m.stays.begin(), m.stays.end(), [&](const auto& s) {
        return s.first <= e.t - kOwedAfterJoin && s.second >= e.t + kOwedBeforeLeave;
      });
      if (!owed) continue;
      ++f.expected;
      const auto& got = receivers_[i];
      if (std::find(got.begin(), got.end(), m.id) != got.end())
        ++f.delivered;
      else if (++f.lost <= 10) {
        // Only the first ten losses are described, each with the receiver's stays within 30 s of
        // the sending.
        std::string stays;
        for (const auto& [in, out] : m.stays)
          if (out >= e.t - 30 && in <= e.t + 30) stays += fmt::format(" [{:.2f}, {:.2f})", in, out);
        f.lostSamples.push_back(fmt::format("event {} of client {} at {:.2f} s, to client {} in the room{}",
                                            i, e.sender, e.t, m.id, stays));
      }
    }
  }
  f.latenciesNs = latencies_;
  for (auto& m : members_) {
    m->leaving = true;
    m->client->Disconnect();
  }
  // Keeps servicing for at least 100 ms so the disconnects can be carried out before returning.
  for (int i = 0; i < 50; ++i) {
    for (auto& m : members_) m->client->Service(Now());
    usleep(2000);
  }
  return f;
}

}  // namespace reliability
