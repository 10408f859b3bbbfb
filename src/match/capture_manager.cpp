#include "match/capture_manager.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "match/just_timer.h"
#include "match/kill_feed.h"
#include "match/payloads.h"
#include "match/screen_helpers.h"
#include "offline/ui_manager.h"
#include "platform/engine/log.h"
#include "platform/room/network_view.h"

namespace match {

using common::EventCodes;
using common::GameState;
using common::PlayerInfo;
using common::RoundState;
using common::RoundsWins;

namespace {

constexpr double kRespawnFirstWait = 2;  // seconds before the countdown shows
constexpr int32_t kDumpActor = -1;
constexpr int32_t kTimeOutActor = -2;

// Points and counters made of wire values wrap like the 32-bit integers they were written for.
int32_t Wrap(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

void ShowControllerButton() {
  offline::UIManager* ui = offline::UIManager::instance();
  if (ui) engine::SetActive(ui->controllerButton, true);
}

// Adds `points` to the side's points of the running entry.
void AddPoints(RoundsWins* entry, bool red, int32_t points) {
  if (!entry) return;
  int32_t& side = red ? entry->redTeamScore : entry->blueTeamScore;
  side = Wrap(int64_t{side} + points);
}

}  // namespace

// [events] ----------------------------------------------------------------------------------

void CaptureManager::ChangeStat_S(int localActor, int otherActor, int deathScore, int dumpScore) {
  const int32_t life = lives_[LocalActor()].newest;
  if (Room().RaiseEvent(static_cast<uint8_t>(EventCodes::ChangeStat),
                        payload::ChangeStat(localActor, otherActor, deathScore, dumpScore),
                        room::Receivers::All))
    ownReports_.push_back(life);
}

void CaptureManager::OnEvent(const room::EventData& event) {
  reportedLife_.reset();
  if (event.code == static_cast<uint8_t>(EventCodes::ChangeStat) && event.sender == LocalActor()) {
    reportedLife_ = ownReports_.empty() ? 0 : ownReports_.front();
    if (!ownReports_.empty()) ownReports_.pop_front();
  }
  NetworkManager::OnEvent(event);
}

void CaptureManager::RefreshMatch_R(const room::ValueArray& data) {
  RefreshRound_R(data);
}

// [points] ----------------------------------------------------------------------------------

RoundsWins* CaptureManager::RunningEntry() {
  if (roomCurrentRound < 1 || static_cast<size_t>(roomCurrentRound) > gameRound.size())
    return nullptr;
  return &gameRound[static_cast<size_t>(roomCurrentRound) - 1];
}

void CaptureManager::PropSpawned(int32_t owner, int32_t viewId) {
  if (viewId == 0) return;  // not a networked object
  Life& life = lives_[owner];
  life.newest = std::max(life.newest, viewId);
}

std::string CaptureManager::LifeFault(int32_t actor) {
  for (const PlayerInfo& r : playerInfo) {
    if (r.actor != actor) continue;
    if (r.Team != RoundState::Prop) return fmt::format("actor {} is no prop in this round", actor);
    break;
  }
  Life& life = lives_[actor];
  const int32_t ends = reportedLife_ ? *reportedLife_ : life.newest;
  if (ends == 0) return fmt::format("actor {} has had no prop object", actor);
  if (ends <= life.dead)
    return fmt::format("actor {}'s prop object {} has died already", actor, ends);
  life.dead = ends;
  return {};
}

void CaptureManager::ChangeStat_R(const room::ValueArray& data) {
  auto d = payload::ReadChangeStat(data, /*withScores=*/true);
  if (!d) return ProtocolError(2, d.error());
  if (!DeathCounts(d->localActor)) return;
  // A death reported after this client saw the round close counts for the records only: the
  // master closed the round with the points it had, and its round list says so to all.
  RoundsWins* entry = roundClosed_ ? nullptr : RunningEntry();
  std::string killer, killed;
  const auto refill = [this] {
    if (ui_leaderboard && ui_leaderboard->ActiveSelf()) Leaderboard(ui_leaderboard.Get());
  };
  for (PlayerInfo& r : playerInfo) {
    if (r.actor == d->localActor) {
      killed = r.profile.username;
      r.isAlive = false;
      r.Score = Wrap(int64_t{r.Score} + d->dumpScore);
      refill();
      if (d->otherActor == kTimeOutActor) {
        AddPoints(entry, !r.PlayerTeam, d->deathScore);  // to the other side
      } else if (d->otherActor == kDumpActor) {
        r.deaths = static_cast<int16_t>(r.deaths + 1);
        AddPoints(entry, r.PlayerTeam, d->dumpScore);
      } else {
        r.deaths = static_cast<int16_t>(r.deaths + 1);
      }
    }
    if (r.actor == d->otherActor) {
      killer = r.profile.username;
      r.kills = static_cast<int16_t>(r.kills + 1);
      r.Score = Wrap(int64_t{r.Score} + d->deathScore);
      refill();
      AddPoints(entry, r.PlayerTeam, d->deathScore);
    }
  }
  if (d->otherActor != kDumpActor)
    if (KillFeed* feed = KillFeed::Instance()) feed->AddNewKillListing(killer, killed);
  const int32_t me = LocalActor();
  if (d->otherActor >= 0 && d->localActor == me) ShowScoreState(ScoreState, "+1 Death");
  if (d->otherActor == me) ShowScoreState(ScoreState, "+1 kill");
  UpdateTeamScore();
}

void CaptureManager::UpdateTeamScore() {
  if (!isMatchStart) {
    engine::SetActive(teamScorePanel, false);
    return;
  }
  const RoundsWins* entry = RunningEntry();
  if (!entry) return;
  if (redTeamScore) redTeamScore->SetText(std::to_string(entry->redTeamScore));
  if (blueTeamScore) blueTeamScore->SetText(std::to_string(entry->blueTeamScore));
}

bool CaptureManager::TimeUpWinner() {
  // No running entry (the lobby countdown ending): false. A tie goes to blue.
  const RoundsWins* entry = RunningEntry();
  return entry && entry->redTeamScore > entry->blueTeamScore;
}

int32_t CaptureManager::RoundLength(int32_t minutes) {
  return Wrap(int64_t{minutes} * 60);
}

// [rounds] ----------------------------------------------------------------------------------

void CaptureManager::NewMatch_R() {
  BeginNewRound();
  if (roomCurrentRound > 0) engine::SetActive(switchSide, true);  // rounds after the first
  ShowControllerButton();
  SwitchEnvironment();
  roomCurrentRound = Wrap(int64_t{roomCurrentRound} + 1);
  engine::SetActive(teamScorePanel, true);
  engine::SetActive(savePoints, true);
  engine::SetActive(TeamPanel, false);
  InitializeTimer();
  UpdateTeamScore();
}

void CaptureManager::SpawnLateJoiner() {
  // The round list that came before this record told the newcomer the match has started.
  UpdateTeamScore();
  engine::SetActive(teamScorePanel, true);
  engine::SetActive(savePoints, true);
  SwitchEnvironment();
  SpawnInGamePlay();
}

void CaptureManager::RespawnPlayer(int waittime) {
  engine::SetActive(ui_leaderboard, false);
  StartCoroutine(Respawn(waittime));
}

engine::Routine CaptureManager::Respawn(int waittime) {
  // A countdown that outlives its round (the round closed, or a new one began meanwhile)
  // spawns nothing: the round's player objects are gone and the next round spawns everyone.
  // Nor does one whose player has left the room: the leave panel stays on top, without the
  // on-screen controls.
  const int32_t round = roomCurrentRound;
  const auto roundGoesOn = [this, round] {
    return state == GameState::Playing && roomCurrentRound == round && Room().InRoom();
  };
  engine::SetActive(audioSource, false);
  co_await engine::Seconds(kRespawnFirstWait);
  for (int count = waittime; count > 0 && roundGoesOn(); --count) {
    co_await engine::Seconds(1);
    if (!roundGoesOn()) break;
    if (waitForPropsHidingPanel)
      if (auto* countdown = waitForPropsHidingPanel->GetComponent<JustTimer>())
        countdown->timer(count);
  }
  if (roundGoesOn()) {
    DestroyLocalPlayer();
    SpawnInGamePlay();
    ShowControllerButton();
  } else if (!Room().InRoom()) {
    engine::LogInfo("CaptureManager: this player has left the room; no respawn");
  } else {
    engine::LogInfo("CaptureManager: round {} is over; no respawn", round);
  }
  engine::SetActive(audioSource, true);
  engine::SetActive(waitForPropsHidingPanel, false);
}

// [screens] ---------------------------------------------------------------------------------

void CaptureManager::PlayerControll(bool fire, bool relaod, bool zoom, bool jump, bool health) {
  engine::SetActive(fireButton, fire);
  engine::SetActive(reloadButton, relaod);
  engine::SetActive(zoomButtin, zoom);
  engine::SetActive(JumpButton, jump);
  engine::SetActive(healthbar, health);
}

void CaptureManager::Leaderboard(engine::GameObject* p_lb) {
  if (!p_lb) return;
  engine::Transform* page = p_lb->transform().Find("TDM");
  ClearLeaderboard();
  for (const PlayerInfo& r : SortPlayersStats(playerInfo)) {
    engine::Ref<engine::GameObject> card =
        AddLeaderboardCard(r, /*dead=*/false);  // no dead marker here
    if (!card) continue;
    SetNamedText(*card, "Score Value", std::to_string(r.Score));
    SetNamedText(*card, "Kills Value", std::to_string(r.kills));
    SetNamedText(*card, "Deaths Value", std::to_string(r.deaths));
    card->SetActive(true);
  }
  ShowRoundIcons(ui_ContentHunterWinner, ui_ContentPropWinner, winSprite, winSprite);
  if (page) page->gameObject().SetActive(true);
  p_lb->SetActive(true);
}

}  // namespace match
