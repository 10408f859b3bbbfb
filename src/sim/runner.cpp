// Sections:
//   [devices]   one bot App: its App, observer and bot
//   [start]     server, rooms, names, regions
//   [stepping]  frames, who starts when, when a room is done
//   [finish]    summary and exit status
#include "sim/runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/http/fetcher.h"
#include "platform/physics/physics.h"
#include "platform/room/address.h"
#include "platform/room/app_client.h"
#include "platform/room/embedded.h"
#include "platform/room/server.h"
#include "platform/room/enet/enet_client_transport.h"
#include "platform/studio/studio_service.h"
#include "ads/ads_manager.h"
#include "scenes/capture/capture_scene.h"
#include "scenes/menu/menu_content.h"
#include "scenes/menu/menu_scene.h"
#include "sim/bot.h"
#include "sim/device.h"
#include "sim/game_servers.h"
#include "sim/json_lines.h"
#include "sim/observer.h"
#include "sim/rogue.h"

namespace sim {

namespace {

// The room's first bot waits this long before looking at its phone; the others arrive
// within a few seconds of it.
constexpr double kFirstArrival = 0.5;
constexpr double kArrivalSpread = 3.0;
// A bot still outside a match scene this long after the room's match scene is up is stuck.
constexpr double kPlaceholderGrace = 10.0;
// Lines each bot App keeps of its log.
constexpr size_t kLogLines = 400;
// How often each client's records are held against its room's members, and how long a join
// or a leave may take to show in them: the room join, the scene, the newcomer's NewPlayer and
// the lists back are some eight one-way trips and a scene load.
constexpr double kMemberCheckEvery = 1.0;
constexpr double kSettleSeconds = 6.0;
constexpr double kSettleTrips = 8.0;

// Seeds of the rooms, Apps and bots from --seed (splitmix64's finaliser), so that nearby
// seeds give unrelated generators.
uint64_t Mix(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

const char* const kNames[] = {"Ava",  "Ben", "Cleo",  "Dev", "Eli",  "Finn", "Gus",
                              "Hana", "Ivy", "Jude",  "Kai", "Lola", "Milo", "Nia",
                              "Otto", "Pia", "Quinn", "Rex", "Suki", "Theo"};
constexpr int kNameCount = static_cast<int>(std::size(kNames));

}  // namespace

// [devices] ---------------------------------------------------------------------------------

struct Runner::Device {
  int room = 1;
  int index = 0;
  // Destroyed in reverse: the bot and the observer leave while their App still runs.
  std::unique_ptr<engine::App> app;
  std::unique_ptr<Observer> observer;
  std::unique_ptr<Bot> bot;
  double pausedUntil = -1;  // --churn: the phone is on its home screen until then

  room::Client& client() const { return room::AppClient(*app); }
};

struct Runner::RoomRun {
  int room = 1;
  std::vector<Device*> devices;
  bool done = false;
  bool failed = false;
  double firstInRoom = -1;  // when its first bot entered a room
  double deadline = 0;
  double placeholderSince = -1;
  bool joinReleased = false;  // the held bots have been let join
  std::unique_ptr<RogueSquad> rogues;  // --rogue
  double nextRogueCheck = 0;
  std::vector<ChurnStep> churn;  // --churn, in time order
  size_t nextChurn = 0;
  double roundSince = -1;  // when the first round began on the master's screen
  int32_t master = 0;       // the last master seen since then
};

// Sends what clients saw to the story and the JSON lines.
class Runner::Fanout : public SeenSink {
 public:
  explicit Fanout(Runner& r) : r_(r) {}
  void Take(const Seen& seen) override {
    // A finished room plays on into its rematch, unreported.
    if (r_.RoomDone(seen.room) && !std::holds_alternative<DivergenceSeen>(seen.what)) return;
    if (r_.tap_) r_.tap_(seen);
    if (seen.room >= 1 && seen.room <= static_cast<int>(r_.rooms_.size()))
      if (RogueSquad* rogues = r_.rooms_[static_cast<size_t>(seen.room - 1)].rogues.get())
        rogues->Take(seen);
    if (r_.options_.story) r_.story_.Take(seen);
    if (r_.json_) {
      sim::JsonLines(*r_.json_).Take(seen);
      ++r_.jsonLines_;
    }
  }

