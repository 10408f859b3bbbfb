#pragma once
// NetworkManager: the match controller base of the two match scenes. It holds the whole state
// and every scene reference of a match, sends the room events of the match, runs the clock
// (ticking on the master client only), the round ends, the result screens and the rematch, and
// keeps sides, roles and spawning. HuntManager (Prop Hunt) and CaptureManager (Capture Area)
// derive from it.
//
// Sections of network_manager.cpp:
//   [statics and lifecycle]   Instance, creation, room listener registration
//   [event screening]         service codes, payload type, who may send what
//   [senders]                 events 0..7
//   [receivers]               the receivers both controllers share
//   [clock]                   InitializeTimer, the clock routine, the tick, round close
//   [round flow]              CompleteRound_R's state check, EndGame, the waits, rematch
//   [result screens]          round result, game result
//   [teams and spawning]      GetTeam, BlanceTeam, SpawnSimple, SpawnInGamePlay, SyncTeamUI
//   [joining and leaving]     checkTeamMember, entered, left, this client left
//   [small operations]        SettingPanel, SwitchEnvironment, ValidateConnection
#include <cstdint>
#include <string>
#include <vector>

#include "common/records.h"
#include "match/payloads.h"
#include "platform/engine/audio.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/room/app_client.h"
#include "platform/room/client.h"

namespace match {

// A spawn point of the scene: position and rotation.
struct SpawnPoint {
  engine::Vector3 position{0.0f};
  engine::Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

class NetworkManager : public engine::Component, public room::ClientListener {
 public:
  using EventCodes = common::EventCodes;

  // The controller of the current match scene (per App), or null.
  static NetworkManager* Instance();
  static NetworkManager* InstanceOf(engine::App& app);

  // --- match state, in declaration order --------------------------------------------------
  bool perpetual = true;  // the scene supplies it; the flow needs it true at start
  std::vector<common::PlayerInfo> playerInfo;
  std::vector<common::RoundsWins> gameRound;
  engine::Ref<engine::GameObject> localPlayer;
  bool isMatchStart = false;
  bool isMatchReady = false;
  bool playerAdded = false;
  int32_t roomTotalRound = 0;
  int32_t roomRoundTime = 0;  // seconds, hiding phase included in Prop Hunt
  int32_t roomCurrentRound = 0;
  std::string gameMode;
  int32_t currentMatchTime = 0;
  engine::RoutineId timerRoutine = 0;
  common::GameState state = common::GameState::Waiting;
  common::RoundState roundState = common::RoundState::neutral;
  int32_t hunterPlayerIndex = 0;
  int32_t randomPlayerProp = 0;
  int32_t redteam = 0, blueteam = 0;
  int32_t TTime = 0;
  bool isSettingShow = false;
  bool isGameEnd = false;
  bool isRedTeamLeft = false, isBlueTeamLeft = false;

  // --- scene configuration, in declaration order ------------------------------------------
  std::vector<std::string> player_Prop;    // prop model templates
  std::vector<std::string> player_Hunter;  // hunter model templates
  std::vector<SpawnPoint> spawn_points_Props, spawn_points_Hunter;
  engine::Ref<engine::GameObject> environment;
  engine::Ref<engine::GameObject> breakableObject, nonBreakableObject;
  engine::Ref<engine::GameObject> mapcam;
  engine::Ref<engine::Text> ui_timer;
  engine::Ref<engine::Text> notyMsgText;
  engine::Ref<engine::GameObject> notyMsgObj;
  engine::Ref<engine::GameObject> _timeObj;
  engine::Ref<engine::GameObject> waitForPropsHidingPanel;  // with an Image and a JustTimer
  engine::Ref<engine::GameObject> ui_leaderboard;
  engine::Ref<engine::GameObject> ui_ContentHunter, ui_ContentProp;  // red, blue columns
  engine::Ref<engine::GameObject> ui_ContentHunterWinner, ui_ContentPropWinner;
  std::string playercard, wincard;  // card templates
  engine::Sprite winSprite, loseSprite;
  engine::Ref<engine::Text> regionText;
  engine::Ref<engine::GameObject> switchSide;
  engine::Ref<engine::Text> ScoreState;
  engine::Ref<engine::GameObject> HudPanel, LeaveRoomPanel, painFadePanel;
  engine::Ref<engine::GameObject> rematchPanel;
  engine::Ref<engine::Text> RematchTimerTxt;
  engine::Ref<engine::GameObject> TeamPanel, propContent, hunterContent;
  std::string propContentCard, hunterContentCard;  // card templates
  engine::Sprite contentCellSprite;
  engine::Ref<engine::GameObject> winnerPanel;
  engine::Ref<engine::Text> heading, redWinner, blueWinner;
  engine::Ref<engine::GameObject> redTeamContent, blueTeamContent;
  std::string redCard, blueCard;  // card templates
  engine::Color winnerTeamColor{1, 1, 1, 1}, loserTeamColor{1, 1, 1, 1};
  engine::Sprite redTeamSprite, blueTeamSprite;
  engine::Ref<engine::GameObject> winerLoserPanel, matchDrawPanel;
  engine::Ref<engine::Image> DefineRedTeamWinner, DefineBlueTeamWinner;
  engine::Sprite winerPng, LoserPng;
  engine::Ref<engine::GameObject> fireButton, reloadButton, zoomButtin, JumpButton, healthbar;
  float audioRange = 0;
  engine::Ref<engine::GameObject> stayTimeObj;
  engine::Ref<engine::GameObject> audioSource;
  engine::Ref<engine::Image> stayTimeSlider;
  std::vector<engine::Sprite> emojiSprite;
  std::vector<engine::AudioClip> audioClip;
  std::vector<std::string> region;  // display names by the stored region choice

