// The attack suite: honest rooms (R x C clients, E events/s) play against a prophunt-server
// process on 127.0.0.1 with its default limits while, one after the other, attackers from
// other loopback addresses try each known way to deny or bloat it. For each case: what the
// attackers got, the honest deliveries' p99 just before and during the attack (goal: within
// 1.5x), and a verdict. Exit 1 when a case fails its own check or an honest delivery is lost.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <map>
#include <sstream>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <CLI/CLI.hpp>

#include "fleet.h"
#include "loadtest/server_process.h"
#include "platform/room/client.h"
#include "platform/room/enet/enet_client_transport.h"

namespace {

using reliability::MonotonicNs;

// The key carries its colon, as in "VmRSS:", so cutting it off leaves blanks, the number and a
// unit; stol skips the blanks and stops at the unit. Gives nullopt when the process is gone or has
// no such line.
std::optional<long> StatusKb(int pid, const std::string& key) {
  std::ifstream in(fmt::format("/proc/{}/status", pid));
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(key.size()));
  return std::nullopt;
}

// A TCP port nobody listens on now, for the server's metrics endpoint.
uint16_t FreeTcpPort() {
  // The address is zeroed, so binding to port 0 lets the kernel choose a port, and getsockname
  // reads the choice back. Closing the socket frees it for the server. A failure on the way gives
  // 0.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// The metrics page at host:port, or "" when nothing answers there.
std::string FetchMetrics(const std::string& host, uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, host.c_str(), &a.sin_addr);
  std::string out;
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    // An HTTP/1.0 request without keep-alive has the server close the connection after its answer,
    // and that close ends the read loop below. The status line and headers stay in the returned
    // text; Samples skips them.
    const std::string ask = "GET /metrics HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
    if (write(fd, ask.data(), ask.size()) == static_cast<ssize_t>(ask.size())) {
      char buf[4096];
      for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    }
  }
  close(fd);
  return out;
}

// Every sample line of a metrics page: name with labels -> value.
std::map<std::string, double> Samples(const std::string& page) {
  std::map<std::string, double> out;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);) {
    // The prefix test drops the HTTP headers, the HELP and TYPE comments and foreign metrics in
    // one go.
    if (line.rfind("prophunt_", 0) != 0) continue;
    // Splits at the last space because a label value may hold spaces itself. A line ending in
    // {limit="slow_reader"} 3 gives the name with its labels as key and 3 as value.
    const size_t space = line.rfind(' ');
    if (space == std::string::npos) continue;
    out[line.substr(0, space)] = std::stod(line.substr(space + 1));
  }
  return out;
}

double Seconds() {
  return static_cast<double>(MonotonicNs()) / 1e9;
}

// Attacking clients from one local address, each a room::Client the case drives.
struct Mob {
  // What one client has gone through, as flags the callbacks set and do not clear, so a member
  // that joined and was later dropped still counts as joined.
  struct Member : room::ClientListener {
    std::unique_ptr<room::Client> client;
    bool welcomed = false, joined = false, refused = false, dropped = false, listed = false;
    void OnConnectedToMaster() override { welcomed = true; }
    void OnJoinedRoom() override { joined = true; }
    void OnDisconnected(room::DisconnectCause cause) override {
      // A disconnect before the welcome counts as a refusal whatever its cause. The two tests are
      // independent: a timeout before the welcome sets both refused and dropped.
      if (cause == room::DisconnectCause::InvalidRegion || !welcomed) refused = true;
      if (cause == room::DisconnectCause::Kicked || cause == room::DisconnectCause::ServerRequest ||
          cause == room::DisconnectCause::Timeout)
        dropped = true;
    }
    void OnRoomListUpdate(const std::vector<room::RoomListEntry>& rooms) override {
      // Two rooms must arrive in the same update; the properties case lists exactly two large
      // ones.
      if (rooms.size() >= 2) listed = true;
    }
  };
  room::EnetClientOptions enet;
  std::vector<std::unique_ptr<Member>> members;

