/*
 * Runs the Prop Hunt rules on top of NetworkManager: clock display, deaths, round end, leaderboard
 * and spectating. A death is sent by ChangeStat_S and takes effect in ChangeStat_R, which updates
 * the player records first and then uses them to choose a prop to watch, feed the kill feed and
 * check whether the round is over. The records in playerInfo are the shared state: Leaderboard,
 * LifeFault, ScoreCheck and SpectateOtherPlayer all read them.
 */
#include "match/hunt_manager.h"

#include <fmt/format.h>

#include "common/local_player.h"
#include "data/stored_keys.h"
#include "match/just_timer.h"
#include "match/kill_feed.h"
#include "match/payloads.h"
#include "match/screen_helpers.h"
#include "match/text_format.h"
#include "match/ui_parts.h"
#include "offline/ui_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/engine/settings/settings_store.h"
#include "platform/engine/world.h"
#include "platform/room/network_view.h"

namespace match {

using common::EventCodes;
using common::GameSettings;
using common::GameState;
using common::PlayerInfo;
using common::RoundState;

namespace {

constexpr int32_t kHidingPhase = 20;  // seconds at the start of a round

// Keeps the low 32 bits, so 2147483648 becomes -2147483648. Callers widen to 64 bits before they
// add or subtract, which keeps the sum itself from overflowing.
int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

}  // namespace

void HuntManager::Awake() {
  NetworkManager::Awake();
}
void HuntManager::Start() {
  NetworkManager::Start();
}

void HuntManager::PlayerControll(bool fire, bool relaod, bool zoom, bool jump, bool health) {
  engine::SetActive(fireButton, fire);
  engine::SetActive(reloadButton, relaod);
  engine::SetActive(zoomButtin, zoom);
  engine::SetActive(JumpButton, jump);
  engine::SetActive(healthbar, health);
}

// Changes no record here: the sender is among the receivers and counts the death when the event
// comes back, like everyone else.
void HuntManager::ChangeStat_S(int localActor, int otherActor, int, int) {
  Room().RaiseEvent(static_cast<uint8_t>(EventCodes::ChangeStat),
                    payload::ChangeStat(localActor, otherActor), room::Receivers::All);
}

void HuntManager::RefreshTimerUI() {
  // The clock runs down, so the hiding phase is its top 20 seconds. In a 300 second round
  // hidingEnds is 280: at 290 the panel shows 10 seconds left, and from 280 on the normal clock is
  // shown.
  const int32_t hidingEnds = Wrap(int64_t{roomRoundTime} - kHidingPhase);
  if (currentMatchTime > hidingEnds) {
    if (waitForPropsHidingPanel) {
      if (auto* timer = waitForPropsHidingPanel->GetComponent<JustTimer>())
        timer->timer(Wrap(int64_t{currentMatchTime} - hidingEnds));
      // Hunters wait behind the panel; props see only the countdown.
      if (auto* image = waitForPropsHidingPanel->GetComponent<engine::Image>())
        image->SetEnabled(roundState == RoundState::Hunter);
    }
    engine::SetActive(_timeObj, false);
  } else {
    engine::SetActive(waitForPropsHidingPanel, false);
    engine::SetActive(_timeObj, true);
    if (ui_timer) ui_timer->SetText(std::string(" ").append(MinutesSeconds(currentMatchTime)));
  }
}

void HuntManager::ChangeStat_R(const room::ValueArray& data) {
  auto d = payload::ReadChangeStat(data, /*withScores=*/false);
  if (!d) return ProtocolError(2, d.error());
  if (!DeathCounts(d->localActor)) return;
  std::string killer, killed;
  const int32_t me = LocalActor();
  // Redraws only a leaderboard that is already open, since Leaderboard() also switches the screen
  // on and would pop it up at each death.
  const auto refill = [this] {
    if (ui_leaderboard && ui_leaderboard->ActiveSelf()) Leaderboard(ui_leaderboard.Get());
  };
  bool localDead = false;
  for (PlayerInfo& r : playerInfo) {
    if (r.actor == d->localActor) {
      killed = r.profile.username;
      r.isAlive = false;
      // PropTime below grows by the time survived: a 300 second round with 180 left on the heard
      // clock adds 120 to what the record already holds.
      r.deaths = static_cast<int16_t>(r.deaths + 1);
      // Seconds since this round's clock started, as the event stream has told it.
      r.PropTime = Wrap(int64_t{r.PropTime} + roomRoundTime - heardMatchTime_);
      refill();
    }
    // An otherActor that matches no record gives nobody a kill and leaves the killer's name empty
    // in the feed.
    if (r.actor == d->otherActor) {
      killer = r.profile.username;
      r.kills = static_cast<int16_t>(r.kills + 1);
      refill();
    }
    // True for an earlier death of the local player too, so a spectator chooses a target again
    // whenever anyone dies, in case the watched prop was the one.
    if (r.actor == me && !r.isAlive) localDead = true;
  }
  // After the whole death is applied, so the prop that just died is not picked to watch.
  if (localDead) SpectateOtherPlayer();
  if (d->localActor == me) ShowScoreState(ScoreState, "+1 Death");
  if (d->otherActor == me) ShowScoreState(ScoreState, "+1 kill");
  if (KillFeed* feed = KillFeed::Instance()) feed->AddNewKillListing(killer, killed);
  // Comes after the loop, as it counts the isAlive flags that the loop has just changed.
  ScoreCheck();
}

// An empty string means the death may count. An actor without a record gets no fault here.
std::string HuntManager::LifeFault(int32_t actor) {
  for (const PlayerInfo& r : playerInfo) {
    if (r.actor != actor) continue;
    if (r.Team != RoundState::Prop) return fmt::format("actor {} is no prop in this round", actor);
    if (!r.isAlive) return fmt::format("actor {} has died in this round already", actor);
    break;
  }
  return {};
}

void HuntManager::ScoreCheck() {
  size_t alive = 0;
  for (const PlayerInfo& r : playerInfo)
    if (r.Team == RoundState::Prop && r.isAlive) ++alive;
  // Each client counts, but only the master closes the round, and not again once it is ending. The
  // away side is red, so an away Hunter and a home Prop both mean that red hunts and pass true.
  if (alive != 0 || !IsMaster() || state == GameState::Ending) return;
  // The hunters' side wins: red when red plays Hunter.
  CloseRound(GameSettings::IsAwayTeam() ? roundState == RoundState::Hunter
                                        : roundState == RoundState::Prop);
}

void HuntManager::NewMatch_R() {
  BeginNewRound();
  if (offline::UIManager* ui = offline::UIManager::instance(); ui && ui->controllerButton)
    ui->controllerButton->SetActive(true);
  // Left open by a player who died and was spectating in the round before.
  engine::SetActive(spectatePanel, false);
  SwitchEnvironment();
  // The number is 0 before the first round, which therefore becomes round 1.
  roomCurrentRound = Wrap(int64_t{roomCurrentRound} + 1);
  engine::SetActive(TeamPanel, false);
  InitializeTimer();
}

void HuntManager::Leaderboard(engine::GameObject* p_lb) {
  if (!p_lb) return;
  engine::Transform* page = p_lb->transform().Find("TDM");
  // Old cards go first, or each redraw would add every player again.
  ClearLeaderboard();
  for (const PlayerInfo& r : SortPlayersStats(playerInfo)) {
    engine::Ref<engine::GameObject> card = AddLeaderboardCard(r, !r.isAlive);
    if (!card) continue;
    // Worked out from kills, not read from a stored score: 3 kills show 300.
    SetNamedText(*card, "Score Value", std::to_string(r.kills * 100));
    SetNamedText(*card, "Kills Value", std::to_string(r.kills));
    // This slot shows the time survived instead of a death count: 125 seconds read 02:05.
    SetNamedText(*card, "Deaths Value", std::string(" ").append(MinutesSeconds(r.PropTime)));
    card->SetActive(true);
  }
  ShowRoundIcons(ui_ContentHunterWinner, ui_ContentPropWinner, winSprite, winSprite);
  // Without a stored choice the first region is shown; a choice outside the list leaves the text
  // alone.
  const int32_t choice = app().Settings().GetInt(data::keys::region, 0);
  if (regionText && choice >= 0 && static_cast<size_t>(choice) < region.size())
    regionText->SetText(region[choice]);
  if (page) page->gameObject().SetActive(true);
  p_lb->SetActive(true);
}

// Takes the first suitable prop found, not the nearest or the best.
void HuntManager::SpectateOtherPlayer() {
  PropView* target = nullptr;
  for (engine::GameObject* object : app().Objects().FindGameObjectsWithTag("Player")) {
    if (object == localPlayer.Get() || object->PendingDestroy()) continue;
    PropView* prop = object->GetComponent<PropView>();
    if (!prop) continue;
    // A prop whose owner is listed dead is not watched: it is about to go.
    if (const room::NetworkView* view = object->GetComponent<room::NetworkView>()) {
      // A prop whose owner has no record counts as alive and can be watched.
      bool dead = false;
      for (const PlayerInfo& r : playerInfo)
        if (r.actor == view->Owner()) {
          dead = !r.isAlive;
          break;
        }
      if (dead) continue;
    }
    target = prop;
    break;
  }
  // With no prop left to watch, the map camera takes over.
  if (!target) {
    engine::SetActive(mapcam, true);
    return;
  }
  if (engine::GameObject* camera = target->CameraObject()) camera->SetActive(true);
  if (spectatePanel && spectatePanel->transform().ChildCount() > 0)
    if (auto* text =
            spectatePanel->transform().GetChild(0).gameObject().GetComponent<engine::Text>())
      text->SetText("spectating " + target->NameTagText());
  engine::SetActive(spectatePanel, true);
}

}  // namespace match
