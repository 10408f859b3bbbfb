// Random room events of every code for the Prop Hunt controller, delivered through its event
// callback as the room client would. The controller sits in the real scene (on a small place)
// of a one-player offline room, so every receiver, the sends they trigger and the routines
// they start run.
// Input, repeated:
//   [code][sender][shape][length][length bytes]   an event; sender byte odd: the master
//   shape % 4: 0 payload decoded from the bytes, 1 a well-formed payload of the code with
//   values and damage taken from the bytes, 2 a random value tree, 3 no payload.
//   A code byte of 255 instead advances the App by (next byte / 16) seconds, in frames of a
//   second (the match's clocks count whole seconds; its half-second waits end a frame later).
// Nothing may crash, hang or trip a sanitizer, and the controller's invariants must hold.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "match/hunt_manager.h"
#include "match/payloads.h"
#include "platform/engine/app.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics.h"
#include "platform/room/app_client.h"
#include "platform/room/codec.h"
#include "platform/room/protocol.h"
#include "scenes/content/house.h"
#include "scenes/prophunt/prophunt_scene.h"

namespace {

class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> d) : d_(d) {}
  bool empty() const { return pos_ >= d_.size(); }
  uint8_t U8() { return empty() ? 0 : d_[pos_++]; }
  int32_t I32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | U8();
    return static_cast<int32_t>(v);
  }
  // Small numbers are what matters most (actors, states, clocks); large ones now and then.
  int32_t Number() {
    const uint8_t k = U8();
    if (k < 200) return static_cast<int32_t>(k % 64) - 4;
    return I32();
  }
  std::span<const uint8_t> Take(size_t n) {
    n = std::min(n, d_.size() - std::min(pos_, d_.size()));
    auto s = d_.subspan(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  std::span<const uint8_t> d_;
  size_t pos_ = 0;
};

room::Value RandomValue(Bytes& in, int depth) {
  switch (in.U8() % 9) {
    case 0:
      return room::Value();
    case 1:
      return room::Value(bool(in.U8() & 1));
    case 2:
      return room::Value(static_cast<int16_t>(in.Number()));
    case 3:
      return room::Value(in.Number());
    case 4:
      return room::Value(static_cast<int64_t>(in.Number()));
    case 5:
      return room::Value(static_cast<float>(in.Number()));
    case 6:
      return room::Value(std::string(in.U8() % 5, 'a'));
    case 7:
      return room::Value(static_cast<uint8_t>(in.U8()));
    default: {
      room::ValueArray a;
      const int n = depth > 3 ? 0 : in.U8() % 12;
      for (int i = 0; i < n && !in.empty(); ++i) a.push_back(RandomValue(in, depth + 1));
      return room::Value(std::move(a));
    }
  }
}

common::PlayerInfo RandomRecord(Bytes& in) {
  return common::PlayerInfo(
      common::ProfileData{std::string(in.U8() % 4, 'p'), in.Number(), 0}, in.Number() % 6,
      static_cast<int16_t>(in.Number()), static_cast<int16_t>(in.Number()),
      static_cast<common::RoundState>(in.Number() % 4), in.U8() & 1, in.U8() & 1, in.Number());
}

// A payload of the code's own layout, then a few cuts and type swaps.
room::Value ShapedPayload(uint8_t code, Bytes& in) {
  room::Value v;
  switch (code) {
    case 0:
      v = match::payload::NewPlayer(common::ProfileData{"n", 1, 0}, in.Number() % 6);
      break;
    case 1: {
      std::vector<common::PlayerInfo> list;
      for (int n = in.U8() % 7; n > 0; --n) list.push_back(RandomRecord(in));
      v = match::payload::UpdatePlayers(static_cast<common::GameState>(in.Number() % 5), list);
      break;
    }
    case 2:
      v = match::payload::ChangeStat(in.Number() % 6, in.Number() % 6);
      break;
    case 4:
      v = match::payload::RefreshTimer(in.Number(), in.U8() & 1, in.U8() & 1);
      break;
    case 6: {
      std::vector<common::RoundsWins> rounds;
      for (int n = in.U8() % 8; n > 0; --n)
        rounds.emplace_back(bool(in.U8() & 1), in.Number(), in.Number());
      v = match::payload::UpdateMatch(in.Number() % 8, rounds);
      break;
    }
    case 7:
      v = match::payload::EndMatch(static_cast<common::GameState>(in.Number() % 5));
      break;
    default:
      v = RandomValue(in, 0);
  }
  auto* a = v.If<room::ValueArray>();
  for (int damage = in.U8() % 3; a && damage > 0 && !a->empty(); --damage) {
    const size_t i = in.U8() % a->size();
    if (in.U8() & 1)
      a->resize(i);
    else
      (*a)[i] = RandomValue(in, 1);
  }
  return v;
}

// The house's map objects, one of each kind, on the scene's own ground without the house's
// look and walls: the match shows and hides the same groups of the same kinds, and an input
// builds and steps a few dozen map objects instead of seven hundred.
const scenes::content::Layout& SmallPlace() {
  static const scenes::content::Layout place = [] {
    scenes::content::Layout p;
    std::set<std::string> kinds;
    for (const scenes::content::MapSpot& spot : scenes::content::HouseLayout().mapObjects) {
      const bool floor = spot.position.y < 0.01f;  // a television there gets a collider
      if (kinds.insert(spot.kind + (floor ? "/floor" : "")).second) p.mapObjects.push_back(spot);
    }
    return p;
  }();
  return place;
}

// One App for the whole run: building it and its scene per input cost more than most inputs.
// Each input gets a fresh room, a freshly loaded scene and the App's first random draws, so
// what it does does not depend on the input before (FUZZ_CHECK_REPLAY=1 checks this).
class Harness {
 public:
  Harness() { MakeApp(); }

  engine::App& app() { return *app_; }
  match::HuntManager& manager() { return *manager_; }

  // A new one-player offline room in a newly loaded match scene.
  void Reset() {
    if (ViewIdsRunningOut()) MakeApp();
    engine::App::Scope scope(*app_);
    room::Client& client = room::AppClient(*app_);
    if (client.InRoom()) client.LeaveRoom();
    app_->Frame(0.05);  // the leave's callbacks run here, not in the next input
    app_->Random() = engine::Rng(1);
    app_->GetLog().Clear();  // kept short, and its lines after set-up are this input's
    client.CreateRoom("fuzz", room::RoomOptions{},
                      {{"GameMode", room::Value("PropHunt")},
                       {"RoomTotalRounds", room::Value(int32_t{3})},
                       {"RoomRoundTime", room::Value(int32_t{1})}});
    if (!client.InRoom()) std::abort();
    app_->Scenes().LoadSceneNow(scenes::prophunt::kSceneName);
    app_->Frame(0.05);  // Start: start-up, own NewPlayer
    manager_ = dynamic_cast<match::HuntManager*>(match::NetworkManager::Instance());
    if (!manager_) std::abort();
    if (OwnObjects() != 1) std::abort();  // the player's own, spawned as the match starts
    for (int32_t id : client.ObjectIds())
      if (client.FindObject(id)->owner == client.LocalActor()) first_view_ = id;
    setup_lines_ = app_->GetLog().Lines().size();
  }

  size_t OwnObjects() const {
    const room::Client& client = room::AppClient(*app_);
    size_t mine = 0;
    for (int32_t id : client.ObjectIds()) mine += client.FindObject(id)->owner == client.LocalActor();
    return mine;
  }

  // What an input left behind: the room's properties and objects and the log lines it wrote.
  std::string Outcome() const {
    std::string out;
    const room::Client& client = room::AppClient(*app_);
    const room::RoomInfo* info = client.CurrentRoom();
    if (info) {
      for (const auto& [key, value] : info->properties) {
        out += key;
        for (uint8_t b : room::Encode(value)) out += std::to_string(b) + " ";
      }
      for (const room::Player& p : info->players) out += std::to_string(p.actor) + ",";
      out += std::to_string(info->master);
    }
    for (int32_t id : client.ObjectIds()) {
      const room::NetworkObject* o = client.FindObject(id);
      // Not the view id: the client numbers objects on from one room to the next.
      out += std::to_string(o->owner) + o->template_name + ";";
    }
    const auto& lines = app_->GetLog().Lines();
    for (size_t i = std::min(setup_lines_, lines.size()); i < lines.size(); ++i)
      out += WithInputViews(lines[i].text) + "\n";
    return out;
  }

 private:
  void MakeApp() {
    manager_ = nullptr;
    app_.reset();
    engine::AppOptions options;
    options.name = "fuzz";
    app_ = std::make_unique<engine::App>(std::move(options));
    engine::App::Scope scope(*app_);
    scenes::prophunt::Register(*app_);
    scenes::prophunt::SetPlace(*app_, SmallPlace());
    room::AppClient(*app_).SetOfflineMode(true);
    // Twenty physics steps a second, as the simulator can run: the players only stand on the
    // ground here, and the default sixty were most of an input's time.
    engine::PhysicsScene::Of(*app_).SetFixedDeltaTime(0.05);
  }

  // `line` with the ids of this input's own objects ("view 1048583") counted from its first
  // object: the client numbers on from one room to the next, so the ids differ between two
  // runs of one input.
  std::string WithInputViews(const std::string& line) const {
    static constexpr std::string_view kView = "view ";
    std::string out;
    size_t at = 0;
    for (size_t hit; (hit = line.find(kView, at)) != std::string::npos;) {
      size_t end = hit + kView.size();
      while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
      out.append(line, at, end - at);
      const std::string digits = line.substr(hit + kView.size(), end - hit - kView.size());
      if (!digits.empty() && digits.size() < 10) {
        const int64_t id = std::stoll(digits);
        if (id >= first_view_ && id / room::kViewIdStride == first_view_ / room::kViewIdStride) {
          out.resize(out.size() - digits.size());
          out += "+" + std::to_string(id - first_view_);
        }
      }
      at = end;
    }
    return out.append(line, at, std::string::npos);
  }

  // A client never reuses a view id in its App and makes no more objects once it has used
  // about a million: a run of millions of inputs goes on in a new App long before that.
  bool ViewIdsRunningOut() const {
    const room::Client& client = room::AppClient(*app_);
    for (int32_t id : client.ObjectIds())
      if (id % room::kViewIdStride > room::kViewIdStride / 2) return true;
    return false;
  }

  std::unique_ptr<engine::App> app_;
  match::HuntManager* manager_ = nullptr;
  int32_t first_view_ = 0;  // of the player's own object, the input's first
  size_t setup_lines_ = 0;
};

std::string Run(Harness& h, std::span<const uint8_t> data) {
  h.Reset();
  engine::App::Scope scope(h.app());
  Bytes in(data);
  room::Client& client = room::AppClient(h.app());
  const int32_t me = client.LocalActor();
  for (int events = 0; !in.empty() && events < 64; ++events) {
    const uint8_t code = in.U8();
    if (code == 255) {
      h.app().Advance(in.U8() / 16.0, 1.0);
      continue;
    }
    room::EventData e;
    e.code = code % 10 == 9 ? code : code % 10;  // mostly the match's own codes
    e.sender = in.U8() & 1 ? me : me + 1;
    const uint8_t shape = in.U8() % 4;
    Bytes body(in.Take(in.U8()));
    if (shape == 0) {
      auto decoded = room::Decode(body.Take(SIZE_MAX));
      if (decoded) e.payload = std::move(*decoded);
    } else if (shape == 1) {
      e.payload = ShapedPayload(e.code, body);
    } else if (shape == 2) {
      e.payload = RandomValue(body, 0);
    }
    h.manager().OnEvent(e);
    h.app().Frame(0.05);
    // Whatever arrives, each spawn replaces the last: at most one own player object.
    if (h.OwnObjects() > 1) std::abort();
  }
  return h.Outcome();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  static const bool check_replay = std::getenv("FUZZ_CHECK_REPLAY") != nullptr;
  const std::span<const uint8_t> input(data, size);
  const std::string outcome = Run(h, input);
  // Run again right after itself: a different outcome means state leaked between inputs.
  if (!check_replay) return 0;
  const std::string again = Run(h, input);
  if (again != outcome) {
    std::fprintf(stderr, "fuzz: the input's outcome depends on the input before it\n%s\n--\n%s\n",
                 outcome.c_str(), again.c_str());
    std::abort();
  }
  return 0;
}