  // Only stores the options; connections are opened by Add. Each member's transport binds to the
  // given local address, which is how the server sees the mob as one host.
  Mob(const std::string& host, uint16_t port, const std::string& bind) {
    enet.host = host;
    enet.port = port;
    enet.bind_host = bind;
    enet.timeout_min_ms = 10000;
  }
  // Detaches the listeners first, so that a client being torn down cannot call back into a Member
  // that is itself being destroyed.
  ~Mob() {
    for (auto& m : members) m->client->RemoveListener(m.get());
  }
  // Creates one client and starts its connection; the answer arrives through later Service calls.
  // The reference returned stays valid while the vector grows, since the vector holds pointers,
  // but not once the member is erased.
  Member& Add(const std::string& region = "eu", const std::string& version = "v1") {
    auto m = std::make_unique<Member>();
    room::EnetClientOptions e = enet;
    m->client = std::make_unique<room::Client>(
        [e] { return std::make_unique<room::EnetClientTransport>(e); });
    m->client->SetLogSink([](room::LogLevel, std::string_view) {});
    m->client->Settings().region = region;
    m->client->Settings().app_version = version;
    // The listener goes in before the connect, so no callback is missed.
    m->client->AddListener(m.get());
    m->client->Service(Seconds());  // the client's clock starts now, not at 0
    m->client->ConnectUsingSettings();
    members.push_back(std::move(m));
    return *members.back();
  }
  // Must be called over and over from one thread at a time: it polls every client and then flushes
  // what the callbacks and the case have queued.
  void Service() {
    const double now = Seconds();
    for (auto& m : members) {
      m->client->Service(now);
      m->client->SendOutgoingCommands();
    }
  }
  size_t Count(bool Member::*flag) const {
    return static_cast<size_t>(std::count_if(members.begin(), members.end(),
                                             [flag](const auto& m) { return (*m).*flag; }));
  }
  // The cases do not service a mob again after closing it, so one last pass sends what is still
  // waiting.
  void Close() {
    for (auto& m : members) m->client->Disconnect();
    Service();
  }
};

// The ok flag holds the case's own check only; main judges latency separately. The two memory
// figures stay 0 in cases that do not measure the server.
struct CaseResult {
  std::string outcome;
  bool ok = true;
  long rssBeforeKb = 0, rssPeakKb = 0;
};

// Runs the honest fleet on the calling thread and a case's work on a second one. The fleet is
// borrowed and must outlive the suite.
struct Suite {
  reliability::Fleet& honest;
  std::string host;
  uint16_t port;
  int serverPid;
  double seconds;

  // Goes through FleetFigures so that these percentiles are computed the same way as the fleet's
  // own.
  double P99Ms(std::vector<uint64_t> v) const {
    reliability::FleetFigures f;
    f.latenciesNs = std::move(v);
    return f.P99Ms();
  }

  // Honest traffic for `s` seconds, with `tick` run on a thread of its own beside it (so the
  // attackers' work does not slow the honest clients' loop and show up as their latency).
  void Drive(double s, const std::function<void()>& tick, long* peakKb = nullptr) {
    // Between the thread's start and its join, everything tick captures belongs to that thread.
    // The cases read their counters and members only after Drive has returned, which is why they
    // need no locks.
    std::atomic<bool> stop{false};
    std::thread attacker([&] {
      while (!stop.load()) {
        tick();
        // Sampled after each tick, so a short spike between two ticks can be missed. If the
        // process cannot be read, the 0 leaves the peak as it was.
        if (peakKb) *peakKb = std::max(*peakKb, StatusKb(serverPid, "VmRSS:").value_or(0));
        usleep(500);
      }
    });
    honest.Run(s);
    stop.store(true);
    attacker.join();
  }