  // --- virtual operations, in slot order --------------------------------------------------
  void Awake() override;  // when created
  void Start() override;  // when started
  virtual void SpawnSimple();
  virtual void SpawnInGamePlay();
  virtual void ValidateConnection();
  virtual std::vector<common::PlayerInfo> SortPlayersStats(
      const std::vector<common::PlayerInfo>& p_info);
  virtual void PlayerControll(bool fire, bool relaod, bool zoom, bool jump, bool health);
  virtual void WaitForOtherPlayers();
  virtual void SyncTeamUI();
  virtual void RespawnPlayer(int waittime);
  virtual void NewPlayer_S(const common::ProfileData& p);
  virtual void UpdatePlayers_S(int state, const std::vector<common::PlayerInfo>& info);
  virtual void ChangeStat_S(int localActor, int otherActor, int deathScore, int dumpScore);
  virtual void NewMatch_S();
  virtual void RefreshTimer_S();
  virtual void RefreshRound_S();
  virtual void CompleteRound_S(common::GameState state);

  // --- other operations -------------------------------------------------------------------
  void InitializeTimer();
  virtual void RefreshTimerUI();
  void SettingPanel(engine::GameObject* panel);
  void SwitchEnvironment();
  bool GetTeam();
  void BlanceTeam();
  bool checkTeamMember();
  // Fills and shows the leaderboard; each controller has its own.
  virtual void Leaderboard(engine::GameObject* p_lb) { (void)p_lb; }

  // Receivers both controllers share.
  void NewPlayer_R(const room::ValueArray& data);
  void UpdatePlayers_R(const room::ValueArray& data);
  void RefreshRound_R(const room::ValueArray& data);
  void RefreshTimer_R(const room::ValueArray& data);
  void CompleteRound_R(const room::ValueArray& data);
  // Receivers each controller has its own of.
  virtual void ChangeStat_R(const room::ValueArray& data) { (void)data; }
  virtual void NewMatch_R() {}
  // Event 6: the round list in Prop Hunt, the round list with running points in Capture Area.
  virtual void UpdateMatch_R(const room::ValueArray& data) { RefreshRound_R(data); }
  // A prop object of `owner` has come to be on this client (its copy's Awake): a life of that
  // player, in the controllers that tell a life by its object.
  virtual void PropSpawned(int32_t owner, int32_t viewId) {
    (void)owner;
    (void)viewId;
  }

  // room::ClientListener: the event table, and players entering and leaving.
  void OnEvent(const room::EventData& event) override;
  void OnPlayerEnteredRoom(const room::Player& player) override { PlayerEntered(player); }
  void OnPlayerLeftRoom(const room::Player& player) override { PlayerLeft(player); }
  void OnLeftRoom() override { LeftRoom(); }

  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 protected:
  // The room client of this App.
  room::Client& Room() const;
  int32_t LocalActor() const;
  bool IsMaster() const;
  // The event being handled is the master's own broadcast coming back to it. It is one round
  // trip old: the master's lists, clock and flags are the authority and may have moved on.
  bool OwnBroadcast() const;

  // Checks an event before any receiver sees it: service codes, the payload type and who may
  // send it. True with `data` set (null for an event without payload) when it may be handled.
  bool ScreenEvent(const room::EventData& event, const room::ValueArray*& data);
  // Why a death report of `sender` may not be applied, or "".
  std::string DeathReportFault(int32_t sender, const room::ValueArray& data) const;
  // Why a death `actor` reports would not be the one death of a life, or "": a client that
  // reports its death again (a modified one) must credit no second kill. Each controller knows
  // what a life is in its mode.
  virtual std::string LifeFault(int32_t actor) {
    (void)actor;
    return {};
  }
  // True when the death of `actor` counts; otherwise logs why it is dropped.
  bool DeathCounts(int32_t actor);
  // Hands a screened event to its receiver.
  void Dispatch(uint8_t code, const room::ValueArray* data);
  // Logs a protocol error of one event; its handling stops there.
  void ProtocolError(uint8_t code, const std::string& reason);

