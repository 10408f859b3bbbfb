/*
 * Reports what one client sees in its room, and takes snapshots of its match state at points where
 * clients can be compared. Poll checks the match controller and its HUD against the values last
 * reported and emits only differences. OnEvent reports a room event, polls at once to catch its
 * effects, and for player broadcasts and round ends hands a SyncPoint to the sync handler. This
 * needs the controller to have handled the event first, which is why the observer registers itself
 * again after a scene load. A new controller resets the remembered values.
 */
#include "sim/observer.h"

#include <algorithm>

#include "common/records.h"
#include "match/hunt_manager.h"
#include "match/kill_feed.h"
#include "match/network_manager.h"
#include "match/payloads.h"
#include "platform/engine/app.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"
#include "platform/room/app_client.h"
#include "platform/room/network_view.h"
#include "sim/hands.h"

namespace sim {

namespace {

// Codes every member of the room receives, the sender included: their count per sender lines
// up one client's event stream with another's.
bool ReachesEveryone(uint8_t code) {
  using E = common::EventCodes;
  switch (static_cast<E>(code)) {
    case E::UpdatePlayers:
    case E::ChangeStat:
    case E::NewMatch:
    case E::RefreshTimer:
    case E::EndMatch:
      return true;
    default:
      return false;
  }
}

// An EndMatch event counts only when the first payload value is the Ending state. An empty payload
// or a value of another type gives false.
bool IsRoundEnd(const room::EventData& e) {
  if (e.code != static_cast<uint8_t>(common::EventCodes::EndMatch)) return false;
  const room::ValueArray* data = e.payload.If<room::ValueArray>();
  const int32_t* state = data && !data->empty() ? (*data)[0].If<int32_t>() : nullptr;
  return state && *state == static_cast<int32_t>(common::GameState::Ending);
}

std::string TextOf(const engine::Ref<engine::Text>& t) {
  return t ? t->text : std::string();
}

// A missing child or a child without text reads as an empty string, so a partly built card still
// yields a row.
std::string NamedText(engine::GameObject& card, const std::string& name) {
  engine::GameObject* o = engine::FindDescendant(card, name);
  const engine::Text* t = o ? o->GetComponent<engine::Text>() : nullptr;
  return t ? t->text : std::string();
}

// Leaderboard rows of one column as shown.
std::vector<std::string> Rows(const engine::Ref<engine::GameObject>& column) {
  std::vector<std::string> rows;
  if (!column) return rows;
  for (engine::Transform* t : column->transform().Children()) {
    engine::GameObject& card = t->gameObject();
    // A card marked for destruction can still be among the children, so it is left out of what
    // counts as shown.
    if (card.PendingDestroy()) continue;
    rows.push_back(NamedText(card, "Username") + " | " + NamedText(card, "Score Value") + " | " +
                   NamedText(card, "Kills Value") + " | " + NamedText(card, "Deaths Value"));
  }
  return rows;
}

// std::stoi reads leading digits, so "3 wins" gives 3. Text that is empty, doesn't start with a
// number or is too large throws, and becomes -1.
int Number(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (...) {
    return -1;  // not a number on screen
  }
}

// Whether the controller still holds what was last reported, compared in place: this runs
// every frame of every bot.
bool Same(const match::NetworkManager& m, const std::vector<RecordView>& records) {
  // Checking the sizes first keeps the index valid in both lists. Entries are compared by
  // position, so a reordering counts as a change. The fields tested here must match those
  // RecordsOf copies: one copied but not tested would change without a report.
  if (m.playerInfo.size() != records.size()) return false;
  for (size_t i = 0; i < records.size(); ++i) {
    const common::PlayerInfo& a = m.playerInfo[i];
    const RecordView& b = records[i];
    if (a.actor != b.actor || a.kills != b.kills || a.deaths != b.deaths || a.PlayerTeam != b.red ||
        a.isAlive != b.alive || a.PropTime != b.propTime || a.Score != b.score ||
        common::ToString(a.Team) != b.team || a.profile.username != b.username)
      return false;
  }
  return true;
}

bool Same(const match::NetworkManager& m, const RoundsView& rounds) {
  if (m.roomCurrentRound != rounds.current || m.gameRound.size() != rounds.entries.size())
    return false;
  for (size_t i = 0; i < rounds.entries.size(); ++i) {
    const common::RoundsWins& a = m.gameRound[i];
    const RoundEntry& b = rounds.entries[i];
    if (a.isRedTeam != b.red || a.redTeamScore != b.redScore || a.blueTeamScore != b.blueScore)
      return false;
  }
  return true;
}

}  // namespace

// Decodes the records carried by the event itself, as opposed to those the controller holds after
// handling it. A payload that can't be read gives an empty list, and for a repeated actor the
// first entry wins.
std::vector<RecordView> Observer::BroadcastRecords(const room::EventData& event) const {
  std::vector<RecordView> out;
  const room::ValueArray* data = event.payload.If<room::ValueArray>();
  if (!data) return out;
  auto list = match::payload::ReadUpdatePlayers(*data);
  if (!list) return out;
  const room::Client& client = room::AppClient(app_);
  for (const common::PlayerInfo& r : list->players) {
    // What every client keeps of it: the room's members, once each.
    if (!client.FindPlayer(r.actor)) continue;
    if (std::any_of(out.begin(), out.end(), [&](const RecordView& v) { return v.actor == r.actor; }))
      continue;
    out.push_back(RecordView{r.actor, r.profile.username, r.kills, r.deaths,
                             common::ToString(r.Team), r.PlayerTeam, r.isAlive, r.PropTime, 0});
  }
  return out;
}

// Keeps the controller's order, which Same relies on when it compares entry by entry.
std::vector<RecordView> RecordsOf(const match::NetworkManager& m) {
  std::vector<RecordView> out;
  out.reserve(m.playerInfo.size());
  for (const common::PlayerInfo& r : m.playerInfo)
    out.push_back(RecordView{r.actor, r.profile.username, r.kills, r.deaths,
                             common::ToString(r.Team), r.PlayerTeam, r.isAlive, r.PropTime,
                             r.Score});
  return out;
}

RoundsView RoundsOf(const match::NetworkManager& m) {
  RoundsView v;
  v.current = m.roomCurrentRound;
  for (const common::RoundsWins& w : m.gameRound)
    v.entries.push_back(RoundEntry{w.isRedTeam, w.redTeamScore, w.blueTeamScore});
  return v;
}

// The sink may be null and the sync handler empty: Emit and OnEvent check before using them.
Observer::Observer(engine::App& app, int room, SeenSink* sink, SyncHandler sync)
    : app_(app), room_(room), sink_(sink), sync_(std::move(sync)) {
  room::AppClient(app_).AddListener(this);
  // The match controller starts listening when its scene is built; listening again after it
  // lets this observer see each event after the controller handled it.
  app_.Scenes().sceneLoaded.AddListener([this](const std::string&) { Relisten(); });
}

// The client is given a bare pointer to this object, so it must be taken off the listener list
// before the object goes.
Observer::~Observer() {
  room::AppClient(app_).RemoveListener(this);
}

// Removing first moves the observer to the end of the list instead of registering it twice.
void Observer::Relisten() {
  room::Client& client = room::AppClient(app_);
  client.RemoveListener(this);
  client.AddListener(this);
}

int32_t Observer::Actor() const {
  return room::AppClient(app_).LocalActor();
}

bool Observer::InMatch() const {
  return match::NetworkManager::InstanceOf(app_) != nullptr;
}

void Observer::Emit(SeenWhat what) {
  const int32_t actor = Actor();
  if (!sink_ || actor == 0) return;  // only what a client sees in a room is reported
  sink_->Take(Seen{app_.UnscaledTime(), room_, actor, std::move(what)});
}

// The order matters. scoreAgain_ is set before Poll, which uses and clears it. roundsTold_ and
// endingHeardRound_ are set after Poll, because Poll may find a new controller and ResetScene
// would wipe them.
void Observer::OnEvent(const room::EventData& event) {
  uint64_t ordinal = 0;
  // Counts from 1 for each sender; the 0 left for other codes means the event has no place in the
  // shared count.
  if (ReachesEveryone(event.code)) ordinal = ++ordinals_[event.sender];
  Emit(EventSeen{event.code, event.sender, event.payload});
  using E = common::EventCodes;
  if (event.code == static_cast<uint8_t>(E::ChangeStat)) {
    // The controller shows "+1 kill" / "+1 Death" again for each such event, same text or not.
    if (const room::ValueArray* data = event.payload.If<room::ValueArray>()) {
      const int32_t me = Actor();
      for (size_t i = 0; i < 2 && i < data->size(); ++i)
        if (const int32_t* a = (*data)[i].If<int32_t>(); a && *a == me) scoreAgain_ = true;
    }
  }
  Poll();
  if (event.code == static_cast<uint8_t>(E::UpdateMatch) ||
      event.code == static_cast<uint8_t>(E::NewMatch))
    roundsTold_ = true;
  const bool players = event.code == static_cast<uint8_t>(E::UpdatePlayers);
  match::NetworkManager* m = match::NetworkManager::InstanceOf(app_);
  // Lets the closeOnItsWay test below tell a close already heard from one still to come. With the
  // current round at 2 and three entries in the list, any value here but 2 means the end event has
  // not arrived yet.
  if (m && IsRoundEnd(event)) endingHeardRound_ = m->roomCurrentRound;
  if (!(players || IsRoundEnd(event)) || !sync_) return;
  if (!m) return;  // not handled: the scene was still loading
  SyncPoint p;
  p.t = app_.UnscaledTime();
  p.sender = event.sender;
  p.ordinal = ordinal;
  p.code = event.code;
  p.payloadKey = room::ToDebugString(event.payload);
  p.records = RecordsOf(*m);
  p.rounds = RoundsOf(*m);
  // The master client counts as told even without having received an UpdateMatch or NewMatch
  // event.
  p.roundsTold = roundsTold_ || room::AppClient(app_).IsMasterClient();
  // While round k is played the list holds k entries; the close adds the next.
  p.closeOnItsWay = players && event.sender == Actor() &&
                    p.rounds.entries.size() == static_cast<size_t>(p.rounds.current) + 1 &&
                    endingHeardRound_ != p.rounds.current;
  // For the client's own broadcast, the records as sent are attached only when they differ from
  // what its controller holds on receipt.
  if (players && event.sender == Actor()) {
    std::vector<RecordView> sent = BroadcastRecords(event);
    if (sent != p.records) p.sent = std::move(sent);
  }
  sync_(room_, Actor(), p);
}

// Panels start out as not shown, so one already visible is reported by the first poll after the
// reset. A null controller leaves the watch list empty. Panels the controller lacks are skipped,
// and the spectate panel is added only for a HuntManager.
void Observer::ResetScene(match::NetworkManager* m) {
  manager_ = m;
  panels_.clear();
  feedSeen_.clear();
  noticeShown_ = scoreShown_ = scoreAgain_ = false;
  notice_.clear();
  score_.clear();
  // A fresh controller holds no records and no rounds; only changes from there are reported.
  records_.clear();
  rounds_ = RoundsView{};
  roundsTold_ = false;
  endingHeardRound_ = -1;
  spawned_ = nullptr;
  if (!m) return;
  std::vector<engine::Ref<engine::GameObject>> watched = {
      m->HudPanel,       m->waitForPropsHidingPanel,
      m->TeamPanel,      m->ui_leaderboard,
      m->winnerPanel,    m->winerLoserPanel,
      m->matchDrawPanel, m->rematchPanel,
      m->switchSide,     m->stayTimeObj,
      m->LeaveRoomPanel};
  if (auto* hunt = dynamic_cast<match::HuntManager*>(m)) watched.push_back(hunt->spectatePanel);
  for (const auto& object : watched)
    if (object) panels_.push_back(Watched{object, false});
}

// Rows are read only for a leaderboard being shown; any other panel is reported by name and
// visibility alone.
PanelSeen Observer::Panel(match::NetworkManager& m, engine::GameObject& object, bool shown) const {
  PanelSeen p{object.name(), shown, {}, {}};
  if (shown && m.ui_leaderboard.Get() == &object) {
    p.redRows = Rows(m.ui_ContentHunter);
    p.blueRows = Rows(m.ui_ContentProp);
  }
  return p;
}

// Reports a panel only when its visibility flips. The winner texts and images are read at the
// moment their panel appears, so later changes to them are not reported as a new result.
void Observer::PollPanels(match::NetworkManager& m) {
  for (Watched& w : panels_) {
    engine::GameObject* o = w.object.Get();
    const bool shown = Hands::Shown(o);
    if (shown == w.shown) continue;
    w.shown = shown;
    if (o) Emit(Panel(m, *o, shown));
    if (!shown) continue;
    if (o == m.winnerPanel.Get()) {
      ++roundResults_;
      Emit(ResultSeen{
          false, TextOf(m.heading), Number(TextOf(m.redWinner)), Number(TextOf(m.blueWinner)), {}});
    } else if (o == m.winerLoserPanel.Get() || o == m.matchDrawPanel.Get()) {
      std::string winner = "draw";
      // The red side has won when its image carries the winner sprite, and otherwise blue. Without
      // that image, or on the draw panel, the result stays "draw".
      if (o == m.winerLoserPanel.Get() && m.DefineRedTeamWinner)
        winner = m.DefineRedTeamWinner->sprite == m.winerPng ? "red" : "blue";
      ++gameResults_;
      Emit(ResultSeen{true, {}, 0, 0, winner});
    }
  }
}

void Observer::PollFeed() {
  match::KillFeed* feed = match::KillFeed::Instance();
  if (!feed) return;
  // References to destroyed lines are dropped so the list doesn't grow for the whole match.
  std::erase_if(feedSeen_, [](const engine::Ref<engine::GameObject>& r) { return !r; });
  // Newest lines are first; report the new ones oldest first.
  std::vector<engine::Transform*> lines = feed->transform().Children();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    engine::GameObject& line = (*it)->gameObject();
    if (line.PendingDestroy()) continue;
    // Lines are told apart by object, not by text, so the same kill shown twice is reported twice.
    const bool known =
        std::any_of(feedSeen_.begin(), feedSeen_.end(),
                    [&](const engine::Ref<engine::GameObject>& r) { return r.Get() == &line; });
    if (known) continue;
    feedSeen_.push_back(&line);
    const auto* listing = line.GetComponent<match::KillListing>();
    if (!listing) continue;
    Emit(FeedSeen{TextOf(listing->killerDisplay), TextOf(listing->killedDisplay)});
  }
}

