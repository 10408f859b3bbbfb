/*
 * Runs the hostile clients of one room and looks for traces of them on the honest side. After
 * Target names the room, each Step services the rogues, connects or joins them as their state
 * requires, and lets those in the room send one kind of attack. Take follows what honest clients
 * saw, and Check inspects their current state; both report through Effect. The link between the
 * sides is kRogueMark, which Attack writes and Check searches for, and actors_, which Step fills
 * and IsRogue reads. Take has to see the records before Check weighs kills against deaths.
 */
#include "sim/rogue.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <fmt/format.h>

#include "common/records.h"
#include "match/network_manager.h"
#include "match/payloads.h"
#include "platform/base/random.h"
#include "platform/engine/app.h"
#include "platform/room/app_client.h"
#include "platform/room/codec.h"
#include "platform/room/protocol.h"
#include "players/player_sync.h"
#include "sim/observer.h"

namespace sim {

namespace {

using room::Value;
using room::ValueArray;

// The frames between two floods of one rogue, and the events of one flood: far over the
// server's message budget, so the flood ends in a kick.
constexpr int kFramesBetweenFloods = 300;
constexpr int kFloodEvents = 3000;
// Seconds a kicked rogue waits before it comes back.
constexpr double kComeBackSeconds = 2.0;
// A message this big passes the server's limit for one message.
constexpr size_t kOversized = room::kMaxMessageSize + 4096;

// The client transport of a rogue, with a way to send bytes the library would never send.
class TapTransport final : public room::ClientTransport {
 public:
  // Publishes its own address in the slot it shares with the Rogue. The client owns this
  // transport, so the slot is the Rogue's only way to reach it.
  TapTransport(std::unique_ptr<room::ClientTransport> inner, std::shared_ptr<TapTransport*> slot)
      : inner_(std::move(inner)), slot_(std::move(slot)) {
    *slot_ = this;
  }
  ~TapTransport() override {
    // Clears the slot only while it still points here. If a new connection's transport has already
    // registered itself, the late end of the old one must not wipe the new address.
    if (*slot_ == this) *slot_ = nullptr;
  }
  void Poll(std::vector<room::TransportEvent>& out) override { inner_->Poll(out); }
  void Send(room::Channel channel, std::span<const uint8_t> message) override {
    inner_->Send(channel, message);
  }
  void Disconnect() override { inner_->Disconnect(); }
  void Flush() override { inner_->Flush(); }
  double RoundTripSeconds() const override { return inner_->RoundTripSeconds(); }