  // Fresh honest clients from their own address that must get into a room meanwhile.
  bool FreshJoin(const std::string& bind, const std::string& roomName, int n,
                 const std::function<void()>& tick) {
    // Needs n of at least 1, as the first client makes the room the others enter. Succeeds only if
    // all n are in within ten seconds.
    Mob fresh(host, port, bind);
    for (int i = 0; i < n; ++i) fresh.Add();
    bool asked = false;
    const double end = Seconds() + 10;
    std::atomic<bool> stop{false};
    std::thread attacker([&] {
      while (!stop.load()) {
        tick();
        usleep(500);
      }
    });
    while (Seconds() < end && fresh.Count(&Mob::Member::joined) < static_cast<size_t>(n)) {
      // Honest traffic goes on in slices of a millisecond, taking turns with the fresh clients on
      // this thread, while tick keeps up the pressure on the other.
      honest.Run(0.001);
      fresh.Service();
      // The room is asked for once, after all n have been welcomed, so a single client turned away
      // at the door already fails the whole check.
      if (!asked && fresh.Count(&Mob::Member::welcomed) == static_cast<size_t>(n)) {
        asked = true;
        fresh.members[0]->client->CreateRoom(roomName, room::RoomOptions{}, {});
      }
      // The others wait until the first is inside, since before that there may be no room to join.
      // Only clients idle on the master are asked, so those already in the room are left alone.
      if (fresh.members[0]->joined)
        for (size_t i = 1; i < fresh.members.size(); ++i)
          if (fresh.members[i]->client->State() == room::ClientState::ConnectedToMaster)
            fresh.members[i]->client->JoinRoom(roomName);
    }
    stop.store(true);
    attacker.join();
    const bool all = fresh.Count(&Mob::Member::joined) == static_cast<size_t>(n);
    fresh.Close();
    return all;
  }
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Attacks on a prophunt-server beside honest rooms, each with the honest p99"};
  reliability::FleetOptions fleet;
  // Ten rooms of ten are 100 honest clients. At 25 to an address they take four addresses, each
  // below the 32 welcomes the idle case allows one host.
  fleet.rooms = 10;
  fleet.clients = 10;
  fleet.rate = 20;
  fleet.perAddress = 25;
  double seconds = 10;
  std::string only;
  std::string serverPath = loadtest::ExecutableDir() + "../../apps/prophunt-server/prophunt-server";
  cli.add_option("--seconds", seconds, "length of each baseline and each attack")
      ->check(CLI::Range(1.0, 600.0));
  cli.add_option("--case", only, "run only this case");
  cli.add_option("--server-path", serverPath);
  CLI11_PARSE(cli, argc, argv);

  const uint16_t metricsPort = FreeTcpPort();
  // Port 0 lets the server pick its game port, which is read back from the process below. The
  // metrics port is chosen beforehand because the cases must know it.
  auto server = loadtest::ServerProcess::Start(
      {serverPath, "--port", "0", "--bind", "127.0.0.1", "--metrics-port",
       std::to_string(metricsPort), "--log-level", "error"},
      std::chrono::seconds(10));
  if (!server) {
    fmt::print(stderr, "could not start {}\n", serverPath);
    return 2;
  }
  const std::string host = "127.0.0.1";
  fleet.port = server->port();
  reliability::Fleet honest(fleet);
  if (!honest.Start(60)) {
    fmt::print(stderr, "the honest rooms never filled\n");
    return 1;
  }
  Suite suite{honest, host, server->port(), server->pid(), seconds};

  struct Case {
    const char* name;
    const char* what;
    std::function<CaseResult()> run;
  };
  // The cases are only stored here and run in the loop at the end; they capture main's locals by
  // reference. Each mob and each group of fresh clients has a loopback address of its own, so a
  // per-address limit hit by one does not fall on another.
  std::vector<Case> cases;

