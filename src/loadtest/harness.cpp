/*
 * Drives a multi-client load against a room server and reports whether each event reached every
 * other member of its room exactly once and in order. Run deals the clients out to worker threads,
 * waits until all have joined, then publishes one start time from which the workers send on a
 * fixed schedule. Every payload carries its sender, sequence number, room and send time, so a
 * receiving worker can classify it and measure latency without asking the sender. Run samples CPU
 * time around the sending window, stops and joins the threads, and only then adds up their
 * counters into the JSON report.
 */
#include "loadtest/harness.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

#include <CLI/CLI.hpp>

#include "loadtest/proc_stats.h"

namespace loadtest {

// [SECTION] payload

namespace {

// Writes the lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03 02
// 01.
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The cast comes before the shift because a uint8_t is promoted to int, and moving a high byte up
// by 24 bits could overflow it.
uint32_t GetU32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return v;
}
uint64_t GetU64(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return v;
}

// Four 32-bit fields and one 64-bit field: 4 * 4 + 8 = 24 bytes of header.
constexpr size_t kFillerStart = 24;

}  // namespace

void WritePayload(const Payload& payload, std::span<uint8_t, kPayloadSize> out) {
  PutU32(&out[0], kPayloadMagic);
  PutU32(&out[4], payload.sender);
  PutU32(&out[8], payload.seq);
  PutU32(&out[12], payload.room);
  PutU64(&out[16], payload.send_ns);
  for (size_t i = kFillerStart; i < kPayloadSize; ++i) out[i] = static_cast<uint8_t>(i % 256);
}

// Checks the exact size first, so the fixed offsets below stay in range. The filler is compared
// byte by byte, which makes damage behind the header show up as malformed instead of as a
// delivery.
std::optional<Payload> ReadPayload(std::span<const uint8_t> bytes) {
  if (bytes.size() != kPayloadSize || GetU32(&bytes[0]) != kPayloadMagic) return std::nullopt;
  for (size_t i = kFillerStart; i < kPayloadSize; ++i) {
    if (bytes[i] != static_cast<uint8_t>(i % 256)) return std::nullopt;
  }
  return Payload{GetU32(&bytes[4]), GetU32(&bytes[8]), GetU32(&bytes[12]), GetU64(&bytes[16])};
}

// Send and receive times come from this one clock, so they can be subtracted across threads, and
// changes to the wall clock do not disturb them.
uint64_t MonotonicNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

// Rounds to the nearest whole event, halves upward: 2.5 per second for 3 seconds gives 7.5, so 8.
// A very small product gives 0, and the run then sends nothing.
int64_t Params::EventsPerClient() const {
  return std::llround(rate * seconds);
}

void AddWorkloadOptions(CLI::App& app, Params& params) {
  app.add_option("--rooms", params.rooms, "rooms R")->check(CLI::Range(1, 100000));
  // At least two, because a sender's own copy does not count as a delivery and a lone client would
  // have no one to deliver to.
  app.add_option("--clients", params.clients, "clients per room C")->check(CLI::Range(2, 1000));
  app.add_option("--rate", params.rate, "events per second per client E")
      ->check(CLI::Range(0.1, 10000.0));
  app.add_option("--seconds", params.seconds, "length of the sending phase D, seconds")
      ->check(CLI::Range(0.1, 3600.0));
  app.add_option("--drain", params.drain, "drain timeout, seconds")->check(CLI::Range(0.0, 600.0));
  app.add_option("--join-timeout", params.join_timeout, "seconds allowed for joining")
      ->check(CLI::Range(1.0, 600.0));
  app.add_option("--threads", params.threads, "load worker threads")->check(CLI::Range(1, 256));
  app.add_option("--seed", params.seed, "seed of the send phases");
}

// [SECTION] workers