// Handles a change of controller before reading anything, so old values aren't compared with a new
// scene. Stops early without a controller or outside a room.
void Observer::Poll() {
  engine::App::Scope scope(app_);
  match::NetworkManager* m = match::NetworkManager::InstanceOf(app_);
  if (m != manager_.Get()) ResetScene(m);
  if (!m || Actor() == 0) return;

  const bool noticeShown = Hands::Shown(m->notyMsgObj.Get());
  const std::string notice = TextOf(m->notyMsgText);
  // Reported when the notice appears or its text changes while it is up. The same text staying on
  // screen is reported once; after hiding and showing again it counts anew.
  if (noticeShown && (!noticeShown_ || notice != notice_)) Emit(NoticeSeen{notice});
  noticeShown_ = noticeShown;
  notice_ = notice;

  const bool scoreShown = m->ScoreState && Hands::Shown(&m->ScoreState->gameObject());
  const std::string score = TextOf(m->ScoreState);
  if (scoreShown && (!scoreShown_ || score != score_ || scoreAgain_)) Emit(ScoreSeen{score});
  scoreShown_ = scoreShown;
  score_ = score;
  // Cleared whether or not a score was shown, so a stat event can force at most one repeat of the
  // same text.
  scoreAgain_ = false;

  PollFeed();

  if (!Same(*m, records_)) {
    records_ = RecordsOf(*m);
    Emit(RecordsSeen{records_});
  }
  if (!Same(*m, rounds_)) {
    rounds_ = RoundsOf(*m);
    Emit(RoundsSeen{rounds_});
  }

  engine::GameObject* player = m->localPlayer.Get();
  // A player object on its way out doesn't count as a spawn, while spawned_ keeps the last one
  // reported so that it isn't announced twice.
  if (player && player->PendingDestroy()) player = nullptr;
  if (player && player != spawned_.Get()) {
    spawned_ = player;
    const auto* view = player->GetComponent<room::NetworkView>();
    Emit(SpawnSeen{view ? view->TemplateName() : player->name(), common::ToString(m->roundState)});
  }

  // Polled last, so changed records and rounds are reported ahead of a result panel that appears
  // in the same poll.
  PollPanels(*m);
}

}  // namespace sim