  cases.push_back({"idle", "1,000 connections from one host that say hello and join nothing", [&] {
    CaseResult r;
    Mob mob(host, suite.port, "127.0.0.2");
    for (int i = 0; i < 1000; ++i) mob.Add();
    suite.Drive(seconds, [&] { mob.Service(); });
    // The mob is still serviced while the fresh clients join, so its connections are held open
    // during the check.
    const bool fresh = suite.FreshJoin("127.0.0.3", "fresh-idle", 10, [&] { mob.Service(); });
    const size_t welcomed = mob.Count(&Mob::Member::welcomed);
    // Refused here means not welcomed by the end, which includes clients still waiting for an
    // answer: with 32 welcomed, the other 968 are reported as refused.
    r.outcome = fmt::format("{} welcomed, {} refused; 10 fresh clients {}", welcomed,
                            mob.members.size() - welcomed, fresh ? "joined" : "did NOT all join");
    r.ok = welcomed <= 32 && fresh;
    mob.Close();
    return r;
  }});
  cases.push_back({"handshakes", "1,100 half-open ENet handshakes from one host, never answered", [&] {
    CaseResult r;
    room::EnetClientOptions e;
    e.host = host;
    e.port = suite.port;
    e.bind_host = "127.0.0.4";
    // Made and never polled: each sent its connect and answers nothing after.
    std::vector<std::unique_ptr<room::EnetClientTransport>> halfOpen;
    // The vector keeps the transports alive to the end of the case; destroying them earlier would
    // take away the pending handshakes before the fresh clients are tried.
    for (int i = 0; i < 1100; ++i) halfOpen.push_back(std::make_unique<room::EnetClientTransport>(e));
    suite.Drive(seconds, [] {});
    const bool fresh = suite.FreshJoin("127.0.0.5", "fresh-handshake", 10, [] {});
    r.outcome = fmt::format("10 fresh clients {}", fresh ? "joined" : "did NOT all join");
    r.ok = fresh;
    return r;
  }});
  cases.push_back({"lobbies", "hellos with made-up app versions and regions, each joining its lobby", [&] {
    CaseResult r;
    r.rssBeforeKb = StatusKb(suite.serverPid, "VmRSS:").value_or(0);
    r.rssPeakKb = r.rssBeforeKb;
    // The fixed seed gives the same sequence of made-up names and of draws on every run.
    std::mt19937 rng(7);
    size_t refused = 0, welcomed = 0, made = 0;
    auto mob = std::make_unique<Mob>(host, suite.port, "127.0.0.6");
    suite.Drive(seconds, [&] {
      // Waves of 30, under the per-address cap.
      if (mob->members.size() < 30 && made < 5000) {
        // At most one client is added per tick, and a place is filled again after an earlier
        // client has left. The 5000 bounds the total over the whole case.
        mob->Add(fmt::format("r{}", rng() % 100000), fmt::format("v{}", rng() % 100000));
        ++made;
      }
      mob->Service();
      auto& v = mob->members;
      for (auto it = v.begin(); it != v.end();) {
        Mob::Member& m = **it;
        // A welcomed client opens its made-up lobby and holds it for a moment.
        if (m.welcomed && !m.refused && !m.joined) {
          // The flag is borrowed as a mark that the lobby has been asked for, so JoinLobby is
          // called once per client. These clients enter no room, so OnJoinedRoom does not set it.
          m.joined = true;
          m.client->JoinLobby();
          ++welcomed;
        }
        // A refused client leaves at once. One in the lobby leaves with a chance of 1 in 50 per
        // pass, so it stays about 50 passes on average, at least 25 ms with the 500 microsecond
        // pause between ticks.
        if (m.refused || (m.welcomed && m.client->InLobby() && rng() % 50 == 0)) {
          refused += m.refused;
          m.client->RemoveListener(&m);
          m.client->Disconnect();
          // Erasing yields the next element, so the iterator is advanced by hand only in the other
          // branch.
          it = v.erase(it);
        } else {
          ++it;
        }
      }
    }, &r.rssPeakKb);
    r.outcome = fmt::format(
        "{} hellos, 30 at a time each opening its lobby: {} refused, {} welcomed; server RSS {} "
        "-> peak {} KiB",
        made, refused, welcomed, r.rssBeforeKb, r.rssPeakKb);
    // Wants at least one refusal and less than 20 MiB (20480 KiB) of growth: from 30000 to 45000
    // KiB passes, to 51000 does not.
    r.ok = refused > 0 && r.rssPeakKb - r.rssBeforeKb < 20 * 1024;
    mob->Close();
    return r;
  }});
  cases.push_back({"heavy", "one client raising 60 KB events as fast as it can", [&] {
    CaseResult r;
    Mob mob(host, suite.port, "127.0.0.7");
    Mob::Member& a = mob.Add();
    // Three more members from the same address join the room, so that events sent to the others
    // have receivers.
    for (int i = 0; i < 3; ++i) mob.Add();
    bool asked = false;
    uint64_t sentBytes = 0;
    double kickedAfter = -1, start = -1;
    const room::Value big(room::Bytes(60 * 1024, 0x42));
    suite.Drive(seconds, [&] {
      mob.Service();
      if (!asked && a.welcomed) {
        asked = true;
        a.client->CreateRoom("heavy", room::RoomOptions{}, {});
      }
      if (a.joined)
        for (size_t i = 1; i < mob.members.size(); ++i)
          if (mob.members[i]->client->State() == room::ClientState::ConnectedToMaster)
            mob.members[i]->client->JoinRoom("heavy");
      if (a.joined && a.client->InRoom()) {
        if (start < 0) start = Seconds();
        // Up to four events, 240 KiB, go out per tick. Only those RaiseEvent accepts are counted,
        // and by payload alone.
        for (int i = 0; i < 4; ++i)
          if (a.client->RaiseEvent(5, big, room::Receivers::Others)) sentBytes += 60 * 1024;
      }
      // A disconnect counts only after the first flood, and the time is taken once. Here being
      // dropped is the wanted outcome: the case fails if the client is still connected at the end.
      if (a.dropped && kickedAfter < 0 && start >= 0) kickedAfter = Seconds() - start;
    });
    r.outcome = kickedAfter >= 0 ? fmt::format("dropped after {:.1f} s and {} KiB", kickedAfter,
                                               sentBytes / 1024)
                                 : fmt::format("NOT dropped after {} KiB", sentBytes / 1024);
    r.ok = kickedAfter >= 0;
    mob.Close();
    return r;
  }});
  cases.push_back({"slow", "20 members that stop reading while another floods their room", [&] {
    CaseResult r;
    r.rssBeforeKb = StatusKb(suite.serverPid, "VmRSS:").value_or(0);
    r.rssPeakKb = r.rssBeforeKb;
    // Readers and sender use two addresses, so what the server does to one group by address leaves
    // the other alone.
    Mob readers(host, suite.port, "127.0.0.8");
    const double honestClients = fleet.rooms * fleet.clients;
    Mob sender(host, suite.port, "127.0.0.9");
    Mob::Member& s = sender.Add();
    for (int i = 0; i < 20; ++i) readers.Add();
    bool asked = false, reading = true;
    double next = 0;
    int floods = 0;
    const room::Value chunk(room::Bytes(16 * 1024, 0x24));
    // Long enough for 4 MiB to pile up per reader and the grace after it.
    suite.Drive(std::max(seconds, 25.0), [&] {
      sender.Service();
      // Once reading is false the readers are not polled at all, and what the server sends them
      // stays unread.
      if (reading) readers.Service();
      if (!asked && s.welcomed) {
        asked = true;
        s.client->CreateRoom("slow", room::RoomOptions{}, {});
      }
      if (s.joined && reading)
        for (auto& m : readers.members)
          if (m->client->State() == room::ClientState::ConnectedToMaster) m->client->JoinRoom("slow");
      // Reading stops only when all 20 are inside; a reader cut off earlier would not be in the
      // room to receive the flood.
      if (reading && readers.Count(&Mob::Member::joined) == readers.members.size()) reading = false;
      // Under the sender's own budget: 16 KiB 30 times a second.
      if (!reading && s.client->InRoom() && Seconds() >= next) {
        // 16 KiB 30 times a second is 480 KiB/s for each reader, so 4 MiB take about 8.5 s. The
        // run of at least 25 s leaves some 16 s after that, less the time spent joining.
        next = Seconds() + 1.0 / 30;
        floods += s.client->RaiseEvent(5, chunk, room::Receivers::Others);
      }
    }, &r.rssPeakKb);
    // Read before the readers are serviced again, so the figure shows what the server did about
    // them while they were silent.
    const double clientsAfter =
        Samples(FetchMetrics("127.0.0.1", metricsPort))["prophunt_clients"];
    // Now they read, and find out.
    for (const double end = Seconds() + 2; Seconds() < end; usleep(1000)) readers.Service();
    // The joined flag outlives a disconnect, so the first figure counts readers that got in,
    // including any removed since.
    r.outcome = fmt::format(
        "{} readers in the room, {} events of 16 KiB to them; then {:.0f} clients on the server "
        "beside {} honest ones and the sender; sender {}; server RSS {} -> peak {} KiB",
        readers.Count(&Mob::Member::joined), floods, clientsAfter, honestClients,
        s.dropped ? "dropped" : "stayed", r.rssBeforeKb, r.rssPeakKb);
    // With 100 honest clients at most 101 may remain, the one extra being the sender; a single
    // reader left over makes 102 and fails. Twenty queues of 4 MiB are 80 MiB, within the 200 MiB
    // allowed.
    r.ok = clientsAfter <= honestClients + 1 && r.rssPeakKb - r.rssBeforeKb < 200 * 1024;
    readers.Close();
    sender.Close();
    return r;
  }});
  cases.push_back({"properties", "66 KB of room properties, and two rooms of 30 KB listed in the lobby", [&] {
    CaseResult r;
    Mob mob(host, suite.port, "127.0.0.10");
    Mob::Member& maker = mob.Add();
    Mob::Member& lister1 = mob.Add();
    Mob::Member& lister2 = mob.Add();
    Mob::Member& joiner = mob.Add();
    Mob::Member& watcher = mob.Add();
    // Each step runs once and opens the next, because the callbacks it waits for arrive over many
    // ticks.
    int step = 0;
    suite.Drive(seconds, [&] {
      mob.Service();
      const bool all = mob.Count(&Mob::Member::welcomed) == mob.members.size();
      if (step == 0 && all) {
        step = 1;
        maker.client->CreateRoom("props", room::RoomOptions{}, {});
        room::RoomOptions listed;
        // Names the property shown to lobby members; its 30000 characters are set through the last
        // argument of CreateRoom. The two rooms together make a list of about 60 KB for the
        // watcher.
        listed.lobby_properties = {"blob"};
        lister1.client->CreateRoom("listed-1", listed, {{"blob", room::Value(std::string(30000, 'x'))}});
        lister2.client->CreateRoom("listed-2", listed, {{"blob", room::Value(std::string(30000, 'y'))}});
        watcher.client->JoinLobby();
      }
      if (step == 1 && maker.joined) {
        step = 2;
        room::PropertyList big;
        // Five values of 13200 characters make 66000 bytes, sent as one update.
        for (int i = 0; i < 5; ++i)
          big.emplace_back(fmt::format("k{}", i), room::Value(std::string(13200, 'p')));
        maker.client->SetRoomProperties(big);
      }
      // Not an else branch: the join follows the oversized update in the same tick, so the joiner
      // arrives just as the server has to deal with it.
      if (step == 2) {
        step = 3;
        joiner.client->JoinRoom("props");
      }
    });
    const room::RoomInfo* info = maker.client->CurrentRoom();
    size_t bytes = 0;
    // Adds up the text values in the maker's own view of the room; without a room the sum stays 0.
    if (info)
      for (const auto& [k, v] : info->properties)
        if (const std::string* text = v.If<std::string>()) bytes += text->size();
    r.outcome = fmt::format("the joiner {}; the maker holds {} property bytes; the lobby member {} a room list",
                            joiner.joined ? "joined" : "did NOT join", bytes,
                            watcher.listed ? "got" : "did NOT get");
    // All of the 66000 bytes would break the 16 KiB bound, so passing means the full update is not
    // in the maker's view, while the joiner and the lobby member were still served.
    r.ok = joiner.joined && watcher.listed && bytes < 16 * 1024;
    mob.Close();
    return r;
  }});