namespace {

// The signals between Run and its workers. Workers raise the two counts once each; Run sets t0_ns
// to release them from joining, abort to give up on joining, and stop to end the sending phase.
// One of t0_ns and abort has to be set, or JoinPhase would not return.
struct Shared {
  std::atomic<int> joined_workers{0};
  std::atomic<int> complete_workers{0};
  std::atomic<uint64_t> t0_ns{0};  // 0 until every client has joined
  std::atomic<bool> abort{false};
  std::atomic<bool> stop{false};
};

// A received message adds to exactly one of delivered, duplicates, self_deliveries,
// foreign_deliveries and malformed. out_of_order is different: it counts messages that are also in
// delivered.
struct Counters {
  int64_t sent = 0;
  int64_t delivered = 0;
  int64_t out_of_order = 0;
  int64_t duplicates = 0;
  int64_t self_deliveries = 0;
  int64_t foreign_deliveries = 0;
  int64_t malformed = 0;
  int64_t unexpected_leaves = 0;
};

// One thread's share of the clients, with everything measured for them. The results are plain
// fields, so Run must join the thread before reading them; tid_ is atomic because it is read while
// the thread is working. The params and Shared objects are held by reference and must outlive the
// worker.
class Worker final : public Sink {
 public:
  Worker(const Params& params, Shared& shared, std::vector<ClientSlot> clients)
      : params_(params), shared_(shared), clients_(std::move(clients)) {
    size_t n = clients_.size();
    events_ = static_cast<uint64_t>(params_.EventsPerClient());
    joined_.assign(n, 0);
    closed_.assign(n, 0);
    tracks_.resize(n * static_cast<size_t>(params_.clients));
    // One bit per event, rounded up to whole words: 100 events need (100 + 63) / 64 = 2 words.
    for (Track& track : tracks_) track.seen.assign((events_ + 63) / 64, 0);
    delivered_by_sender_.assign(static_cast<size_t>(params_.Clients()), 0);
    // Every local client should hear all events of its C - 1 room mates. With 3 local clients, C =
    // 4 and 10 events each, that is 3 * 3 * 10 = 90.
    expected_ = static_cast<int64_t>(n) * (params_.clients - 1) * static_cast<int64_t>(events_);
    // Reserved up front so that growing the vectors does not pause the thread and distort the
    // times being measured.
    latencies_ns_.reserve(static_cast<size_t>(expected_));
    lags_ns_.reserve(n * events_);
  }

  void Run(const ConnectionsFactory& factory, int index) {
    tid_.store(CurrentThreadId());
    // The default 50 us timer slack would show up as send lag.
    prctl(PR_SET_TIMERSLACK, 1UL);
    std::unique_ptr<Connections> connections = factory(index);
    connections->Open(clients_);
    JoinPhase(*connections);
    if (!shared_.abort.load()) SendPhase(*connections);
    // Set before Close so that clients reported closed during the shutdown are not counted as
    // unexpected leaves.
    closing_ = true;
    connections->Close();
  }