 private:
  Runner& r_;
};

Runner::Runner(SimOptions options, std::ostream& story, std::ostream* json)
    : options_(std::move(options)),
      storyOut_(story),
      json_(json),
      story_(story, options_.rooms),
      fanout_(std::make_unique<Fanout>(*this)),
      checker_([this](const Seen& s) { fanout_->Take(s); },
               kSettleSeconds + kSettleTrips * options_.latencyMs / 1000.0) {
  dt_ = options_.frameMs / 1000.0;
  arrivals_ = engine::Rng(Mix(options_.seed ^ 0x51a7c0de));
}

Runner::~Runner() {
  // Bots first, then observers, then Apps (each Device tears down in that order), and the
  // embedded server last of all.
  devices_.clear();
}

engine::App& Runner::App(int room, int index) {
  return *devices_.at(static_cast<size_t>((room - 1) * options_.players + index))->app;
}

int Runner::Shots(int room) const {
  int n = 0;
  for (const auto& d : devices_)
    if (room == 0 || d->room == room) n += d->bot->Shots();
  return n;
}

const RogueFigures* Runner::Rogues(int room) const {
  if (room < 1 || room > static_cast<int>(rooms_.size())) return nullptr;
  const RogueSquad* r = rooms_[static_cast<size_t>(room - 1)].rogues.get();
  return r ? &r->Figures() : nullptr;
}

// [start] -----------------------------------------------------------------------------------

void Runner::MakeDevice(int roomNumber, int index, const std::string& name,
                        const std::string& regionName, bool returning) {
  auto d = std::make_unique<Device>();
  d->room = roomNumber;
  d->index = index;
  engine::AppOptions o;
  o.name = fmt::format("r{}b{}", roomNumber, index + 1);
  o.seed = Mix(options_.seed * 1000003u + static_cast<uint64_t>(roomNumber) * 101u +
               static_cast<uint64_t>(index));
  d->app = std::make_unique<engine::App>(std::move(o));
  engine::App& app = *d->app;
  app.GetLog().SetCapacity(kLogLines);
  if (options_.physicsStepMs > 0)
    engine::PhysicsScene::Of(app).SetFixedDeltaTime(options_.physicsStepMs / 1000.0);
  if (studio_) http::Fetcher::Of(app).SetAddress("127.0.0.1", studio_->port());
  SetUpDevice(app, embedded_ ? embedded_->MakeConnector() : EnetConnector(options_.server),
              returning ? name : std::string());
  if (gameServers_) room::AppClient(app).SetAddressConnector(gameServers_->Connector());
  // A client that has seen its last game result checks nothing more: what follows belongs to
  // a match it does not play.
  Device* device = d.get();
  d->observer = std::make_unique<Observer>(
      app, roomNumber, fanout_.get(), [this, device](int room, int32_t client, const SyncPoint& p) {
        if (device->observer->GameResults() < options_.matches) checker_.Add(room, client, p);
      });
  BotPlan plan;
  plan.room = roomNumber;
  plan.index = index;
  plan.name = name;
  plan.returning = returning;
  plan.regionName = regionName;
  plan.mode = options_.mode;
  plan.custom = options_.CustomRoom();
  plan.roomName = fmt::format("Sim {} room {}", options_.seed % 100000, roomNumber);
  // The room's maker leaves seats for the rogues.
  plan.players = options_.players + (index == 0 ? options_.rogue : 0);
  plan.rounds = options_.rounds;
  plan.minutes = options_.roundMinutes;
  plan.seed = Mix(o.seed ^ 0xb07);
  plan.holdJoin = options_.joinWithinMs >= 0 && index > 0;
  d->bot = std::make_unique<Bot>(app, plan);
  devices_.push_back(std::move(d));
}

std::string Runner::Start() {
  const scenes::menu::LoadedContent menu = scenes::menu::LoadMenuContent(scenes::menu::AssetsDir());
  for (const std::string& e : menu.errors) failures_.push_back("menu content: " + e);
  regionCount_ = static_cast<int>(menu.content.regions.size());
  if (std::string why = Validate(options_, regionCount_); !why.empty()) return why;

  if (!options_.json.empty() && !json_) {
    jsonFile_.open(options_.json, std::ios::out | std::ios::trunc);
    if (!jsonFile_) return fmt::format("cannot write {}", options_.json);
    json_ = &jsonFile_;
  }
  if (options_.server.empty()) {
    room::LoopbackOptions net;
    net.latency = options_.latencyMs / 1000.0;
    net.jitter = options_.jitterMs / 1000.0;
    net.loss = options_.loss;
    net.seed = Mix(options_.seed ^ 0x6e6574);
    room::ServerOptions server;
    server.log = [this](room::LogLevel level, std::string_view line) {
      if (level >= room::LogLevel::Warning && serverWarnings_.size() < 20)
        serverWarnings_.emplace_back(line);
    };
    if (options_.gameServers > 0)
      gameServers_ =
          std::make_unique<EmbeddedGameServers>(static_cast<size_t>(options_.gameServers), server);
    embedded_ = std::make_unique<room::EmbeddedServer>(net, std::move(server));
    if (gameServers_) gameServers_->Listen(embedded_->Network());
  }
  {
    std::string why;
    studio_ = studio::StudioService::Start(studio::DefaultStudioConfig(), "127.0.0.1", 0, &why);
    if (!studio_) failures_.push_back(why);  // the bots then meet no adverts
  }

  const double perMatch = ExpectedSeconds() / options_.matches;
  rooms_.resize(static_cast<size_t>(options_.rooms));
  for (int r = 1; r <= options_.rooms; ++r) {
    // A room's bots get distinct names, drawn from the list in an order of the seed.
    std::vector<int> order(kNameCount);
    for (int i = 0; i < kNameCount; ++i) order[i] = i;
    engine::Rng pick(Mix(options_.seed + static_cast<uint64_t>(r)));
    for (int i = kNameCount - 1; i > 0; --i)
      std::swap(order[i], order[pick.Below(static_cast<uint32_t>(i + 1))]);
    const std::string region =
        menu.content.regions[static_cast<size_t>((r - 1) % regionCount_)].name;
    RoomRun& room = rooms_[static_cast<size_t>(r - 1)];
    room.room = r;
    for (int i = 0; i < options_.players; ++i) {
      MakeDevice(r, i, kNames[order[i]], region, pick.Unit() < 0.5f);
      room.devices.push_back(devices_.back().get());
    }
    // Rooms that share a region start one after the other: allow for the wait.
    const int queue = (r - 1) / regionCount_;
    room.deadline = 120.0 + (queue + 1) * 60.0 + 1.5 * options_.matches * perMatch;
    if (options_.rogue > 0)
      room.rogues = std::make_unique<RogueSquad>(
          options_.rogue, embedded_ ? embedded_->MakeConnector() : EnetConnector(options_.server),
          Mix(options_.seed ^ (0x7069u + static_cast<uint64_t>(r))));
    if (options_.churn)
      room.churn = PlanChurn(Mix(options_.seed ^ (0xc4u + static_cast<uint64_t>(r))),
                             options_.players);
    story_.SetNarrator(r, -1);
  }
  started_ = true;
  story_.Say(
      0, 0,
      fmt::format(
          "prophunt-sim: {} room{} of {} bots, {}, {} round{} of {} min, {} match{}, seed {}, {}",
          options_.rooms, options_.rooms == 1 ? "" : "s", options_.players, options_.mode,
          options_.rounds, options_.rounds == 1 ? "" : "s", options_.roundMinutes, options_.matches,
          options_.matches == 1 ? "" : "es", options_.seed,
          !embedded_      ? "server " + options_.server
          : gameServers_ ? fmt::format("embedded master and {} game servers", options_.gameServers)
                         : std::string("embedded server")));
  return {};
}

double Runner::ExpectedSeconds() const {
  // Lobby countdown, then per round: its time with the 20 s hiding phase, 9 s of result,
  // 6 s of leaderboard; the rematch countdown after each match.
  const double round = options_.roundMinutes * 60.0 + 20.0 + 15.5;
  return 15.0 + options_.matches * (35.0 + options_.rounds * round + 12.0);
}

double Runner::Progress() const {
  if (rooms_.empty()) return 0;
  double sum = 0;
  const double total = static_cast<double>(options_.matches) * options_.rounds;
  for (const RoomRun& room : rooms_) {
    if (room.done || room.failed) {
      sum += 1;
      continue;
    }
    // Rounds over, and the running round by its clock on the first bot's screen.
    const Device& first = *room.devices.front();
    double rounds = first.observer->RoundResults();
    if (const match::NetworkManager* m = match::NetworkManager::InstanceOf(*first.app);
        m && m->state == common::GameState::Playing && m->roomRoundTime > 0)
      rounds +=
          std::clamp(1.0 - static_cast<double>(m->currentMatchTime) / m->roomRoundTime, 0.0, 1.0);
    sum += std::min(0.99, rounds / total);
  }
  // Between a round's close and its result on screen the estimate dips; the bar never goes back.
  progress_ = std::max(progress_, sum / static_cast<double>(rooms_.size()));
  return progress_;
}

void Runner::SetChurn(int room, std::vector<ChurnStep> steps) {
  RoomRun& r = rooms_.at(static_cast<size_t>(room - 1));
  r.churn = std::move(steps);
  r.nextChurn = 0;
}

bool Runner::RoomDone(int room) const {
  return room >= 1 && room <= static_cast<int>(rooms_.size()) &&
         rooms_[static_cast<size_t>(room - 1)].done;
}

// [stepping] --------------------------------------------------------------------------------

void Runner::Gate() {
  for (size_t r = 0; r < rooms_.size(); ++r) {
    RoomRun& room = rooms_[r];
    Device& first = *room.devices.front();
    if (!first.bot->Begun()) {
      // Rooms sharing a region fill one after the other, so that random joins stay apart.
      bool free = true;
      if (r >= static_cast<size_t>(regionCount_)) {
        const RoomRun& before = rooms_[r - static_cast<size_t>(regionCount_)];
        for (const Device* d : before.devices) free = free && d->client().InRoom();
      }
      if (free &&
          now_ >= kFirstArrival + 0.1 * static_cast<double>(r % static_cast<size_t>(regionCount_)))
        first.bot->Begin();
      continue;
    }
    if (room.firstInRoom < 0) {
      if (!first.client().InRoom() || !first.observer->InMatch()) continue;
      room.firstInRoom = now_;
      story_.SetNarrator(room.room, first.client().LocalActor());
      const room::RoomInfo* info = first.client().CurrentRoom();
      if (room.rogues && info) room.rogues->Target(info->name, first.client().Region());
      story_.Say(
          now_, room.room,
          fmt::format("{} made room \"{}\" and is in the match scene; the others are on their way",
                      first.bot->Plan().name, info ? info->name : std::string()));
      // The others arrive in an order and at times of the seed.
      for (size_t i = 1; i < room.devices.size(); ++i)
        room.devices[i]->bot->Begin(arrivals_.UnitDouble() * kArrivalSpread);
      continue;
    }
    if (options_.joinWithinMs >= 0 && !room.joinReleased) {
      // Everyone at the join button: they tap it within the window, in an order of the seed.
      bool ready = true;
      for (size_t i = 1; i < room.devices.size(); ++i)
        ready = ready && room.devices[i]->bot->AtJoin();
      if (!ready) continue;
      room.joinReleased = true;
      for (size_t i = 1; i < room.devices.size(); ++i)
        room.devices[i]->bot->ReleaseJoin(arrivals_.UnitDouble() * options_.joinWithinMs / 1000.0);
      story_.Say(now_, room.room,
                 fmt::format("the others join within {} ms of each other", options_.joinWithinMs));
    }
  }
}

void Runner::Churn() {
  for (RoomRun& room : rooms_) {
    if (room.done || room.failed || room.churn.empty()) continue;
    if (room.roundSince >= 0) {
      // A master change, once the new master's own client knows it.
      for (const Device* d : room.devices)
        if (d->client().InRoom() && d->client().IsMasterClient() &&
            d->client().LocalActor() != room.master) {
          if (room.master != 0)
            story_.Say(now_, room.room,
                       fmt::format("{} is the master now", d->bot->Plan().name));
          room.master = d->client().LocalActor();
        }
    }
    if (room.nextChurn >= room.churn.size()) continue;
    if (room.roundSince < 0) {
      for (const Device* d : room.devices) {
        const match::NetworkManager* m = match::NetworkManager::InstanceOf(*d->app);
        if (m && d->client().InRoom() && d->client().IsMasterClient() &&
            m->state == common::GameState::Playing) {
          room.roundSince = now_;
          room.master = d->client().LocalActor();
        }
      }
      if (room.roundSince < 0) continue;
    }
    while (room.nextChurn < room.churn.size() &&
           now_ >= room.roundSince + room.churn[room.nextChurn].at)
      ChurnStepNow(room, room.churn[room.nextChurn++]);
  }
}

void Runner::ChurnStepNow(RoomRun& room, const ChurnStep& step) {
  // Who can take the step: in the room, in its match, neither leaving nor paused.
  const auto playing = [&](const Device* d) {
    return d->client().InRoom() && d->observer->InMatch() && !d->bot->Leaving() &&
           d->pausedUntil < 0;
  };
  Device* who = nullptr;
  if (step.master) {
    for (Device* d : room.devices)
      if (playing(d) && d->client().IsMasterClient()) who = d;
  } else {
    // The planned player, or the next one after it when that one cannot (or, for a leave,
    // has become the master: the master's leave is a step of its own).
    const size_t n = room.devices.size();
    for (size_t i = 0; i < n && !who; ++i) {
      Device* d = room.devices[(static_cast<size_t>(step.device) + i) % n];
      if (playing(d) && (step.kind == ChurnKind::Pause || !d->client().IsMasterClient())) who = d;
    }
  }
  if (!who) return;
  const std::string& name = who->bot->Plan().name;
  const bool master = who->client().IsMasterClient();
  if (step.kind == ChurnKind::Pause) {
    who->pausedUntil = now_ + step.seconds;
    who->app->NotifyApplicationPause(true);
    story_.Say(now_, room.room,
               fmt::format("{}{} goes to the phone's home screen for {:.1f} s", name,
                           master ? " (the master)" : "", step.seconds));
    return;
  }
  who->bot->Leave(step.comeBack, step.seconds);
  // The story goes on from the screen of one who stays.
  if (story_.Narrator(room.room) == who->client().LocalActor())
    for (const Device* d : room.devices)
      if (d != who && playing(d)) {
        story_.SetNarrator(room.room, d->client().LocalActor());
        break;
      }
  story_.Say(now_, room.room,
             fmt::format("{}{} leaves the match{}", name, master ? " (the master)" : "",
                         step.comeBack ? fmt::format(" and will be back {:.1f} s after reaching "
                                                     "the menu",
                                                     step.seconds)
                                       : std::string(" for good")));
}

std::vector<room::RoomSnapshot> Runner::ServerRooms() const {
  if (gameServers_) return gameServers_->Rooms();
  return embedded_ ? embedded_->GetServer().Rooms() : std::vector<room::RoomSnapshot>{};
}

void Runner::CheckMembers() {
  std::vector<room::RoomSnapshot> server = ServerRooms();
  for (const RoomRun& room : rooms_) {
    if (room.done || room.failed) continue;
    for (const Device* d : room.devices) {
      const room::Client& client = d->client();
      const room::RoomInfo* info = client.CurrentRoom();
      const match::NetworkManager* m = match::NetworkManager::InstanceOf(*d->app);
      if (!info || !m || d->observer->GameResults() >= options_.matches) continue;
      if (d->pausedUntil >= 0) continue;  // a paused phone shows nothing
      // The room's members as the server holds them; against a real server, as it told this
      // client.
      std::vector<int32_t> members;
      if (embedded_) {
        auto it = std::find_if(server.begin(), server.end(), [&](const room::RoomSnapshot& r) {
          return r.name == info->name && r.region == client.Region();
        });
        if (it == server.end()) continue;
        members = it->actors;
      } else {
        for (const room::Player& p : info->players) members.push_back(p.actor);
      }
      // Rogues are in the room but in no match: their records are the rogues' effects.
      if (room.rogues)
        std::erase_if(members, [&](int32_t a) { return room.rogues->IsRogue(a); });
      checker_.CheckMembers(room.room, client.LocalActor(), now_, members, RecordsOf(*m));
    }
  }
}

void Runner::CheckRogues() {
  std::vector<room::RoomSnapshot> server;
  for (RoomRun& room : rooms_) {
    if (!room.rogues || room.done || room.failed || now_ < room.nextRogueCheck) continue;
    room.nextRogueCheck = now_ + 0.5;
    HonestView honest;
    for (const Device* d : room.devices)
      if (d->observer->GameResults() < options_.matches) honest.apps.push_back(d->app.get());
    const room::RoomInfo* info = room.devices.front()->client().CurrentRoom();
    bool known = false, open = true, visible = true;
    int32_t master = 0;
    if (embedded_ && info) {
      if (server.empty()) server = ServerRooms();
      for (const room::RoomSnapshot& r : server)
        if (r.name == info->name) {
          known = true;
          master = r.master;
          open = r.open;
          visible = r.visible;
        }
    }
    room.rogues->Check(now_, honest, known, master, open, visible);
  }
}

void Runner::CheckRooms() {
  for (RoomRun& room : rooms_) {
    if (room.done || room.failed) continue;
    bool done = true;
    bool inPlaceholder = false;
    for (const Device* d : room.devices) {
      done = done && (d->bot->Gone() || d->observer->GameResults() >= options_.matches);
      const std::string& scene = d->app->Scenes().ActiveScene();
      if (scene != scenes::menu::kSceneName && !d->observer->InMatch()) inPlaceholder = true;
    }
    if (done) {
      room.done = true;
      const auto gone = std::count_if(room.devices.begin(), room.devices.end(),
                                      [](const Device* d) { return d->bot->Gone(); });
      story_.Say(now_, room.room,
                 fmt::format("all {} bots have seen {} game result{}{}",
                             room.devices.size() - static_cast<size_t>(gone), options_.matches,
                             options_.matches == 1 ? "" : "s",
                             gone > 0 ? fmt::format(" ({} left for good)", gone) : ""));
      continue;
    }
    if (inPlaceholder) {
      if (room.placeholderSince < 0) room.placeholderSince = now_;
    } else {
      room.placeholderSince = -1;
    }
    std::string why;
    if (room.placeholderSince >= 0 && now_ - room.placeholderSince > kPlaceholderGrace) {
      const Device* d = room.devices.front();
      why = fmt::format(
          "room {}: the scene \"{}\" has no match controller (this build has no such match scene "
          "yet)",
          room.room, d->app->Scenes().ActiveScene());
    } else if (now_ > room.deadline) {
      why = fmt::format("room {}: not done after {}", room.room, Stamp(now_));
      for (const Device* d : room.devices)
        why += fmt::format("; {} ({} results) {}", d->bot->Plan().name, d->observer->GameResults(),
                           d->bot->Doing());
    }
    if (!why.empty()) {
      room.failed = true;
      failures_.push_back(why);
      story_.Say(now_, room.room, "FAILED: " + why);
    }
  }
}

bool Runner::Step() {
  if (!started_) return false;
  now_ += dt_;
  if (embedded_) embedded_->Service(now_);
  if (gameServers_) gameServers_->Service(embedded_->GetServer(), now_);
  for (RoomRun& room : rooms_)
    if (room.rogues && !room.done && !room.failed) room.rogues->Step(now_);
  Gate();
  Churn();
  for (auto& d : devices_) {
    if (d->pausedUntil >= 0) {
      // A paused phone runs no frames, so it sends nothing and reads nothing.
      if (now_ < d->pausedUntil) continue;
      d->pausedUntil = -1;
      d->app->NotifyApplicationPause(false);
      // What it missed may take the usual time to settle from now on.
      checker_.ForgetMembers(d->room, d->client().LocalActor());
    }
    d->app->Frame(dt_);
    d->observer->Poll();
  }
  // Studio answers arrive in the frame after their request, so a seed replays exactly.
  for (auto& d : devices_)
    if (d->pausedUntil < 0) http::Fetcher::Of(*d->app).WaitAnswered(5.0);
  CheckRooms();
  CheckRogues();
  if (now_ >= nextMemberCheck_) {
    nextMemberCheck_ = now_ + kMemberCheckEvery;
    CheckMembers();
  }
  return std::any_of(rooms_.begin(), rooms_.end(),
                     [](const RoomRun& r) { return !r.done && !r.failed; });
}

int Runner::Run() {
  if (std::string why = Start(); !why.empty()) {
    storyOut_ << "prophunt-sim: " << why << "\n";
    return kExitUsage;
  }
  const double pace = options_.Pace();
  sim::Progress bar(options_.progress);
  story_.SetBeforeLine([&bar] { bar.Clear(); });
  const auto wallStart = std::chrono::steady_clock::now();
  const auto wall = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  };
  while (Step()) {
    if (pace > 0) {
      // Wall time paces the clock; the real server's network needs it.
      const auto due = wallStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                       std::chrono::duration<double>(now_ / pace));
      std::this_thread::sleep_until(due);
    }
    bar.Update(Progress(), now_, wall());
  }
  bar.Clear();
  wallSeconds_ = wall();
  story_.SetBeforeLine(nullptr);
  return Finish();
}

