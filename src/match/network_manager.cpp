/*
 * Runs a match in which the master client decides and the others follow its events. OnEvent
 * screens an incoming event, hands it to its receiver and then counts off the echoes of this
 * client's own broadcasts. The master's clock ticks once a second and closes the round at zero;
 * CompleteRound_R then leads through the result screens into a new round or a rematch. The player
 * list, the round list, the clock and the state are shared by these steps, so the order in which
 * they are sent matters.
 */
#include "match/network_manager.h"

#include <fmt/format.h>
#include <algorithm>
#include <tuple>

#include "common/local_player.h"
#include "common/seams.h"
#include "match/kill_feed.h"
#include "match/menu_message.h"
#include "match/payloads.h"
#include "match/screen_helpers.h"
#include "match/text_format.h"
#include "match/ui_parts.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"
#include "platform/room/network_view.h"

namespace match {

using common::EventCodes;
using common::GameSettings;
using common::GameState;
using common::PlayerInfo;
using common::ProfileData;
using common::RoundState;
using common::RoundsWins;
using common::Swapped;

namespace {

constexpr int32_t kWaitingClock = 59;    // lobby loop while alone
constexpr int32_t kStartCountdown = 30;  // lobby countdown once two are listed
constexpr int32_t kTeamLeftClock = 10;   // team-left ending
// After a played round the result stays 9 seconds and the leaderboard 6, so NewMatch goes out 15
// seconds after the round's end and the Starting event half a second later. Leaving the lobby
// takes 3 seconds plus that half.
constexpr double kRoundResultSeconds = 9;
constexpr double kAfterLeaderboardSeconds = 6;
constexpr double kAfterLobbySeconds = 3;
constexpr double kStartDelaySeconds = 0.5;
constexpr double kSettingPanelSeconds = 6;
constexpr int kRematchCount = 10;
// What the custom room screen's drop-downs offer.
constexpr int32_t kFewestRounds = 1, kMostRounds = 10;
constexpr int32_t kShortestRound = 1, kLongestRound = 5;  // minutes
// Capture Area's death and dump scores a prop reports with its death: the scenes give a
// hundred or so; anything past this, or below 0, is no score of the game.
constexpr int32_t kMostReportedScore = 1000;

// Clock and counter arithmetic on values that arrive from the wire wraps like the 32-bit
// integers it was written for, instead of overflowing.
int32_t Wrap(int64_t v) {
  // Through uint32_t the value is reduced modulo 2^32: -2147483649, one below the smallest
  // int32_t, becomes 2147483647.
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

struct ManagerStatics {
  engine::Ref<NetworkManager> instance;
};

void SetText(const engine::Ref<engine::Text>& text, std::string value) {
  if (text) text->SetText(std::move(value));
}

void ShowControllerButton(bool shown) {
  offline::UIManager* ui = offline::UIManager::instance();
  if (ui) engine::SetActive(ui->controllerButton, shown);
}

const char* EventName(uint8_t code) {
  switch (static_cast<EventCodes>(code)) {
    case EventCodes::NewPlayer:
      return "NewPlayer";
    case EventCodes::UpdatePlayers:
      return "UpdatePlayers";
    case EventCodes::ChangeStat:
      return "ChangeStat";
    case EventCodes::NewMatch:
      return "NewMatch";
    case EventCodes::RefreshTimer:
      return "RefreshTimer";
    case EventCodes::LeavePlayer:
      return "LeavePlayer";
    case EventCodes::UpdateMatch:
      return "UpdateMatch";
    case EventCodes::EndMatch:
      return "EndMatch";
  }
  return "unknown";
}

}  // namespace

// [statics and lifecycle] -------------------------------------------------------------------

NetworkManager* NetworkManager::Instance() {
  return engine::App::Current().State<ManagerStatics>().instance.Get();
}

NetworkManager* NetworkManager::InstanceOf(engine::App& app) {
  return app.State<ManagerStatics>().instance.Get();
}

room::Client& NetworkManager::Room() const {
  return room::AppClient(app());
}
int32_t NetworkManager::LocalActor() const {
  return Room().LocalActor();
}
bool NetworkManager::IsMaster() const {
  return Room().IsMasterClient();
}
// eventSender_ holds the sender of the event screened last, so the answer only means something
// inside a receiver. A client that was master when it sent but is not now gets false.
bool NetworkManager::OwnBroadcast() const {
  return IsMaster() && eventSender_ == LocalActor();
}

void NetworkManager::Awake() {
  app().State<ManagerStatics>().instance = this;
  room::UseEngineObjects(app());
  ValidateConnection();
  engine::SetActive(environment, true);
}

void NetworkManager::OnEnable() {
  listening_.Start(app(), this);
}

void NetworkManager::OnDisable() {
  listening_.Stop(app(), this);
}

void NetworkManager::OnDestroy() {
  OnDisable();
}

void NetworkManager::Start() {
  // The room can go in the frame that joined it, before this scene had a listener (a game
  // server lost at once): its leave panel is the way back, as for a room lost later.
  if (Room().IsConnected() && !Room().InRoom()) return LeftRoom();
  engine::SetActive(mapcam, false);
  // Drawn once here and reused by SpawnSimple and SpawnInGamePlay, so the player keeps one hunter
  // model; a prop model is drawn anew for each spawn.
  hunterPlayerIndex = app().RandomInt(0, static_cast<int>(player_Hunter.size()));
  ShowControllerButton(true);

  const room::RoomInfo* info = Room().CurrentRoom();
  const room::PropertyList none;
  const room::PropertyList& props = info ? info->properties : none;
  const room::Value* mode = room::FindProperty(props, "GameMode");
  gameMode = mode && mode->If<std::string>() ? *mode->If<std::string>() : std::string();
  const room::Value* rounds = room::FindProperty(props, "RoomTotalRounds");
  const room::Value* minutes = room::FindProperty(props, "RoomRoundTime");
  for (auto [key, value] :
       {std::pair{"RoomTotalRounds", rounds}, std::pair{"RoomRoundTime", minutes}}) {
    // Nothing has been announced yet: returning here leaves the client without clock, cards or a
    // place in the player list.
    if (!value || !value->If<int32_t>()) {
      engine::LogError(
          "NetworkManager: room property \"{}\" is {}, expected int32; the match does not start",
          key, value ? room::TypeName(value->Type()) : "missing");
      return;
    }
  }
  // Only what the custom room screen offers: a room made otherwise (a modified client) could
  // ask for billions of result cards or a match that never ends.
  for (auto [key, value, low, high] :
       {std::tuple{"RoomTotalRounds", *rounds->If<int32_t>(), kFewestRounds, kMostRounds},
        std::tuple{"RoomRoundTime", *minutes->If<int32_t>(), kShortestRound, kLongestRound}}) {
    if (value >= low && value <= high) continue;
    engine::LogError(
        "NetworkManager: room property \"{}\" is {}, outside {}..{}; the match does not start",
        key, value, low, high);
    return RefuseRoom();
  }
  roomTotalRound = *rounds->If<int32_t>();
  roomRoundTime = RoundLength(*minutes->If<int32_t>());
  roomCurrentRound = 0;

  // Card i of each column belongs to round i + 1.
  for (int32_t i = 0; i < roomTotalRound; ++i) {
    AddCard(wincard, ui_ContentPropWinner);
    AddCard(wincard, ui_ContentHunterWinner);
    AddCard(redCard, redTeamContent);
    AddCard(blueCard, blueTeamContent);
  }

  state = GameState::Waiting;
  // State and clock take their lobby values before the client announces itself, since the answer
  // may bring the values of a running match, which this would overwrite.
  InitializeTimer();
  NewPlayer_S(common::myProfile());
  if (IsMaster()) {
    // Set before the spawn so that ApplyOwnRecord, on hearing the master's own list, does not
    // spawn a second time. Another client waits for that list, because its state tells whether to
    // spawn for the lobby or as a late joiner.
    playerAdded = true;
    SpawnSimple();
  }
}

void NetworkManager::RefuseRoom() {
  MenuMessage::Leave(app(), "OOPS", "This room's rounds or round time cannot be played.");
  // Home through the scene manager: out of the room, and to the menu where the popup is.
  if (offline::UIManager* ui = offline::UIManager::instance())
    ui->GameHome();
  else
    Room().LeaveRoom();
}

// [event screening] -------------------------------------------------------------------------

void NetworkManager::ProtocolError(uint8_t code, const std::string& reason) {
  engine::LogError("NetworkManager: protocol error in event {} ({}): {}; event dropped", code,
                   EventName(code), reason);
}

// The event table; code 6 and the receivers of codes 2 and 3 are the controller's own.
void NetworkManager::OnEvent(const room::EventData& event) {
  const bool own = event.sender == LocalActor();
  const room::ValueArray* data = nullptr;
  if (ScreenEvent(event, data)) Dispatch(event.code, data);
  // Runs after Dispatch, so a receiver still finds its own event counted, and also for an event
  // that was screened out: an own NewMatch dropped because the master changed on its way must be
  // counted off, or the count would stay above zero.
  if (own) OwnEchoHeard(event.code);
}

// The receivers are given *data unchecked: ScreenEvent lets a null through for NewMatch only,
// whose receiver takes no payload.
void NetworkManager::Dispatch(uint8_t code, const room::ValueArray* data) {
  switch (static_cast<EventCodes>(code)) {
    case EventCodes::NewPlayer:
      NewPlayer_R(*data);
      break;
    case EventCodes::UpdatePlayers:
      UpdatePlayers_R(*data);
      break;
    case EventCodes::ChangeStat:
      ChangeStat_R(*data);
      break;
    case EventCodes::NewMatch:
      NewMatch_R();
      break;
    case EventCodes::RefreshTimer:
      RefreshTimer_R(*data);
      break;
    case EventCodes::UpdateMatch:
      UpdateMatch_R(*data);
      break;
    case EventCodes::EndMatch:
      CompleteRound_R(*data);
      break;
    case EventCodes::LeavePlayer:
      break;
  }
}

// Points data into the payload of event, so it is good only while the event lives. False means
// drop: in silence for service codes, codes past EndMatch and LeavePlayer, with a log line
// otherwise.
bool NetworkManager::ScreenEvent(const room::EventData& event, const room::ValueArray*& data) {
  data = nullptr;
  eventSender_ = event.sender;
  const uint8_t code = event.code;
  if (code >= room::kFirstServiceEventCode) return false;
  if (code > static_cast<uint8_t>(EventCodes::EndMatch) ||
      code == static_cast<uint8_t>(EventCodes::LeavePlayer))
    return false;
  if (!event.payload.IsNull()) {
    data = event.payload.If<room::ValueArray>();
    if (!data) {
      ProtocolError(
          code, fmt::format("payload is {}, expected array", room::TypeName(event.payload.Type())));
      return false;
    }
  }
  const auto drop = [&](const std::string& why) {
    engine::LogWarning("NetworkManager: event {} ({}) from actor {} dropped: {}", code,
                       EventName(code), event.sender, why);
    return false;
  };
  switch (static_cast<EventCodes>(code)) {
    case EventCodes::UpdatePlayers:
    case EventCodes::NewMatch:
    case EventCodes::RefreshTimer:
    case EventCodes::UpdateMatch:
    case EventCodes::EndMatch:
      // The sender is compared with the master at the time of receipt: a broadcast from a master
      // replaced in the meantime is dropped, even by its own sender.
      if (event.sender != Room().MasterClient())
        return drop(
            fmt::format("only the master client (actor {}) sends it", Room().MasterClient()));
      break;
    case EventCodes::NewPlayer:
    case EventCodes::ChangeStat: {
      // A player speaks only for itself: the new player's own actor, the dead prop's own actor.
      const size_t index = code == static_cast<uint8_t>(EventCodes::NewPlayer) ? 3 : 0;
      if (data && index < data->size()) {
        const int32_t* actor = (*data)[index].If<int32_t>();
        if (actor && *actor != event.sender)
          return drop(fmt::format("element {} names actor {}", index, *actor));
      }
      if (code == static_cast<uint8_t>(EventCodes::ChangeStat) && data) {
        if (std::string why = DeathReportFault(event.sender, *data); !why.empty())
          return drop(why);
      }
      break;
    }
    case EventCodes::LeavePlayer:
      break;
  }
  if (!data && code != static_cast<uint8_t>(EventCodes::NewMatch)) {
    ProtocolError(code, "payload missing");
    return false;
  }
  return true;
}

// A death report (event 2) credits a killer and, in Capture Area, scores: only a player of
// the match reports one, never naming itself as its killer, with scores the game gives. ""
// when it may be applied.
std::string NetworkManager::DeathReportFault(int32_t sender, const room::ValueArray& data) const {
  const auto listed = [this](int32_t actor) {
    return std::any_of(playerInfo.begin(), playerInfo.end(),
                       [actor](const PlayerInfo& r) { return r.actor == actor; });
  };
  // playerInfo is this client's own list, so a report from an actor not yet in it, or already
  // erased by PlayerLeft, is refused.
  if (!listed(sender)) return fmt::format("actor {} is no player of this match", sender);
  if (data.size() > 1)
    if (const int32_t* killer = data[1].If<int32_t>(); killer && *killer == sender)
      return "a player named as its own killer";
  // Elements 2 and 3 are the scores: 0 and 1000 pass, -1 and 1001 do not. A shorter array or an
  // element of another type is no fault here.
  for (size_t i = 2; i < data.size() && i < 4; ++i)
    if (const int32_t* score = data[i].If<int32_t>();
        score && (*score < 0 || *score > kMostReportedScore))
      return fmt::format("element {} is a score of {}", i, *score);
  return {};
}

bool NetworkManager::DeathCounts(int32_t actor) {
  const std::string why = LifeFault(actor);
  if (why.empty()) return true;
  engine::LogWarning("NetworkManager: event 2 (ChangeStat) from actor {} dropped: {}", actor, why);
  return false;
}

// [senders] ---------------------------------------------------------------------------------

void NetworkManager::NewPlayer_S(const ProfileData& p) {
  // Goes to the master alone, which lists the player and answers with the round and player lists.
  // The master sends it too and so hears itself; that is how the first record comes about.
  Room().RaiseEvent(static_cast<uint8_t>(EventCodes::NewPlayer),
                    payload::NewPlayer(p, LocalActor()), room::Receivers::MasterClient);
}

void NetworkManager::UpdatePlayers_S(int state_, const std::vector<PlayerInfo>& info) {
  // Counted only when RaiseEvent accepts it, since only then is there an echo for OwnEchoHeard to
  // count off. UpdatePlayers_R reads the count to know the last list on its way, AnswerWaiting to
  // know whether a list was just sent.
  if (Room().RaiseEvent(static_cast<uint8_t>(EventCodes::UpdatePlayers),
                        payload::UpdatePlayers(static_cast<GameState>(state_), info),
                        room::Receivers::All))
    ++playerListsOnTheWay_;
}

void NetworkManager::ChangeStat_S(int, int, int, int) {}

void NetworkManager::NewMatch_S() {
  if (Room().RaiseEvent(static_cast<uint8_t>(EventCodes::NewMatch), room::Value(),
                        room::Receivers::All))
    ++roundChangesOnTheWay_;
}

void NetworkManager::RefreshTimer_S() {
  Room().RaiseEvent(static_cast<uint8_t>(EventCodes::RefreshTimer),
                    payload::RefreshTimer(currentMatchTime, isMatchReady, isMatchStart),
                    room::Receivers::All);
}

void NetworkManager::RefreshRound_S() {
  Room().RaiseEvent(static_cast<uint8_t>(EventCodes::UpdateMatch),
                    payload::UpdateMatch(roomCurrentRound, gameRound), room::Receivers::Others);
}

void NetworkManager::CompleteRound_S(GameState state_) {
  if (Room().RaiseEvent(static_cast<uint8_t>(EventCodes::EndMatch), payload::EndMatch(state_),
                        room::Receivers::All))
    ++roundChangesOnTheWay_;
}

// [receivers] -------------------------------------------------------------------------------

void NetworkManager::NewPlayer_R(const room::ValueArray& data) {
  auto d = payload::ReadNewPlayer(data);
  if (!d) return ProtocolError(0, d.error());
  // A list sent now would carry the state from before the NewMatch or EndMatch still under way,
  // yet be heard after it and set the others back. The second test keeps the order of arrival:
  // nobody overtakes a player already waiting, and the sides GetTeam gives depend on that order.
  if (roundChangesOnTheWay_ > 0 || !waitingNewPlayers_.empty()) {
    engine::LogInfo("NetworkManager: actor {} is listed once the round change on its way is back",
                    d->actor);
    waitingNewPlayers_.push_back(std::move(*d));
    return;
  }
  ListNewPlayer(std::move(*d));
}

void NetworkManager::ListNewPlayer(payload::NewPlayerData d) {
  // A player may leave while it sits in waitingNewPlayers_. Listed after PlayerLeft has run for
  // it, its record would stay behind and fill a side.
  if (!Room().FindPlayer(d.actor)) {
    engine::LogInfo("NetworkManager: actor {} has left the room; not listed", d.actor);
    return;
  }
  const bool listed = std::any_of(playerInfo.begin(), playerInfo.end(),
                                  [&](const PlayerInfo& r) { return r.actor == d.actor; });
  if (listed) {
    // A controller started again (the scene reloaded): it keeps its record and gets the lists.
    engine::LogInfo("NetworkManager: actor {} is listed already", d.actor);
  } else {
    // roundState and IsAwayTeam are the master's own and serve as the reference below: with the
    // master red and Hunter, a red newcomer becomes Hunter and a blue one Prop.
    const bool side = GetTeam();
    RoundState role;
    // Neutral means the master has no role yet, as when it lists itself first. GetTeam then finds
    // an empty list and says red, and the player starts as Hunter with the clock back at 59.
    if (roundState == RoundState::neutral) {
      currentMatchTime = kWaitingClock;
      roundState = RoundState::Hunter;
      GameSettings::IsAwayTeam() = side;
      role = RoundState::Hunter;
    } else if (side == GameSettings::IsAwayTeam()) {
      role = roundState;
    } else {
      role = Swapped(roundState);
    }
    playerInfo.emplace_back(std::move(d.profile), d.actor, d.kills, d.deaths, role, side, d.alive,
                            d.propTime);
  }
  // A newcomer hears the clock only from the next tick, up to a second away (more with the
  // master's round trip); a death it applies before that would be timed by its lobby clock.
  // Sent ahead of the lists, so that any death the newcomer applies finds the round's clock.
  if (state == GameState::Playing && !roundClosed_ && currentMatchTime > 0) RefreshTimer_S();
  // The player list goes last because hearing its own record makes a newcomer spawn. By then it
  // should hold the rounds, which also mark a running match as ready and started.
  RefreshRound_S();
  UpdatePlayers_S(static_cast<int>(state), playerInfo);
}

std::vector<PlayerInfo> NetworkManager::RoomMembersOf(std::vector<PlayerInfo> records) const {
  std::vector<int32_t> seen;
  std::erase_if(records, [&](const PlayerInfo& r) {
    if (!Room().FindPlayer(r.actor)) return true;  // left while the list was on its way
    if (std::find(seen.begin(), seen.end(), r.actor) != seen.end()) return true;
    seen.push_back(r.actor);
    return false;
  });
  return records;
}

void NetworkManager::UpdatePlayers_R(const room::ValueArray& data) {
  auto d = payload::ReadUpdatePlayers(data);
  if (!d) return ProtocolError(1, d.error());
  if (OwnBroadcast()) {
    // The master keeps its own list and state; like everyone it loses the scores, which no
    // event carries. At the last list on its way it checks that the others now hold its own.
    for (PlayerInfo& r : playerInfo) r.Score = 0;
    // OwnEchoHeard lowers the count only after Dispatch, so 1 means that this echo is the last.
    // RoomMembersOf treats the list as the others do on receipt, and comparing payloads compares
    // just what is sent. A record changed since the sending makes the two differ, and a new list
    // is due.
    if (playerListsOnTheWay_ == 1) {
      const std::vector<PlayerInfo> theirs = RoomMembersOf(std::move(d->players));
      if (payload::UpdatePlayers(state, theirs) != payload::UpdatePlayers(state, playerInfo))
        playerListDue_ = true;
    }
  } else {
    state = d->state;
    playerInfo = RoomMembersOf(std::move(d->players));
  }
  ApplyOwnRecord();
}

// Takes role and side from this client's record and spawns on the first list that names it.
// playerAdded is set whatever the state; in one other than Waiting or Playing the spawn is left to
// the round events.
void NetworkManager::ApplyOwnRecord() {
  const int32_t me = LocalActor();
  for (const PlayerInfo& r : playerInfo) {
    if (r.actor != me) continue;
    roundState = r.Team;
    GameSettings::IsAwayTeam() = r.PlayerTeam;
    if (!playerAdded) {
      playerAdded = true;
      if (state == GameState::Waiting)
        SpawnSimple();
      else if (state == GameState::Playing)
        SpawnLateJoiner();
    }
    break;
  }
}

void NetworkManager::OwnEchoHeard(uint8_t code) {
  switch (static_cast<EventCodes>(code)) {
    case EventCodes::UpdatePlayers:
      if (playerListsOnTheWay_ > 0) --playerListsOnTheWay_;
      break;
    case EventCodes::NewMatch:
    case EventCodes::EndMatch:
      if (roundChangesOnTheWay_ > 0) --roundChangesOnTheWay_;
      break;
    default:
      return;
  }
  // Reached after a plain player list too, which is how a list that UpdatePlayers_R found due gets
  // sent without any newcomer.
  if (roundChangesOnTheWay_ == 0) AnswerWaiting();
}

void NetworkManager::AnswerWaiting() {
  std::vector<payload::NewPlayerData> waiting = std::move(waitingNewPlayers_);
  waitingNewPlayers_.clear();
  const int listsBefore = playerListsOnTheWay_;
  for (payload::NewPlayerData& d : waiting) {
    if (!IsMaster()) {
      engine::LogWarning("NetworkManager: no longer the master; actor {} is not listed", d.actor);
      continue;
    }
    ListNewPlayer(std::move(d));
  }
  if (playerListDue_ && IsMaster()) {
    playerListDue_ = false;
    // A list just sent for a newcomer carries the same.
    if (playerListsOnTheWay_ == listsBefore) UpdatePlayers_S(static_cast<int>(state), playerInfo);
  }
}

void NetworkManager::RefreshRound_R(const room::ValueArray& data) {
  auto d = payload::ReadUpdateMatch(data);
  if (!d) return ProtocolError(6, d.error());
  gameRound = std::move(d->rounds);
  roomCurrentRound = d->roomCurrentRound;
  // A round list exists only once the lobby countdown is over. A player who joins in the
  // pause between rounds hears no clock before the next round begins; without this its
  // InitializeTimer would take it back to the lobby (round 0, no rounds) and Capture Area
  // would hide its team points.
  if (!gameRound.empty()) {
    isMatchReady = true;
    isMatchStart = true;
  }
}

void NetworkManager::RefreshTimer_R(const room::ValueArray& data) {
  auto d = payload::ReadRefreshTimer(data);
  if (!d) return ProtocolError(4, d.error());
  // The master's clock and readiness are its own: a broadcast of its own coming back must not
  // set them back (a team-left ending begun, or a countdown started, while that broadcast was
  // on its way would be undone).
  if (!OwnBroadcast()) {
    currentMatchTime = d->currentMatchTime;
    isMatchReady = d->isMatchReady;
    isMatchStart = d->isMatchStart;
  }
  // Kept apart from currentMatchTime, which on the master may have moved on since this value was
  // sent.
  heardMatchTime_ = d->currentMatchTime;
  if (!isMatchReady) {
    SetText(notyMsgText, "Waiting For Players");
    engine::SetActive(notyMsgObj, true);
  } else if (!isMatchStart) {
    // At 1 the countdown is as good as over: the next tick reaches 0 and closes the lobby. With
    // isMatchStart set, Tick no longer falls back to waiting when a single player is left.
    if (d->currentMatchTime == 1) {
      isMatchStart = true;
      SyncTeamUI();
      engine::SetActive(ui_leaderboard, false);
      engine::SetActive(notyMsgObj, false);
    } else {
      SetText(notyMsgText, "Game Start In");
      engine::SetActive(notyMsgObj, true);
    }
  }
  RefreshTimerUI();
}

void NetworkManager::CompleteRound_R(const room::ValueArray& data) {
  auto d = payload::ReadEndMatch(data);
  if (!d) return ProtocolError(7, d.error());
  state = *d;
  // Starting and Ending are steps, not resting states: Starting is stored as Playing before the
  // spawn and Ending as Waiting before EndGame, so a player list sent afterwards carries the state
  // that lasts.
  switch (state) {
    case GameState::Waiting:
      SpawnSimple();
      break;
    case GameState::Starting:
      state = GameState::Playing;
      SpawnInGamePlay();
      break;
    case GameState::Playing:
      break;
    case GameState::Ending:
      state = GameState::Waiting;
      EndGame();
      break;
  }
}

// [clock] -----------------------------------------------------------------------------------

void NetworkManager::InitializeTimer() {
  // isMatchReady decides between a round and the lobby. The lobby branch also empties the round
  // list, because the end of the countdown adds entry 0 again.
  if (isMatchReady) {
    currentMatchTime = roomRoundTime;
  } else {
    roomCurrentRound = 0;
    gameRound.clear();
    currentMatchTime = kWaitingClock;
  }
  RefreshTimerUI();
  engine::SetActive(notyMsgObj, false);
  // The old routine must stop first; on the master two clocks would each take off a second.
  if (timerRoutine) StopCoroutine(timerRoutine);
  StartClock();
  heardMatchTime_ = currentMatchTime;
}

void NetworkManager::StartClock() {
  timerRoutine = StartCoroutine(ClockRoutine());
}

engine::Routine NetworkManager::ClockRoutine() {
  co_await engine::Seconds(1);
  // Every client keeps a clock running so that a new master ticks on from where it stands.
  if (IsMaster()) Tick();
  StartClock();  // a fresh routine each second, whatever the tick did
}

// ClockRoutine calls this on the master. Alone in the lobby with the clock at 1, the tick gives 0,
// WaitForOtherPlayers puts back 59 and the refresh goes out, so the lobby loops without closing.
// Once two are listed, the next tick sets 30 and the countdown begins.
void NetworkManager::Tick() {
  currentMatchTime = Wrap(int64_t{currentMatchTime} - 1);
  if (playerInfo.size() == 1) {
    if (!isMatchReady) {
      WaitForOtherPlayers();
    } else if (!isMatchStart) {
      // One player left during the countdown: the match is unready again, and the clock runs on
      // from where it stands to 0 before it starts over at 59. A second player makes the next tick
      // set 30.
      isMatchReady = false;
      WaitForOtherPlayers();
    }
  } else if (!isMatchReady) {
    WaitForOtherPlayers();
  }
  if (currentMatchTime <= 0) {
    // Closed already and waiting for the next round: nothing to tick.
    if (roundClosed_) return;
    timerRoutine = 0;
    // A departed side decides before the clock does: with blue gone red wins whatever TimeUpWinner
    // says, and with only red gone blue wins. The time-up rule counts when neither flag is set.
    const bool redWon = isBlueTeamLeft || (TimeUpWinner() && !isRedTeamLeft);
    CloseRound(redWon);
  } else {
    RefreshTimer_S();
  }
}

int32_t NetworkManager::RoundLength(int32_t minutes) {
  // One minute gives 80 seconds; five, the most Start lets through, give 320.
  return Wrap(int64_t{minutes} * 60 + 20);
}

// True means red wins, judged from this client's own side and role. A blue Hunter faces red props
// and gets true; a red Hunter gets false.
bool NetworkManager::TimeUpWinner() {
  // The side that plays Prop in this round wins when time runs out.
  return GameSettings::IsAwayTeam() ? roundState == RoundState::Prop
                                    : roundState == RoundState::Hunter;
}

// A closed round adds one entry to gameRound; closing it twice would shift the later results by
// one card. The end of the lobby countdown comes through here as well and leaves entry 0, which
// counts as no round.
void NetworkManager::CloseRound(bool redWon) {
  if (roundClosed_) {
    engine::LogInfo("NetworkManager: round {} is already closed", roomCurrentRound);
    return;
  }
  roundClosed_ = true;
  gameRound.emplace_back(redWon);
  state = GameState::Waiting;
  // The round list goes ahead of the Ending event, because on hearing that event the other clients
  // read roomCurrentRound in EndGame and gameRound in RoundResultDisplay.
  RefreshRound_S();
  CompleteRound_S(GameState::Ending);
}

void NetworkManager::WaitForOtherPlayers() {
  if (playerInfo.size() > 1) {
    isMatchReady = true;
    currentMatchTime = kStartCountdown;
  } else if (playerInfo.size() == 1 && currentMatchTime <= 0) {
    isMatchReady = false;
    currentMatchTime = kWaitingClock;
  }
}

void NetworkManager::RefreshTimerUI() {
  SetText(ui_timer, std::string(" ").append(MinutesSeconds(currentMatchTime)));
}

// [round flow] ------------------------------------------------------------------------------

void NetworkManager::EndGame() {
  currentMatchTime = 0;
  RefreshTimerUI();
  // Guards the pause on clients that are not the master as well. One that becomes master now still
  // has its clock running, and Tick takes 0 to -1 and stops at this flag instead of closing the
  // round again.
  roundClosed_ = true;
  if (IsMaster()) {
    Room().DestroyAll();
    if (timerRoutine) StopCoroutine(timerRoutine);
    timerRoutine = 0;
  }
  engine::SetActive(mapcam, true);
  // The last round, or a side without players, ends the match: in a room of three rounds the third
  // one does. With perpetual false InterRoundWait goes to the final result, until Rematch sets it
  // back to true.
  if (roomCurrentRound == roomTotalRound || checkTeamMember()) perpetual = false;
  if (roomCurrentRound != 0)
    StartCoroutine(RoundResultDisplay());
  else
    StartCoroutine(InterRoundWait(kAfterLobbySeconds));
}

engine::Routine NetworkManager::InterRoundWait(double p_wait) {
  if (!perpetual) {
    StartCoroutine(GameResultDisplay());
    co_return;
  }
  co_await engine::Seconds(p_wait);
  // Checked here, not when the wait began: the master may have changed meanwhile.
  if (!IsMaster()) co_return;
  NewMatch_S();
  // Gives the clients time to act on NewMatch before Starting is sent. SpawnInGamePlay picks model
  // and spawn point by roundState, so a swap of roles must be done by then.
  co_await engine::Seconds(kStartDelaySeconds);
  CompleteRound_S(GameState::Starting);
}

// A player's side stays and the role alternates: a red Hunter is a red Prop next. The records and
// roundState are swapped together; with one alone, ListNewPlayer would give newcomers roles at
// odds with the list.
void NetworkManager::BeginNewRound() {
  roundClosed_ = false;
  engine::SetActive(mapcam, false);
  engine::SetActive(ui_leaderboard, false);
  isBlueTeamLeft = false;
  isGameEnd = false;
  isRedTeamLeft = false;
  for (PlayerInfo& r : playerInfo) {
    r.isAlive = true;
    r.Team = Swapped(r.Team);
  }
  roundState = Swapped(roundState);
}

engine::Routine NetworkManager::Rematch() {
  if (IsMaster()) BlanceTeam();
  engine::SetActive(rematchPanel, true);
  int counter = kRematchCount;
  // A number is shown after a second's wait, from 10 down to 0, so the loop takes 11 seconds.
  do {
    co_await engine::Seconds(1);
    SetText(RematchTimerTxt, std::to_string(counter));
    --counter;
  } while (counter >= 0);

  perpetual = true;
  // Entry 0 fills the slot that the lobby countdown leaves in a first match. ShowRoundIcons scores
  // from entry 1, so its value does not count, but without it the first round of the rematch would
  // get no card.
  gameRound.assign(1, RoundsWins(true));
  roomCurrentRound = 0;
  engine::SetActive(rematchPanel, false);
  engine::SetActive(winerLoserPanel, false);
  engine::SetActive(matchDrawPanel, false);
  if (DefineBlueTeamWinner) DefineBlueTeamWinner->gameObject().SetActive(false);
  if (DefineRedTeamWinner) DefineRedTeamWinner->gameObject().SetActive(false);
  for (const auto* content : {&redTeamContent, &blueTeamContent}) {
    for (int i = 0; i < roomTotalRound; ++i)
      if (engine::Image* icon = RoundIcon(*content, i)) icon->gameObject().SetActive(false);
  }

  if (!IsMaster()) co_return;
  if (playerInfo.size() == 1) {
    // Alone: back to the lobby countdown.
    isMatchStart = false;
    isMatchReady = false;
    // The lobby countdown adds entry 0 itself when it ends, so the one set above is taken out. The
    // cleared isMatchReady makes InitializeTimer choose the lobby clock.
    gameRound.clear();
    NewMatch_S();
    co_await engine::Seconds(kStartDelaySeconds);
    CompleteRound_S(GameState::Waiting);
  } else {
    NewMatch_S();
    co_await engine::Seconds(kStartDelaySeconds);
    CompleteRound_S(GameState::Starting);
  }
}

// [result screens] --------------------------------------------------------------------------

engine::Image* NetworkManager::RoundIcon(const engine::Ref<engine::GameObject>& content,
                                         int index) {
  // The icon is the Image on the card's first child. A missing column, an index past its cards or
  // a card without a child gives null, which the callers test for.
  if (!content || index < 0 || index >= content->transform().ChildCount()) return nullptr;
  engine::Transform& card = content->transform().GetChild(index);
  if (card.ChildCount() == 0) return nullptr;
  return card.GetChild(0).gameObject().GetComponent<engine::Image>();
}

void NetworkManager::SetShine(engine::Image* icon, bool on) {
  if (!icon) return;
  if (auto* shine = icon->gameObject().GetComponent<ShineEffect>()) shine->SetEnabled(on);
}

int NetworkManager::ShowRoundIcons(const engine::Ref<engine::GameObject>& red_content,
                                   const engine::Ref<engine::GameObject>& blue_content,
                                   const engine::Sprite& red_won, const engine::Sprite& blue_won) {
  int red_wins = 0;
  // Written as i + 1 < size so that an empty list ends the loop at once; size() - 1 would wrap
  // round to a huge unsigned number. The entries lobby, red, blue light cards 0 and 1, the first
  // won by red and the second by blue, and return 1.
  for (size_t i = 0; i + 1 < gameRound.size(); ++i) {
    engine::Image* red = RoundIcon(red_content, static_cast<int>(i));
    engine::Image* blue = RoundIcon(blue_content, static_cast<int>(i));
    for (engine::Image* icon : {red, blue})
      if (icon) icon->gameObject().SetActive(true);
    const bool redWon = gameRound[i + 1].isRedTeam;
    if (redWon) ++red_wins;
    if (red) red->sprite = redWon ? red_won : loseSprite;
    if (blue) blue->sprite = redWon ? loseSprite : blue_won;
    SetShine(red, redWon);
    SetShine(blue, !redWon);
  }
  return red_wins;
}

engine::Routine NetworkManager::RoundResultDisplay() {
  ShowControllerButton(false);
  redteam = ShowRoundIcons(redTeamContent, blueTeamContent, redTeamSprite, blueTeamSprite);
  // Entry 0 is no round: four entries with two red wins leave 4 - 1 - 2 = 1 for blue.
  blueteam = gameRound.empty() ? 0 : static_cast<int>(gameRound.size()) - 1 - redteam;
  if (heading && !gameRound.empty()) {
    // Both flags use true for red, so equal means the local side won: for a blue player a blue win
    // is false == false.
    const bool won = gameRound.back().isRedTeam == GameSettings::IsAwayTeam();
    heading->SetText(won ? "round win" : "round Lose");
    heading->color = won ? winnerTeamColor : loserTeamColor;
  }
  SetText(redWinner, std::to_string(redteam));
  SetText(blueWinner, std::to_string(blueteam));
  engine::SetActive(winnerPanel, true);
  co_await engine::Seconds(kRoundResultSeconds);
  engine::SetActive(winnerPanel, false);
  Leaderboard(ui_leaderboard.Get());
  StartCoroutine(InterRoundWait(kAfterLeaderboardSeconds));
}

engine::Routine NetworkManager::GameResultDisplay() {
  // The totals are those RoundResultDisplay left behind; equal ones, such as 2 to 2 after four
  // rounds, are a draw.
  if (redteam != blueteam) {
    engine::SetActive(winerLoserPanel, true);
    const bool blueWon = blueteam > redteam;
    if (DefineRedTeamWinner) DefineRedTeamWinner->sprite = blueWon ? LoserPng : winerPng;
    if (DefineBlueTeamWinner) DefineBlueTeamWinner->sprite = blueWon ? winerPng : LoserPng;
    const engine::Ref<engine::Image>& winner = blueWon ? DefineBlueTeamWinner : DefineRedTeamWinner;
    const engine::Ref<engine::Image>& loser = blueWon ? DefineRedTeamWinner : DefineBlueTeamWinner;
    if (winner) winner->gameObject().SetActive(true);
    co_await engine::Seconds(0.5);
    if (loser) loser->gameObject().SetActive(true);
  } else {
    engine::SetActive(matchDrawPanel, true);
  }
  // Started whether or not this client is the master: it resets its own rounds and panels, while
  // the events are left to the master.
  StartCoroutine(Rematch());
  if (!IsMaster())
    if (auto* ads = common::Provided<common::Adverts>(app())) ads->ShowAdds();
}

// [teams and spawning] ----------------------------------------------------------------------

bool NetworkManager::GetTeam() {
  // Players listed one by one get red, blue, blue, red: the first finds an empty list, the second
  // 1 to 0, the third a tie at 1 to 1, the fourth 1 to 2.
  if (playerInfo.empty()) return true;
  size_t red = 0, blue = 0;
  for (const PlayerInfo& r : playerInfo) (r.PlayerTeam ? red : blue)++;
  return red < blue;  // ties go to blue
}

void NetworkManager::BlanceTeam() {
  // Deals by place in the list, so the sides differ by one at most: of five records 0, 2 and 4
  // become red, 1 and 3 blue.
  for (size_t i = 0; i < playerInfo.size(); ++i) {
    const bool even = i % 2 == 0;
    playerInfo[i].PlayerTeam = even;
    playerInfo[i].Team = even ? RoundState::Prop : RoundState::Hunter;
  }
  UpdatePlayers_S(static_cast<int>(state), playerInfo);
}

// Destruction is deferred, so the reference may still lead to an object already given up; such a
// one counts as gone.
bool NetworkManager::LocalPlayerExists() const {
  return localPlayer && !localPlayer->PendingDestroy();
}

void NetworkManager::DestroyLocalPlayer() {
  if (LocalPlayerExists()) room::NetworkDestroy(app(), localPlayer.Get());
}

void NetworkManager::SpawnSimple() {
  // The lobby spawn puts a hunter model at a prop spawn point, whatever the player's role. The
  // lists are checked before the old object is destroyed, so a scene lacking either leaves the
  // player as it was.
  if (spawn_points_Props.empty() || player_Hunter.empty()) {
    engine::LogError("NetworkManager: the scene has no prop spawn point or no hunter model");
    return;
  }
  const SpawnPoint point =
      spawn_points_Props[app().RandomInt(0, static_cast<int>(spawn_points_Props.size()))];
  DestroyLocalPlayer();
  if (!Room().IsConnected()) {
    ValidateConnection();
    return;
  }
  const size_t model = static_cast<size_t>(hunterPlayerIndex) % player_Hunter.size();
  localPlayer =
      room::NetworkInstantiate(app(), player_Hunter[model], point.position, point.rotation);
}

void NetworkManager::SpawnInGamePlay() {
  DestroyLocalPlayer();
  if (!Room().IsConnected()) {
    ValidateConnection();
    return;
  }
  // A neutral role spawns as a hunter here, while SortPlayersStats puts it with the props.
  const bool prop = roundState == RoundState::Prop;
  const auto& points = prop ? spawn_points_Props : spawn_points_Hunter;
  const auto& models = prop ? player_Prop : player_Hunter;
  if (points.empty() || models.empty()) {
    engine::LogError("NetworkManager: the scene has no {} spawn point or model",
                     prop ? "prop" : "hunter");
    return;
  }
  const SpawnPoint point = points[app().RandomInt(0, static_cast<int>(points.size()))];
  std::string model;
  if (prop) {
    randomPlayerProp = app().RandomInt(0, static_cast<int>(player_Prop.size()));
    model = player_Prop[randomPlayerProp];
  } else {
    model = player_Hunter[static_cast<size_t>(hunterPlayerIndex) % player_Hunter.size()];
  }
  localPlayer = room::NetworkInstantiate(app(), model, point.position, point.rotation);
}

std::vector<PlayerInfo> NetworkManager::SortPlayersStats(const std::vector<PlayerInfo>& p_info) {
  std::vector<PlayerInfo> props, hunters;
  for (const PlayerInfo& r : p_info) (r.Team == RoundState::Hunter ? hunters : props).push_back(r);
  const auto byScore = [](const PlayerInfo& a, const PlayerInfo& b) { return a.Score > b.Score; };
  // The stable sort keeps list order among equal scores, so tied rows do not change places. Props
  // with 5 and 9 and a hunter with 12 come out as 9, 5, 12: hunters follow the props whatever
  // their score.
  std::stable_sort(props.begin(), props.end(), byScore);
  std::stable_sort(hunters.begin(), hunters.end(), byScore);
  props.insert(props.end(), hunters.begin(), hunters.end());
  return props;
}

void NetworkManager::ClearLeaderboard() {
  ClearCards(ui_ContentHunter);
  ClearCards(ui_ContentProp);
  // Player rows are destroyed, but the winner cards were made once in Start and only their icons
  // are hidden. Start gives both columns one card per round, so the count of one serves for both.
  if (ui_ContentPropWinner) {
    for (int i = 0; i < ui_ContentPropWinner->transform().ChildCount(); ++i) {
      for (const auto* column : {&ui_ContentPropWinner, &ui_ContentHunterWinner})
        if (engine::Image* icon = RoundIcon(*column, i)) icon->gameObject().SetActive(false);
    }
  }
}

void NetworkManager::ClearCards(const engine::Ref<engine::GameObject>& content) {
  if (!content) return;
  // Copy: destruction is deferred, but be safe against the list changing under us.
  std::vector<engine::Transform*> children = content->transform().Children();
  for (engine::Transform* child : children) content->app().Objects().Destroy(&child->gameObject());
}

engine::Ref<engine::GameObject> NetworkManager::AddCard(
    const std::string& card_template, const engine::Ref<engine::GameObject>& content) {
  if (!content) return nullptr;
  return app().Objects().Instantiate(card_template, content->transform().Position(),
                                     engine::IdentityRotation(), &content->transform());
}

engine::Ref<engine::GameObject> NetworkManager::AddLeaderboardCard(const PlayerInfo& r, bool dead) {
  // The column goes by side, not by role: red rows go to ui_ContentHunter and blue rows to
  // ui_ContentProp, even in a round where red plays Prop.
  engine::Ref<engine::GameObject> card =
      AddCard(playercard, r.PlayerTeam ? ui_ContentHunter : ui_ContentProp);
  if (!card) return nullptr;
  engine::Transform& t = card->transform();
  if (t.ChildCount() > 0) t.GetChild(0).gameObject().SetActive(r.actor == LocalActor());
  if (t.ChildCount() > 1) t.GetChild(1).gameObject().SetActive(dead);
  SetNamedText(*card, "Username", r.profile.username);
  return card;
}

void NetworkManager::SyncTeamUI() {
  ClearCards(hunterContent);
  ClearCards(propContent);
  int hunters = 0, props = 0;
  const int32_t me = LocalActor();
  for (const PlayerInfo& r : playerInfo) {
    const bool hunter = r.Team == RoundState::Hunter;
    engine::Ref<engine::GameObject> card =
        AddCard(hunter ? hunterContentCard : propContentCard, hunter ? hunterContent : propContent);
    if (!card) continue;
    // Numbers come from these counters and not from ChildCount: cards just cleared may still be
    // children, as destruction is deferred.
    const int number = hunter ? ++hunters : ++props;
    std::vector<engine::Text*> texts = card->GetComponentsInChildren<engine::Text>(true);
    if (r.actor == me) {
      if (auto* image = card->GetComponent<engine::Image>()) image->sprite = contentCellSprite;
      if (texts.size() > 1) texts[1]->color = engine::Color(0, 0, 0, 1);
    }
    if (texts.size() > 0) texts[0]->SetText(std::to_string(number));
    if (texts.size() > 1) texts[1]->SetText(r.profile.username);
  }
  engine::SetActive(TeamPanel, true);
}

void NetworkManager::PlayerControll(bool, bool, bool, bool, bool) {}

void NetworkManager::RespawnPlayer(int) {}

// [joining and leaving] ---------------------------------------------------------------------

bool NetworkManager::checkTeamMember() {
  // More than a question: when a side is empty this also raises that side's flag, which Tick reads
  // to choose the winner. With both sides empty blue counts as the one that left.
  size_t red = 0, blue = 0;
  for (const PlayerInfo& r : playerInfo) (r.PlayerTeam ? red : blue)++;
  if (blue > 0 && red > 0) return false;
  if (blue > 0) {
    isRedTeamLeft = true;
    return true;
  }
  isBlueTeamLeft = true;
  return true;
}

void NetworkManager::PlayerLeft(const room::Player& player) {
  auto it = std::find_if(playerInfo.begin(), playerInfo.end(),
                         [&](const PlayerInfo& r) { return r.actor == player.actor; });
  // Erased before checkTeamMember counts the sides, or the leaver would still fill its own.
  if (it != playerInfo.end()) playerInfo.erase(it);
  if (KillFeed* feed = KillFeed::Instance())
    feed->AddNewJoinLeaveListing(player.nickname, " left the game");
  if (checkTeamMember() && state == GameState::Playing) {
    isGameEnd = true;
    // TTime keeps the round's clock while the short ending runs: if a side empties at 143, the
    // clock drops to 10 and PlayerEntered can put 143 back.
    TTime = currentMatchTime;
    currentMatchTime = kTeamLeftClock;
    engine::SetActive(healthbar, false);
    if (isRedTeamLeft) SetText(notyMsgText, "Red Team Left. game ends in");
    if (isBlueTeamLeft) SetText(notyMsgText, "blue team left. game ends in");
    engine::SetActive(notyMsgObj, true);
  }
}

void NetworkManager::PlayerEntered(const room::Player& player) {
  if (KillFeed* feed = KillFeed::Instance())
    feed->AddNewJoinLeaveListing(player.nickname, " join the game");
  // isGameEnd is tested first, so outside an ending checkTeamMember is not called and raises no
  // flag.
  if (isGameEnd && !checkTeamMember()) {
    isGameEnd = false;
    currentMatchTime = TTime;
    engine::SetActive(notyMsgObj, false);
    engine::SetActive(healthbar, true);
  }
}

void NetworkManager::LeftRoom() {
  const std::string& scene = app().Scenes().ActiveScene();
  if (scene != "Prop Hunt" && scene != "Prop Capture") return;
  engine::SetActive(mapcam, true);
  ShowControllerButton(false);
  engine::SetActive(HudPanel, false);
  engine::SetActive(LeaveRoomPanel, true);
}

// [small operations] ------------------------------------------------------------------------

void NetworkManager::SettingPanel(engine::GameObject* panel) {
  if (!panel) return;
  panel->SetActive(!panel->ActiveSelf());
  // isSettingShow guards the timer, not the panel: one timer runs at a time, counted from the
  // press that started it. Opened at 0, closed at 2 and opened again at 4 seconds, the panel is
  // hidden at 6.
  if (isSettingShow) return;
  isSettingShow = true;
  StartCoroutine(SettingPanelHide(panel));
}

engine::Routine NetworkManager::SettingPanelHide(engine::Ref<engine::GameObject> panel) {
  co_await engine::Seconds(kSettingPanelSeconds);
  engine::SetActive(panel, false);
  isSettingShow = false;
}

void NetworkManager::SwitchEnvironment() {
  engine::SetActive(breakableObject, false);
  engine::SetActive(nonBreakableObject, true);
}

void NetworkManager::ValidateConnection() {
  // A client that is connected but in no room passes here; Start catches that case and goes to
  // LeftRoom.
  if (Room().IsConnected()) return;
  if (offline::UIManager* ui = offline::UIManager::instance()) ui->GameHome();
}

}  // namespace match