  // Sink
  void Joined(uint32_t local, const JoinInfo& info) override {
    // Repeated reports for one client are ignored; otherwise joined_count_ could reach the client
    // count while another client was still missing.
    if (local < joined_.size() && !joined_[local]) {
      joined_[local] = 1;
      ++joined_count_;
      if (info.lobby_ns != 0) join_ns_.push_back(MonotonicNs() - info.lobby_ns);
      handed_off_ += info.handed_off;
      join_retries_ += info.retries;
    }
  }
  void Received(uint32_t local, std::span<const uint8_t> bytes) override {
    // Taken before decoding, so the cost of checking the payload stays out of the latency.
    uint64_t now = MonotonicNs();
    std::optional<Payload> payload = ReadPayload(bytes);
    const uint32_t per_room = static_cast<uint32_t>(params_.clients);
    // These tests also guard the indexing below: sender must fit delivered_by_sender_, and seq
    // must fit the bit set. The room must agree with the sender's number, so with C = 4 sender 13
    // has to name room 13 / 4 = 3.
    if (!payload || local >= clients_.size() ||
        payload->sender >= static_cast<uint32_t>(params_.Clients()) ||
        payload->room != payload->sender / per_room || payload->seq >= events_) {
      ++counters_.malformed;
      return;
    }
    const ClientSlot& receiver = clients_[local];
    if (payload->sender == receiver.global) {
      ++counters_.self_deliveries;
      return;
    }
    if (payload->room != receiver.room) {
      ++counters_.foreign_deliveries;
      return;
    }
    // With C = 4, receiver 2 and sender 13 use track 2 * 4 + 13 % 4 = 9. Sequence number 70 is
    // then bit 6 of word 1.
    Track& track = tracks_[local * per_room + payload->sender % per_room];
    uint64_t& word = track.seen[payload->seq / 64];
    uint64_t bit = 1ull << (payload->seq % 64);
    if (word & bit) {
      ++counters_.duplicates;
      return;
    }
    word |= bit;
    // Judged against the highest number seen so far, after duplicates are gone. Arrivals 0, 2, 1
    // give one out of order, and the maximum stays 2.
    if (static_cast<int64_t>(payload->seq) < track.max_seq) ++counters_.out_of_order;
    track.max_seq = std::max<int64_t>(track.max_seq, payload->seq);
    ++counters_.delivered;
    ++delivered_by_sender_[payload->sender];
    latencies_ns_.push_back(now - payload->send_ns);
  }
  // Counts a client at most once, however often its closing is reported.
  void Closed(uint32_t local) override {
    if (closing_ || local >= closed_.size() || closed_[local]) return;
    closed_[local] = 1;
    ++counters_.unexpected_leaves;
  }

  int tid() const { return tid_.load(); }
  size_t joined_count() const { return joined_count_; }
  const Counters& counters() const { return counters_; }
  const std::vector<uint64_t>& latencies_ns() const { return latencies_ns_; }
  const std::vector<uint64_t>& lags_ns() const { return lags_ns_; }
  const std::vector<uint64_t>& join_ns() const { return join_ns_; }
  int64_t handed_off() const { return handed_off_; }
  int64_t join_retries() const { return join_retries_; }
  const std::vector<int64_t>& delivered_by_sender() const { return delivered_by_sender_; }
  const std::vector<int64_t>& sent_by_client() const { return sent_by_client_; }
  const std::vector<ClientSlot>& clients() const { return clients_; }

 private:
  struct Track {
    int64_t max_seq = -1;
    std::vector<uint64_t> seen;  // one bit per sequence number
  };

  static constexpr std::chrono::microseconds kIdlePoll{1000};

  // Keeps polling after its own clients are in, because the connections still need service while
  // other workers finish. The worker is counted once, and the loop ends when Run sets a start time
  // or aborts.
  void JoinPhase(Connections& connections) {
    bool reported = false;
    while (!shared_.abort.load() && shared_.t0_ns.load() == 0) {
      connections.Poll(kIdlePoll, *this);
      if (!reported && joined_count_ == clients_.size()) {
        reported = true;
        shared_.joined_workers.fetch_add(1);
      }
    }
  }

  // Sends on a timetable fixed in advance rather than waiting for replies, so a slow server does
  // not lower the offered load. Receiving happens in the same loop, through Poll.
  void SendPhase(Connections& connections) {
    const uint64_t t0 = shared_.t0_ns.load();
    const double period_ns = 1e9 / params_.rate;
    // A random phase per client in [0, 1/E), drawn from the seed and the client's global id,
    // so every run with the same seed fires in the same pattern.
    std::vector<uint64_t> phase(clients_.size());
    for (size_t i = 0; i < clients_.size(); ++i) {
      // The standard fixes mt19937_64's words but not how a distribution maps them, so the
      // mapping to [0, 1) is written out (53 bits) and a seed fires alike with any library.
      std::mt19937_64 rng(params_.seed * 0x9E3779B97F4A7C15ull + clients_[i].global);
      phase[i] = static_cast<uint64_t>(static_cast<double>(rng() >> 11) * 0x1p-53 * period_ns);
    }
    // Every phase is shorter than one period, so going through the clients in phase order, round
    // after round, visits the sends in order of time and only the next one needs checking.
    std::vector<uint32_t> order(clients_.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return phase[a] < phase[b]; });
    sent_by_client_.assign(clients_.size(), 0);