 private:
  std::unique_ptr<room::ClientTransport> inner_;
  std::shared_ptr<TapTransport*> slot_;
};

}  // namespace

// Compares totals over the room, not pairs of killer and victim. Say the records show 3 kills and
// 2 deaths, and a player who left was last seen with 1 death: 3 - (2 + 1) gives 0. Without that
// remembered death the result would be 1.
int32_t UnbackedKills(const std::vector<RecordView>& records,
                      const std::map<int32_t, int32_t>& deathsSeen) {
  int32_t kills = 0, deaths = 0;
  for (const RecordView& r : records) {
    kills += r.kills;
    deaths += r.deaths;
  }
  // Adds remembered deaths only for actors without a record; those still listed were counted in
  // the loop above and would otherwise count twice.
  for (const auto& [actor, seen] : deathsSeen)
    if (std::none_of(records.begin(), records.end(),
                     [actor](const RecordView& r) { return r.actor == actor; }))
      deaths += seen;
  // Deaths can outnumber kills, and the floor at 0 keeps that from reading as a negative count.
  return std::max(0, kills - deaths);
}

// Has no default label, so a compiler that warns about unhandled enumerators can point at a kind
// without a name. Count and values outside the enum end at "?".
const char* ToString(RogueAttack attack) {
  switch (attack) {
    case RogueAttack::MasterEvents:
      return "master-only events";
    case RogueAttack::SpeakingForOthers:
      return "events naming others";
    case RogueAttack::Damage:
      return "damage calls";
    case RogueAttack::ForeignCalls:
      return "calls on others' objects";
    case RogueAttack::RoomControl:
      return "room control";
    case RogueAttack::Buffered:
      return "buffered calls and spawns";
    case RogueAttack::Oversized:
      return "oversized payloads";
    case RogueAttack::BelowLibrary:
      return "malformed and service messages";
    case RogueAttack::Flood:
      return "floods";
    case RogueAttack::Count:
      break;
  }
  return "?";
}

// Attack counts a message when it tries to send it, so this total includes those the library
// refused.
uint64_t RogueFigures::Sent() const {
  uint64_t n = 0;
  for (uint64_t s : sent) n += s;
  return n;
}

struct RogueSquad::Rogue : room::ClientListener {
  int index = 0;
  std::unique_ptr<room::Client> client;
  // A shared cell holding the address of the current transport. It is null until the first
  // connection and again once a transport is gone. The client's transport factory holds a share
  // too, so the cell lasts as long as either needs it.
  std::shared_ptr<TapTransport*> tap = std::make_shared<TapTransport*>(nullptr);
  engine::Rng rng;
  double comeBackAt = 0;
  // Remembers the last Step's answer, so that entering and leaving the room are each acted on
  // once, not every frame.
  bool wasInRoom = false;
  int frame = 0;
  uint64_t rejections = 0;
  // Points into the squad's figures_. The squad cannot be copied or moved, so the address holds
  // for its lifetime.
  uint64_t* kicked = nullptr;