// [finish] ----------------------------------------------------------------------------------

int Runner::Finish() {
  for (const RoomRun& room : rooms_) {
    const Device& first = *room.devices.front();
    const match::NetworkManager* m = match::NetworkManager::InstanceOf(*first.app);
    if (!m) continue;
    int kills = 0;
    for (const common::PlayerInfo& r : m->playerInfo) kills += r.kills;
    story_.Say(
        now_, room.room,
        fmt::format("{}: {} game result{}, {} round result{} seen by {}; {} kill{} in its records, "
                    "{} shots fired",
                    room.done ? "done" : "unfinished", first.observer->GameResults(),
                    first.observer->GameResults() == 1 ? "" : "s", first.observer->RoundResults(),
                    first.observer->RoundResults() == 1 ? "" : "s", first.bot->Plan().name, kills,
                    kills == 1 ? "" : "s", Shots(room.room)));
  }
  int asked = 0, shown = 0, paid = 0;
  for (const auto& d : devices_) {
    engine::App::Scope scope(*d->app);
    if (const ads::AdsManager* m = ads::AdsManager::Instance()) {
      asked += m->interstitialRequests();
      shown += m->advertsShown();
      paid += m->rewardsPaid();
    }
  }
  story_.Say(now_, 0, fmt::format("adverts: {} interstitial{} asked for, {} shown, {} reward{} paid",
                                  asked, asked == 1 ? "" : "s", shown, paid, paid == 1 ? "" : "s"));
  bool rogueEffects = false;
  for (const RoomRun& room : rooms_) {
    if (!room.rogues) continue;
    const RogueFigures& f = room.rogues->Figures();
    std::string kinds;
    for (size_t k = 0; k < kRogueAttackCount; ++k)
      if (f.sent[k] > 0)
        kinds += fmt::format("{}{} {}", kinds.empty() ? "" : ", ", f.sent[k],
                             ToString(static_cast<RogueAttack>(k)));
    story_.Say(now_, room.room,
               fmt::format("rogues: {} joined {} time{}, sent {} messages ({}); {} refused by the "
                           "client library, {} by the server; {} kicked; {} honest messages "
                           "refused as races; took effect: {}",
                           options_.rogue, f.joins, f.joins == 1 ? "" : "s", f.Sent(), kinds,
                           f.refusedByLibrary, f.refusedByServer, f.kicked, f.honestRejections,
                           f.effects.empty() ? std::string("nothing")
                                             : fmt::format("{} kinds, below", f.effects.size())));
    for (const std::string& e : f.effects) story_.Say(now_, room.room, "ROGUE EFFECT: " + e);
    rogueEffects = rogueEffects || !f.effects.empty();
  }
  for (const std::string& w : serverWarnings_) story_.Say(now_, 0, "server: " + w);
  story_.Say(now_, 0,
             fmt::format("consistency: {} points compared ({} against the master's broadcast), "
                         "{} room checks, {} divergence{}, {} unchecked",
                         checker_.Compared(), checker_.AgainstBroadcast(), checker_.MemberChecks(),
                         checker_.Divergences(), checker_.Divergences() == 1 ? "" : "s",
                         checker_.Unchecked()));
  if (wallSeconds_ > 0)
    story_.Say(
        now_, 0,
        fmt::format(
            "simulated {} in {:.2f} s of wall time ({:.0f} simulated seconds per wall second)",
            Stamp(now_), wallSeconds_, now_ / wallSeconds_));
  if (json_) json_->flush();
  if (!failures_.empty()) return kExitUnfinished;
  if (checker_.Divergences() > 0 || rogueEffects) return kExitDivergence;
  return kExitOk;
}

}  // namespace sim