    uint64_t round = 0;
    size_t next = 0;
    // Computed from t0 each time, so rounding errors and late sends do not add up. At 10 events
    // per second the period is 100 ms; phases of 20 and 70 ms fall due at 20, 70, 120 and 170 ms
    // after t0.
    auto due = [&]() {
      return t0 + phase[order[next]] + static_cast<uint64_t>(std::llround(round * period_ns));
    };
    const uint64_t send_end = t0 + static_cast<uint64_t>(params_.seconds * 1e9);
    const uint64_t deadline = send_end + static_cast<uint64_t>(params_.drain * 1e9);
    std::array<uint8_t, kPayloadSize> buffer{};
    bool complete_reported = false;
    while (!shared_.stop.load()) {
      uint64_t now = MonotonicNs();
      bool sent_any = false;
      // A worker that has fallen behind sends all overdue events at once and skips none; the delay
      // appears in the send lag.
      while (round < events_ && due() <= now) {
        uint32_t local = order[next];
        Payload payload{clients_[local].global, static_cast<uint32_t>(round), clients_[local].room,
                        0};
        uint64_t scheduled = due();
        // Latency starts at the actual send, while the lag is measured from the scheduled time.
        // The two are kept apart so that a slow load generator is not taken for a slow server.
        payload.send_ns = MonotonicNs();
        WritePayload(payload, buffer);
        connections.Send(local, buffer);
        lags_ns_.push_back(payload.send_ns - scheduled);
        ++sent_by_client_[local];
        ++counters_.sent;
        sent_any = true;
        if (++next == order.size()) {
          next = 0;
          ++round;
        }
        now = MonotonicNs();
      }
      if (sent_any) connections.Flush();
      // Reported once, when all sends are done and either everything expected has arrived or the
      // drain time is over. The loop goes on until stop, so late copies and duplicates are still
      // counted.
      if (!complete_reported && round >= events_ &&
          (counters_.delivered >= expected_ || now >= deadline)) {
        complete_reported = true;
        shared_.complete_workers.fetch_add(1);
      }
      std::chrono::microseconds timeout = kIdlePoll;
      // Sleeps no longer than the next send allows. The division rounds down, so the wait ends
      // early rather than late; with under 1 microsecond left the poll does not wait at all.
      if (round < events_) {
        uint64_t at = due();
        timeout = at <= now ? std::chrono::microseconds(0)
                            : std::min(kIdlePoll, std::chrono::microseconds((at - now) / 1000));
      }
      connections.Poll(timeout, *this);
    }
  }

  const Params& params_;
  Shared& shared_;
  std::vector<ClientSlot> clients_;
  uint64_t events_ = 0;
  int64_t expected_ = 0;
  std::vector<uint8_t> joined_;
  std::vector<uint8_t> closed_;
  size_t joined_count_ = 0;
  bool closing_ = false;
  std::vector<Track> tracks_;  // receiver local index * C + sender slot
  std::vector<int64_t> delivered_by_sender_;
  std::vector<int64_t> sent_by_client_;
  std::vector<uint64_t> latencies_ns_;
  std::vector<uint64_t> lags_ns_;
  std::vector<uint64_t> join_ns_;  // lobby to room, per client that had a lobby
  int64_t handed_off_ = 0;
  int64_t join_retries_ = 0;
  Counters counters_;
  std::atomic<int> tid_{0};
};

// [SECTION] report

double Micros(uint64_t ns) {
  // Nanoseconds to microseconds with one decimal: 1234 becomes 12.34, rounds to 12 and gives 1.2.
  return std::round(static_cast<double>(ns) / 100.0) / 10.0;
}