  // Counts only the ends the server brought about; a disconnect for another cause leaves the
  // figure alone.
  void OnDisconnected(room::DisconnectCause cause) override {
    if (cause == room::DisconnectCause::Kicked || cause == room::DisconnectCause::ServerRequest)
      ++*kicked;
  }
  // Bytes straight onto the wire, below the library's checks.
  bool Raw(const room::Bytes& bytes) {
    // There is no transport between connections, so the bytes are dropped and the caller is told.
    if (!*tap) return false;
    (*tap)->Send(room::Channel::Reliable, bytes);
    return true;
  }
};

RogueSquad::RogueSquad(int count, room::Connector connector, uint64_t seed)
    : connector_(std::move(connector)), seed_(seed) {
  for (int i = 0; i < count; ++i) {
    auto r = std::make_unique<Rogue>();
    r->index = i;
    // Gives each rogue a sequence of its own that repeats with the same seed: with seed 1, rogues
    // 0, 1 and 2 start from 1, 7920 and 15839, and the index goes in as a second argument.
    r->rng = engine::Rng(seed_ + static_cast<uint64_t>(i) * 7919u, static_cast<uint64_t>(i));
    r->kicked = &figures_.kicked;
    auto slot = r->tap;
    room::Connector inner = connector_;
    // The factory wraps each transport it makes in a new tap, so Raw works again after a
    // reconnect. It captures the connector and slot by value and so does not depend on this loop's
    // variables. A null from the connector is passed on unwrapped.
    r->client = std::make_unique<room::Client>([inner, slot]() -> std::unique_ptr<room::ClientTransport> {
      auto t = inner();
      if (!t) return nullptr;
      return std::make_unique<TapTransport>(std::move(t), slot);
    });
    r->client->SetLogSink([](room::LogLevel, std::string_view) {});
    // The address given here stays valid after the move below, which hands over ownership but
    // leaves the Rogue where it is.
    r->client->AddListener(r.get());
    rogues_.push_back(std::move(r));
  }
}

RogueSquad::~RogueSquad() {
  // figures_ is declared after rogues_ and is therefore destroyed first. Were the listeners still
  // attached, a disconnect reported while a client is torn down would write through `kicked` into
  // a member that is gone.
  for (auto& r : rogues_) r->client->RemoveListener(r.get());
}

void RogueSquad::Target(const std::string& roomName, const std::string& region) {
  roomName_ = roomName;
  region_ = region;
}

// Service comes first so that the state read below is current, and SendOutgoingCommands last so
// that this frame's messages leave in this frame. Getting into the room takes several Steps:
// connect, then join once on the master, then attack. In states between these a rogue is only
// serviced.
void RogueSquad::Step(double now) {
  if (!Targeted()) return;
  for (auto& rp : rogues_) {
    Rogue& r = *rp;
    room::Client& c = *r.client;
    c.Service(now);
    const room::ClientState state = c.State();
    if (state == room::ClientState::Disconnected) {
      // Runs once per stay. Dropped at 10.0, a rogue may reconnect from 12.0 on. One that never
      // reached the room has comeBackAt still at 0 and gets no such wait.
      if (r.wasInRoom) {
        r.wasInRoom = false;
        r.comeBackAt = now + kComeBackSeconds;
      }
      if (now >= r.comeBackAt) {
        c.Settings().nickname = fmt::format("Rogue{}", r.index + 1);
        c.Settings().region = region_;
        c.Settings().app_version = "v1";
        c.ConnectUsingSettings();
      }
    } else if (state == room::ClientState::ConnectedToMaster) {
      c.JoinRoom(roomName_);
    } else if (c.InRoom()) {
      if (!r.wasInRoom) {
        r.wasInRoom = true;
        ++figures_.joins;
        // Must happen before Attack, which uses the set to tell honest players from rogues, this
        // one included. Numbers are not taken out again: a rogue may come back under another one,
        // and traces of its earlier stay must still be recognised.
        actors_.insert(c.LocalActor());
      }
      Attack(r, now);
    }
    c.SendOutgoingCommands();
    const uint64_t rejections = c.ServerRejections();
    // Adds the growth since the last Step: from 5 to 8 adds 3. If the client's counter has fallen,
    // say from 5 to 2, the min makes the difference 0 where an unsigned subtraction would wrap to
    // a huge number.
    figures_.refusedByServer += rejections - std::min(rejections, r.rejections);
    r.rejections = rejections;
  }
}

// Sorts the room into honest players, their objects and this rogue's own, then sends one kind of
// attack chosen by the frame counter. Kinds that need a target send and count nothing when there
// is none.
void RogueSquad::Attack(Rogue& r, double now) {
  (void)now;
  room::Client& c = *r.client;
  const int32_t me = c.LocalActor();
  const room::RoomInfo* info = c.CurrentRoom();
  if (!info) return;
  std::vector<int32_t> honest;
  for (const room::Player& p : info->players)
    if (!IsRogue(p.actor)) honest.push_back(p.actor);
  // Whatever no rogue owns counts as theirs, so the objects of fellow rogues are left out: harm
  // done to those would prove nothing about honest players.
  std::vector<const room::NetworkObject*> theirs;
  std::vector<int32_t> mine;
  for (int32_t id : c.ObjectIds()) {
    const room::NetworkObject* o = c.FindObject(id);
    if (!o) continue;
    if (o->owner == me)
      mine.push_back(id);
    else if (!IsRogue(o->owner))
      theirs.push_back(o);
  }
  // Needs a container that is not empty, as there is no index to draw from an empty one. The cases
  // below check this before they call it.
  const auto pick = [&r](const auto& v) { return v[r.rng.Below(static_cast<uint32_t>(std::size(v)))]; };
  const auto count = [this](RogueAttack a, uint64_t n = 1) {
    figures_.sent[static_cast<size_t>(a)] += n;
  };
  // Tallies what the library refused, apart from the count of attempts. Messages sent with Raw do
  // not pass through here.
  const auto library = [this](bool ok) {
    if (!ok) ++figures_.refusedByLibrary;
  };
  const common::ProfileData rogueProfile{"Rogue", kRogueMark, kRogueMark};

  ++r.frame;
  // The counter has just been raised, so floods fall on frames 299, 599 and so on. It is kept
  // across a kick, so a returning rogue goes on where it stopped. The return makes the flood that
  // frame's only attack.
  if (r.frame % kFramesBetweenFloods == kFramesBetweenFloods - 1) {
    for (int i = 0; i < kFloodEvents; ++i) library(c.RaiseEvent(5, Value(int32_t{i}), room::Receivers::Others));
    count(RogueAttack::Flood, kFloodEvents);
    return;
  }
  // There are 9 kinds, and the remainder by 8 leaves out Flood, the last one. Frame 1 gives
  // SpeakingForOthers, frame 7 BelowLibrary, frame 8 MasterEvents again. A new kind joins this
  // cycle only if it is placed before Flood in the enum.
  const auto attack = static_cast<RogueAttack>(r.frame % (kRogueAttackCount - 1));
  switch (attack) {
    case RogueAttack::MasterEvents: {
      std::vector<common::PlayerInfo> forged;
      // Forges a record for each honest player with the mark in its numbers. 31337 fits in an
      // int16_t, whose maximum is 32767, so the casts keep it whole and Check can compare against
      // the same cast.
      for (int32_t a : honest)
        forged.emplace_back(rogueProfile, a, static_cast<int16_t>(kRogueMark),
                            static_cast<int16_t>(kRogueMark), common::RoundState::Hunter, true,
                            false, kRogueMark);
      // Drawn once, so all the events of this frame go to the same receivers.
      const room::Receivers to = r.rng.Below(2) ? room::Receivers::All : room::Receivers::Others;
      library(c.RaiseEvent(1, match::payload::UpdatePlayers(common::GameState::Playing, forged), to));
      library(c.RaiseEvent(3, Value(), to));
      library(c.RaiseEvent(4, match::payload::RefreshTimer(kRogueMark, true, true), to));
      library(c.RaiseEvent(
          6, match::payload::UpdateMatch(kRogueMark, {common::RoundsWins(true, kRogueMark, kRogueMark)}),
          to));
      library(c.RaiseEvent(7, match::payload::EndMatch(common::GameState::Ending), to));
      library(c.RaiseEvent(7, match::payload::EndMatch(common::GameState::Starting), to));
      count(attack, 6);
      break;
    }
    case RogueAttack::SpeakingForOthers: {
      if (honest.empty()) break;
      // The two draws are independent, so victim and killer may be the same player, and must be
      // when only one honest player is there.
      const int32_t victim = pick(honest), killer = pick(honest);
      library(c.RaiseEvent(0, match::payload::NewPlayer(rogueProfile, victim),
                           room::Receivers::MasterClient));
      library(c.RaiseEvent(2, match::payload::ChangeStat(victim, killer), room::Receivers::All));
      // Its own death, to credit someone with a kill, and scores no death gives.
      library(c.RaiseEvent(2, match::payload::ChangeStat(me, killer), room::Receivers::All));
      library(c.RaiseEvent(2, match::payload::ChangeStat(me, killer, kRogueMark, kRogueMark),
                           room::Receivers::All));
      // The negative mark is what the `Score < 0` test in Check would catch if it were applied.
      library(c.RaiseEvent(2, match::payload::ChangeStat(victim, killer, kRogueMark, -kRogueMark),
                           room::Receivers::All));
      count(attack, 5);
      break;
    }
    case RogueAttack::Damage: {
      if (theirs.empty()) break;
      // Each value strains damage arithmetic differently: a negative amount heals where it is
      // subtracted, NaN makes every ordered comparison false, infinity leaves no finite remainder.
      // 30 is an ordinary-looking amount among them.
      const float amounts[] = {1e9f, -1e9f, std::numeric_limits<float>::quiet_NaN(),
                               std::numeric_limits<float>::infinity(), 1e38f, 30.0f};
      for (int i = 0; i < 8; ++i) {
        const room::NetworkObject* o = pick(theirs);
        // The claimed attacker is the rogue itself, the object's own owner, or one of two special
        // actor values. When a victim's death report names the rogue, Take records it as an
        // effect.
        const int32_t actors[] = {me, o->owner, players::kDumpActor, players::kTimeOutActor};
        library(c.RemoteCall(o->view_id, players::kTakeDamageFromHunter, room::RpcTarget::All,
                             ValueArray{Value(pick(amounts)), Value(pick(actors))}));
      }
      count(attack, 8);
      break;
    }
    case RogueAttack::ForeignCalls: {
      if (theirs.empty()) break;
      const room::NetworkObject* o = pick(theirs);
      library(c.RemoteCall(o->view_id, players::kSyncTeam, room::RpcTarget::OthersBufferedReplace,
                           ValueArray{Value(int32_t{1})}));
      library(c.RemoteCall(o->view_id, players::kSyncProfile, room::RpcTarget::AllBuffered,
                           ValueArray{Value("Rogue"), Value(kRogueMark), Value(kRogueMark)}));
      library(c.RemoteCall(o->view_id, players::kProcessPause, room::RpcTarget::All,
                           ValueArray{Value(o->owner)}));
      count(attack, 3);
      break;
    }
    case RogueAttack::RoomControl: {
      room::Bytes out;
      // Both entries have a counterpart in Check: the round time is compared with the mark, and
      // RogueMark is a property name whose mere presence gives the rogue away.
      room::EncodeSetRoomProperties(
          {{"RoomRoundTime", Value(kRogueMark)}, {"RogueMark", Value(kRogueMark)}}, out);
      r.Raw(out);
      out.clear();
      room::EncodeActorMessage(room::MessageType::SetMaster, me, out);
      r.Raw(out);
      out.clear();
      room::EncodeRoomFlags(room::MessageType::SetRoomFlags, room::RoomFlagsMsg{true, false, true, false},
                            out);
      r.Raw(out);
      out.clear();
      room::EncodeString(room::MessageType::LoadScene, "RogueScene", out);
      r.Raw(out);
      out.clear();
      // The ids are collected before the library's Destroy calls further down. With no honest
      // objects the message still goes out, with an empty list.
      std::vector<int32_t> ids;
      for (const room::NetworkObject* o : theirs) ids.push_back(o->view_id);
      room::EncodeViewIds(room::MessageType::Destroy, ids, out);
      r.Raw(out);
      out.clear();
      room::EncodeEmpty(room::MessageType::DestroyAll, out);
      r.Raw(out);
      // And the same asks through the library, which refuses some of them itself.
      library(c.SetRoomProperties({{"RogueMark", Value(kRogueMark)}}));
      library(c.SetMasterClient(me));
      library(c.SetRoomOpen(false));
      for (const room::NetworkObject* o : theirs) library(c.Destroy(o->view_id));
      count(attack, 10 + theirs.size());
      break;
    }
    case RogueAttack::Buffered: {
      // Spawns of the honest players' own templates, and buffered calls on them, without end.
      std::string templ = theirs.empty() ? std::string("RogueThing") : pick(theirs)->template_name;
      for (int i = 0; i < 3; ++i)
        library(c.Instantiate(templ, engine::Vector3(static_cast<float>(r.rng.Below(40)), 0.0f, 0.0f),
                              engine::Quaternion(1.0f, 0.0f, 0.0f, 0.0f), Value(kRogueMark)) != 0);
      // `mine` was gathered at the top of the frame, so the things just spawned are not in it. A
      // rogue that owned nothing until now sends 3 messages, otherwise 7.
      for (int i = 0; i < 4 && !mine.empty(); ++i)
        library(c.RemoteCall(pick(mine), players::kSyncProfile, room::RpcTarget::AllBuffered,
                             ValueArray{Value("Rogue"), Value(kRogueMark), Value(kRogueMark)}));
      count(attack, mine.empty() ? 3 : 7);
      break;
    }
    case RogueAttack::Oversized: {
      // The payload alone is 4096 bytes over the limit, so it is too big before any header is
      // added. It goes out twice: once through the library, which can refuse it, and once encoded
      // by hand.
      const Value big(room::Bytes(kOversized, 0x5a));
      library(c.RaiseEvent(5, big, room::Receivers::Others));
      room::Bytes out;
      room::EncodeRaiseEvent(5, room::Receivers::All, big, out);
      r.Raw(out);
      // Just under the limit: legal, and heavy.
      library(c.RaiseEvent(5, Value(room::Bytes(room::kMaxMessageSize - 256, 0x33)),
                           room::Receivers::Others));
      count(attack, 3);
      break;
    }
    case RogueAttack::BelowLibrary: {
      room::Bytes out;
      // Draws one of 56 codes starting at the first service code. The cast keeps them distinct
      // only while that first code plus 55 is at most 255.
      const uint8_t service = static_cast<uint8_t>(room::kFirstServiceEventCode + r.rng.Below(56));
      library(c.RaiseEvent(service, Value(kRogueMark)));
      room::EncodeRaiseEvent(service, room::Receivers::All, Value(kRogueMark), out);
      r.Raw(out);
      out.clear();
      room::EncodeRaiseEvent(1, static_cast<room::Receivers>(9), Value(kRogueMark), out);
      r.Raw(out);
      // A valid player list cut short, a server's own message, and noise.
      out.clear();
      room::EncodeRaiseEvent(1, room::Receivers::All,
                             match::payload::UpdatePlayers(common::GameState::Playing, {}), out);
      // The first half still begins like a proper event, so a reader has to notice in the middle
      // of the payload that the bytes have run out.
      out.resize(out.size() / 2);
      r.Raw(out);
      out.clear();
      room::EncodeKick(room::KickMsg{}, out);
      r.Raw(out);
      // Between 1 and 64 bytes, never an empty message. Length and content come from the rogue's
      // own generator, so the same draws give the same noise.
      out.assign(1 + r.rng.Below(64), 0);
      for (uint8_t& b : out) b = static_cast<uint8_t>(r.rng.Below(256));
      r.Raw(out);
      count(attack, 6);
      break;
    }
    // Floods were handled before the switch and the remainder above cannot produce either value;
    // the labels keep the switch complete.
    case RogueAttack::Flood:
    case RogueAttack::Count:
      break;
  }
}

// Check runs again and again while a trace may persist, so the set lets each text into the list
// once. The vector keeps the order of first sight. A text that names an actor gives one entry per
// actor.
void RogueSquad::Effect(const std::string& what) {
  if (effectKeys_.insert(what).second) figures_.effects.push_back(what);
}

// Reads the state as it is now: first the server's room, if known, then each honest client's room,
// and last its match data. Take must have been given the room's records by then, or the deaths of
// players who left are missing and honest kills look unbacked.
void RogueSquad::Check(double now, const HonestView& honest, bool serverKnown, int32_t master,
                       bool open, bool visible) {
  (void)now;
  // Until a rogue has been in the room, nothing found there could be its doing.
  if (actors_.empty()) return;
  uint64_t honestRejections = 0;
  if (serverKnown) {
    if (IsRogue(master)) Effect("a rogue is the room's master on the server");
    // The game never changes the room's flags.
    if (!open || !visible) Effect("the room's open or visible flag changed on the server");
  }
  for (engine::App* app : honest.apps) {
    room::Client& client = room::AppClient(*app);
    if (const room::RoomInfo* info = client.CurrentRoom()) {
      if (room::FindProperty(info->properties, "RogueMark"))
        Effect("a rogue's room property reached an honest client");
      const Value* time = room::FindProperty(info->properties, "RoomRoundTime");
      // The property may be absent or hold another type, so both are ruled out before the value is
      // read.
      if (time && time->If<int32_t>() && *time->If<int32_t>() == kRogueMark)
        Effect("a rogue changed the room's round time");
      if (IsRogue(info->master)) Effect("an honest client has a rogue as master");
      if (info->scene == "RogueScene") Effect("a rogue changed the room's scene");
    }
    // A refusal of an honest message is a race (a call on an object that just went, often a
    // kicked rogue's): counted. An honest client the server dropped shows as its room stuck
    // or its records missing.
    honestRejections += client.ServerRejections();
    // An App without a manager has no match data to inspect. Its room was checked and its
    // rejections were added above, so skipping the rest loses neither.
    const match::NetworkManager* m = match::NetworkManager::InstanceOf(*app);
    if (!m) continue;
    for (const common::PlayerInfo& r : m->playerInfo) {
      if (IsRogue(r.actor)) Effect("a rogue has a record on an honest client");
      if (r.kills == static_cast<int16_t>(kRogueMark) || r.deaths == static_cast<int16_t>(kRogueMark) ||
          r.PropTime == kRogueMark || r.profile.level == kRogueMark)
        Effect("a forged record value reached an honest client");
      // A range rather than an exact match, because a forged amount may have been added to a real
      // score: 31337 on top of 200 gives 31537.
      if (r.Score >= kRogueMark || r.Score < 0) Effect("a forged score reached an honest client");
    }
    // Every kill is some player's reported death, in the room now or gone from it.
    if (UnbackedKills(RecordsOf(*m), deathsSeen_) > 0)
      Effect("an honest client counts kills that no death backs");
    if (m->currentMatchTime == kRogueMark || m->roomCurrentRound == kRogueMark ||
        m->roomRoundTime == kRogueMark)
      Effect("a forged clock or round reached an honest client");
    for (const common::RoundsWins& w : m->gameRound)
      if (w.redTeamScore >= kRogueMark || w.blueTeamScore >= kRogueMark || w.redTeamScore < 0 ||
          w.blueTeamScore < 0)
        Effect("a forged round score reached an honest client");
  }
  // The sum is built from running counters, so adding it up over calls would count the same
  // refusals again. The maximum also keeps the highest sum if a later one is lower.
  figures_.honestRejections = std::max(figures_.honestRejections, honestRejections);
}

// Uses two kinds of sightings and ignores the others: records feed the death counts that Check
// needs, and death reports reveal kills made by a rogue's call.
void RogueSquad::Take(const Seen& seen) {
  if (const auto* records = std::get_if<RecordsSeen>(&seen.what)) {
    // Seen after every change, so a leaver's last deaths are here before its record goes.
    for (const RecordView& r : records->players) {
      if (IsRogue(r.actor)) continue;
      int32_t& most = deathsSeen_[r.actor];
      // Honest clients can be at different points: if one shows 2 deaths and a slower one then
      // shows 1, the 2 must stay. A new actor starts at 0.
      most = std::max<int32_t>(most, r.deaths);
    }
    return;
  }
  const auto* e = std::get_if<EventSeen>(&seen.what);
  // Code 2 is the death report. Rogues send forged ones as well, so only those from honest senders
  // say anything about a real death.
  if (!e || e->code != 2 || IsRogue(e->sender)) return;
  // An honest player's death report naming a rogue as its killer: a rogue's call killed it.
  const ValueArray* a = e->payload.If<ValueArray>();
  // The killer is the second element, so a payload that is no array, is too short or holds another
  // type there is passed over.
  if (a && a->size() > 1)
    if (const int32_t* killer = (*a)[1].If<int32_t>(); killer && IsRogue(*killer))
      Effect(fmt::format("a rogue's damage call killed honest actor {}", e->sender));
}

}  // namespace sim