  cases.push_back({"metrics", "the metrics endpoint: where it answers, what it counts", [&] {
    CaseResult r;
    const auto page = Samples(FetchMetrics("127.0.0.1", metricsPort));
    const bool other = !FetchMetrics("127.0.0.2", metricsPort).empty();
    std::vector<std::string> missing;
    for (const char* name :
         {"prophunt_hellos_refused_total", "prophunt_transport_bad_datagrams_total",
          "prophunt_transport_dropped_sends_total", "prophunt_queued_bytes_max",
          "prophunt_limited_total{limit=\"slow_reader\"}",
          "prophunt_limited_total{limit=\"address_connections\"}"})
      if (!page.count(name)) missing.push_back(name);
    r.outcome = fmt::format("{} samples on 127.0.0.1; {} on 127.0.0.2; {}", page.size(),
                            other ? "ANSWERS" : "nothing",
                            missing.empty() ? std::string("every counter named in the issue is there")
                                            : "missing: " + fmt::format("{}", fmt::join(missing, ", ")));
    r.ok = !page.empty() && !other && missing.empty();
    return r;
  }});

  fmt::print("| case | attack | outcome | honest p99 before ms | during ms | ratio | verdict |\n"
             "|---|---|---|---|---|---|---|\n");
  bool allOk = true;
  for (const Case& c : cases) {
    // A name given with --case that matches nothing skips every row.
    if (!only.empty() && only != c.name) continue;
    // Throws away latencies left from earlier traffic, so the baseline covers only the quiet run
    // that follows. The next call takes the baseline and empties the store again for the case.
    honest.TakeLatencies();
    suite.Drive(seconds, [] {});
    const double before = suite.P99Ms(honest.TakeLatencies());
    // Taken right before the case, because the counters run on from case to case and only the
    // difference belongs to this one.
    const auto before_counts = Samples(FetchMetrics("127.0.0.1", metricsPort));
    CaseResult r = c.run();
    const double during = suite.P99Ms(honest.TakeLatencies());
    // What the server counted meanwhile: the limits and refusals that moved.
    std::string counted;
    for (const auto& [name, value] : Samples(FetchMetrics("127.0.0.1", metricsPort))) {
      const bool interesting = name.find("limited") != std::string::npos ||
                               name.find("rejected") != std::string::npos ||
                               name.find("refused") != std::string::npos ||
                               name.find("kicked") != std::string::npos ||
                               name.find("dropped") != std::string::npos;
      const auto it = before_counts.find(name);
      // A sample that did not exist before counts from 0.
      const double delta = value - (it == before_counts.end() ? 0 : it->second);
      // Cutting nine characters removes the "prophunt_" prefix, which Samples guarantees:
      // prophunt_limited_total that rose by 3 is printed as limited_total +3.
      if (interesting && delta > 0) counted += fmt::format("{}{} +{:.0f}", counted.empty() ? "" : ", ", name.substr(9), delta);
    }
    if (!counted.empty()) r.outcome += "; server counted " + counted;
    // A baseline of 0 gives a ratio of 0 instead of a division by zero. From 4 ms to 6 ms is 1.5
    // and still holds.
    const double ratio = before > 0 ? during / before : 0;
    const bool ok = r.ok && ratio <= 1.5;
    // Only the case's own check reaches the exit status; a p99 over the limit shows in the verdict
    // column and nowhere else.
    allOk = allOk && r.ok;
    fmt::print("| {} | {} | {} | {:.2f} | {:.2f} | {:.2f} | {} |\n", c.name, c.what, r.outcome,
               before, during, ratio, ok ? "holds" : (r.ok ? "p99 over 1.5x" : "FAILS"));
    std::fflush(stdout);
    // Two seconds of honest traffic alone separate one case from the next baseline; their
    // latencies are discarded at the top of the loop.
    suite.Drive(2, [] {});
  }
  // The fleet finishes while the server still runs, so deliveries under way are not lost to the
  // shutdown.
  const reliability::FleetFigures f = honest.Finish(3);
  server->Stop();
  fmt::print("honest: {} events, {} deliveries owed, {} lost, {} duplicated, {} astray, {} unexpected "
             "disconnects\n",
             f.sent, f.expected, f.lost, f.duplicates, f.strays, f.unexpectedDisconnects);
  // Lost, stray and duplicated deliveries each fail the run, as does a failed case. Unexpected
  // disconnects are printed but do not change the status.
  return allOk && f.lost == 0 && f.strays == 0 && f.duplicates == 0 ? 0 : 1;
}