// Nearest-rank percentile of sorted values.
uint64_t Percentile(const std::vector<uint64_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  // For five values p50 gives 2.5, rounded up to rank 3, which is index 2. The clamp keeps the
  // rank inside the vector.
  size_t rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
  return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

// Takes its values by copy or move because it sorts them. An empty set yields zeros instead of
// failing.
nlohmann::ordered_json Distribution(std::vector<uint64_t> values, bool full) {
  std::sort(values.begin(), values.end());
  nlohmann::ordered_json out;
  out["p50"] = Micros(Percentile(values, 50));
  if (full) out["p90"] = Micros(Percentile(values, 90));
  out["p99"] = Micros(Percentile(values, 99));
  if (full) out["p999"] = Micros(Percentile(values, 99.9));
  out["max"] = Micros(values.empty() ? 0 : values.back());
  if (full) {
    long double sum = 0;
    for (uint64_t v : values) sum += v;
    out["mean"] = Micros(values.empty() ? 0 : static_cast<uint64_t>(sum / values.size()));
  }
  return out;
}

struct CpuSample {
  std::optional<double> server;
  std::optional<double> load;
  std::vector<std::optional<double>> workers;
  int threads = 0;
};

double Round3(double v) {
  return std::round(v * 1000.0) / 1000.0;
}

// The target is an absolute time, so repeating the call after a signal interrupts it does not
// lengthen the sleep.
void SleepUntil(uint64_t ns) {
  timespec ts{static_cast<time_t>(ns / 1000000000ull), static_cast<long>(ns % 1000000000ull)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
  }
}

}  // namespace