  // Closes the round being played with `redWon` as its result, once: a round already closed
  // (a further tick before the master's own EndMatch arrives, a new master whose clock stands
  // at 0, a late all-props-dead check) is never closed again.
  void CloseRound(bool redWon);
  // The clock as this client's event stream last set it. The master's own clock runs ahead of
  // its broadcasts, so whatever every client must compute alike (a prop's time) reads this.
  int32_t heardMatchTime_ = 0;
  // The winner flag when the clock has run out; Capture Area decides by points.
  virtual bool TimeUpWinner();
  // Seconds of a round from the room's "RoomRoundTime" minutes: with the 20 s hiding phase.
  virtual int32_t RoundLength(int32_t minutes);
  // The in-round spawn of a player who joins while a round is played.
  virtual void SpawnLateJoiner() { SpawnInGamePlay(); }
  // The parts of the new-round reception both controllers run first: map camera and
  // leaderboard hidden, flags cleared, every record alive with its role swapped.
  void BeginNewRound();

  // A room whose rounds or round time the menu cannot offer: the player leaves it, and the
  // menu's popup says why.
  void RefuseRoom();
  void EndGame();
  void PlayerEntered(const room::Player& player);
  void PlayerLeft(const room::Player& player);
  void LeftRoom();

  void StartClock();
  engine::Routine ClockRoutine();
  void Tick();
  engine::Routine InterRoundWait(double p_wait);
  engine::Routine RoundResultDisplay();
  engine::Routine GameResultDisplay();
  engine::Routine Rematch();
  engine::Routine SettingPanelHide(engine::Ref<engine::GameObject> panel);

  // Round icons (first child of a card) of card `index` under `content`, or null.
  static engine::Image* RoundIcon(const engine::Ref<engine::GameObject>& content, int index);
  static void SetShine(engine::Image* icon, bool on);
  // Shows the icon of every played round on both sides: the winner's sprite and shine on the
  // winning side, loseSprite on the other. Returns how many rounds the red side won.
  int ShowRoundIcons(const engine::Ref<engine::GameObject>& red_content,
                     const engine::Ref<engine::GameObject>& blue_content,
                     const engine::Sprite& red_won, const engine::Sprite& blue_won);
  // Destroys every child of `content` (cards made from templates).
  static void ClearCards(const engine::Ref<engine::GameObject>& content);
  // Removes both sides' cards and hides every round icon: what each Leaderboard starts with.
  void ClearLeaderboard();
  engine::Ref<engine::GameObject> AddCard(const std::string& card_template,
                                          const engine::Ref<engine::GameObject>& content);
  // A leaderboard card for `r` on its side, its "you" marker (first child) shown for the local
  // player and its dead marker (second child) as told, with its name; null without a card.
  engine::Ref<engine::GameObject> AddLeaderboardCard(const common::PlayerInfo& r, bool dead);
  bool LocalPlayerExists() const;
  void DestroyLocalPlayer();

  // Set when this client knows the round being played has been closed; cleared when the next
  // round begins. Guards the master's round close.
  bool roundClosed_ = false;

  // --- the master's broadcasts on their way ----------------------------------------------
  // Every client applies NewMatch and EndMatch when they arrive, the master too. Whatever the
  // master lists while one of its own is still on its way would reach the others after it and
  // carry the roles, state and round from before it; so a NewPlayer waits until they are back.
  int roundChangesOnTheWay_ = 0;  // own NewMatch and EndMatch not yet heard back
  int playerListsOnTheWay_ = 0;   // own UpdatePlayers not yet heard back
  std::vector<payload::NewPlayerData> waitingNewPlayers_;
  // The others replaced their list with one the master made before a change it has applied
  // since (a death the server relayed ahead of that list): send the list again.
  bool playerListDue_ = false;
  // Counts an own broadcast of `code` as heard back (also when it was dropped) and, once no
  // round change is on its way, answers what waited.
  void OwnEchoHeard(uint8_t code);
  void AnswerWaiting();
  // Lists a new player (side, role) and sends the lists; a player already listed or no longer
  // in the room gets no second record.
  void ListNewPlayer(payload::NewPlayerData d);
  // `records` without the actors who have left the room and without a second record of one
  // actor: what a client keeps of a player list.
  std::vector<common::PlayerInfo> RoomMembersOf(std::vector<common::PlayerInfo> records) const;
  // The local record's role and side; the spawn when it is the first.
  void ApplyOwnRecord();
  room::AppClientListening listening_;
  int32_t eventSender_ = 0;  // actor that sent the event being handled
};

}  // namespace match