nlohmann::ordered_json Run(const Params& params, const ConnectionsFactory& factory,
                           const ServerTarget& server) {
  // No more workers than clients, so each worker has at least one client to wait for.
  const int worker_count = std::min(params.threads, params.Clients());
  Shared shared;
  std::vector<std::vector<ClientSlot>> split(static_cast<size_t>(worker_count));
  for (int g = 0; g < params.Clients(); ++g) {
    ClientSlot slot{static_cast<uint32_t>(g), static_cast<uint32_t>(g / params.clients),
                    static_cast<uint32_t>(g % params.clients)};
    // Dealt in turn, which spreads a room over several workers: with 3 workers, clients 0 to 3 go
    // to workers 0, 1, 2 and 0.
    split[static_cast<size_t>(g % worker_count)].push_back(slot);
  }
  std::vector<std::unique_ptr<Worker>> workers;
  for (auto& clients : split) workers.push_back(std::make_unique<Worker>(params, shared, clients));

  const int self = getpid();
  auto sample = [&]() {
    CpuSample s;
    s.threads = static_cast<int>(ThreadIds(self).size());
    if (server.pid != 0) s.server = CpuSeconds(server.pid, server.tid);
    s.load = CpuSeconds(self);
    for (auto& worker : workers) s.workers.push_back(CpuSeconds(self, worker->tid()));
    return s;
  };

  const uint64_t join_start = MonotonicNs();
  std::vector<std::thread> threads;
  for (int i = 0; i < worker_count; ++i) {
    threads.emplace_back([&, i] { workers[static_cast<size_t>(i)]->Run(factory, i); });
  }

  nlohmann::ordered_json report;
  report["R"] = params.rooms;
  report["C"] = params.clients;
  auto number = [](double v) -> nlohmann::ordered_json {
    if (v == std::floor(v)) return static_cast<int64_t>(v);
    return v;
  };
  report["E"] = number(params.rate);
  report["D"] = number(params.seconds);
  report["clients"] = params.Clients();

  const uint64_t join_deadline = join_start + static_cast<uint64_t>(params.join_timeout * 1e9);
  while (shared.joined_workers.load() < worker_count && MonotonicNs() < join_deadline) {
    SleepUntil(MonotonicNs() + 1000000);
  }
  const uint64_t joined_at = MonotonicNs();
  report["join_s"] = Round3(static_cast<double>(joined_at - join_start) / 1e9);
  const bool all_joined = shared.joined_workers.load() == worker_count;
  CpuSample begin, end;
  uint64_t t0 = 0;
  if (!all_joined) {
    // Releases workers still in JoinPhase; they then skip sending and close their connections, so
    // the joins below can finish.
    shared.abort.store(true);
  } else {
    t0 = joined_at + 200000000ull;  // a little after the barrier, so every worker is waiting
    shared.t0_ns.store(t0);
    SleepUntil(t0);
    // The two samples bracket the sending phase alone, leaving the CPU time of joining and
    // draining out of the window figures.
    begin = sample();
    SleepUntil(t0 + static_cast<uint64_t>(params.seconds * 1e9));
    end = sample();
    const uint64_t deadline = t0 + static_cast<uint64_t>((params.seconds + params.drain) * 1e9);
    // The extra 100 ms lets workers that reach their own deadline, at the same moment as this one,
    // still report completion.
    while (shared.complete_workers.load() < worker_count &&
           MonotonicNs() < deadline + 100000000ull) {
      SleepUntil(MonotonicNs() + 1000000);
    }
    report["drain_s"] =
        Round3(std::max(0.0, static_cast<double>(MonotonicNs() - t0) / 1e9 - params.seconds));
  }
  // Read before the workers are told to stop, so the server's work on closing connections is not
  // included.
  std::optional<double> server_total;
  std::optional<long> server_peak;
  if (server.pid != 0) {
    server_total = CpuSeconds(server.pid, server.tid);
    server_peak = PeakRssKb(server.pid);
  }
  // The order matters: the threads end only after stop or abort is set, and their plain counters
  // may be read only once they have been joined.
  shared.stop.store(true);
  for (std::thread& thread : threads) thread.join();

  // Aggregate.
  Counters total;
  std::vector<int64_t> delivered_by_sender(static_cast<size_t>(params.Clients()), 0);
  std::vector<int64_t> sent_by_sender(static_cast<size_t>(params.Clients()), 0);
  std::vector<uint64_t> latencies, lags, joins;
  int64_t handed_off = 0, join_retries = 0;
  for (auto& worker : workers) {
    joins.insert(joins.end(), worker->join_ns().begin(), worker->join_ns().end());
    handed_off += worker->handed_off();
    join_retries += worker->join_retries();
    const Counters& c = worker->counters();
    total.sent += c.sent;
    total.delivered += c.delivered;
    total.out_of_order += c.out_of_order;
    total.duplicates += c.duplicates;
    total.self_deliveries += c.self_deliveries;
    total.foreign_deliveries += c.foreign_deliveries;
    total.malformed += c.malformed;
    total.unexpected_leaves += c.unexpected_leaves;
    // Receivers of one sender can sit on different workers, so each worker keeps a count for every
    // sender and the counts are added here.
    for (size_t g = 0; g < delivered_by_sender.size(); ++g) {
      delivered_by_sender[g] += worker->delivered_by_sender()[g];
    }
    for (size_t i = 0; i < worker->sent_by_client().size(); ++i) {
      sent_by_sender[worker->clients()[i].global] += worker->sent_by_client()[i];
    }
    latencies.insert(latencies.end(), worker->latencies_ns().begin(), worker->latencies_ns().end());
    lags.insert(lags.end(), worker->lags_ns().begin(), worker->lags_ns().end());
  }
  int64_t expected = 0, senders_with_loss = 0, max_lost = 0;
  for (size_t g = 0; g < sent_by_sender.size(); ++g) {
    // Based on what was actually sent. With C = 4, a sender with 10 sends should reach 30
    // deliveries; 28 seen means 2 lost.
    int64_t want = sent_by_sender[g] * (params.clients - 1);
    int64_t lost = want - delivered_by_sender[g];
    expected += want;
    if (lost > 0) {
      ++senders_with_loss;
      max_lost = std::max(max_lost, lost);
    }
  }
  report["sent"] = total.sent;
  report["expected_deliveries"] = expected;
  report["delivered"] = total.delivered;
  report["lost"] = expected - total.delivered;
  report["senders_with_loss"] = senders_with_loss;
  report["max_lost_per_sender"] = max_lost;
  report["out_of_order"] = total.out_of_order;
  report["duplicates"] = total.duplicates;
  report["self_deliveries"] = total.self_deliveries;
  report["foreign_deliveries"] = total.foreign_deliveries;
  report["malformed"] = total.malformed;
  report["unexpected_leaves"] = total.unexpected_leaves;
  report["sent_per_sec"] = Round3(static_cast<double>(total.sent) / params.seconds);
  report["delivered_per_sec"] = Round3(static_cast<double>(total.delivered) / params.seconds);
  report["latency_us"] = Distribution(std::move(latencies), true);
  report["send_lag_us"] = Distribution(std::move(lags), false);
  if (!joins.empty()) {
    nlohmann::ordered_json join;
    join["timed"] = joins.size();
    join["handed_off"] = handed_off;
    join["retries"] = join_retries;
    join["lobby_to_room_us"] = Distribution(std::move(joins), false);
    report["join"] = join;
  }

  const double window = params.seconds;
  if (server.pid != 0) {
    nlohmann::ordered_json s;
    // Needs both readings, since a difference with one missing would be meaningless; the window
    // figures are then left out.
    if (begin.server && end.server) {
      double cpu = *end.server - *begin.server;
      s["cpu_s_window"] = Round3(cpu);
      s["cpu_pct_window"] = Round3(100.0 * cpu / window);
      if (total.delivered > 0) {
        s["cpu_us_per_delivery"] = Round3(cpu * 1e6 / static_cast<double>(total.delivered));
      }
    }
    if (server_total) s["cpu_s_total"] = Round3(*server_total);
    if (server_peak) s["peak_rss_kb"] = *server_peak;
    s["pid"] = server.pid;
    if (server.tid != 0) s["embedded_thread"] = true;
    report["server"] = s;
  }
  nlohmann::ordered_json load;
  load["threads"] = end.threads;
  load["workers"] = worker_count;
  if (begin.load && end.load)
    load["cpu_pct_window"] = Round3(100.0 * (*end.load - *begin.load) / window);
  double busiest = 0;
  // CPU seconds per second of the window for the busiest worker: 0.8 s over 2 s gives 0.4. Values
  // near 1 mean that the thread itself was the limit. After a failed join both samples are empty
  // and nothing is compared.
  for (size_t i = 0; i < begin.workers.size() && i < end.workers.size(); ++i) {
    if (begin.workers[i] && end.workers[i]) {
      busiest = std::max(busiest, (*end.workers[i] - *begin.workers[i]) / window);
    }
  }
  if (all_joined) load["max_thread_util"] = Round3(busiest);
  report["load"] = load;

  // The last condition is not redundant: expected grows only with events really sent, so a run cut
  // short could match its deliveries and still have sent too little.
  bool ok = all_joined && expected == total.delivered && total.out_of_order == 0 &&
            total.duplicates == 0 && total.self_deliveries == 0 && total.foreign_deliveries == 0 &&
            total.malformed == 0 && total.unexpected_leaves == 0 &&
            total.sent == params.Clients() * params.EventsPerClient();
  if (!all_joined) {
    size_t joined = 0;
    for (auto& worker : workers) joined += worker->joined_count();
    report["error"] = "only " + std::to_string(joined) + " of " + std::to_string(params.Clients()) +
                      " clients joined within the join timeout";
  }
  report["ok"] = ok;
  return report;
}

// Puts impl first and the whole report on a single line. The return value suits a process exit
// status: 0 for a good run, 1 otherwise, including when the report has no ok entry.
int PrintReport(const std::string& impl, const nlohmann::ordered_json& report) {
  nlohmann::ordered_json line_json;
  line_json["impl"] = impl;
  for (auto it = report.begin(); it != report.end(); ++it) line_json[it.key()] = it.value();
  std::string line = line_json.dump();
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  return report.value("ok", false) ? 0 : 1;
}

}  // namespace loadtest
