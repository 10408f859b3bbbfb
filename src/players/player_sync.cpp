/*
 * Sends the calls a prop and a hunter share, tests incoming ones and does the damage arithmetic.
 * SideSync holds two remembered sides: the one last sent, compared in Update to resend, and the
 * one the tag was decided by, compared in TagStale. The test functions log and return false on a
 * refusal, so a handler can simply drop the call.
 */
#include "players/player_sync.h"

#include <cmath>
#include <limits>

#include "common/local_player.h"
#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/room/app_client.h"
#include "players/player_network.h"

namespace players {

namespace {

// Returns the very value sent, so the caller remembers that and not a second reading of the flag.
bool SendSide(PlayerNetwork& network) {
  const bool side = common::GameSettings::IsAwayTeam();
  // Sent again whenever the flag moves: the room keeps the latest one only.
  network.RPC(kSyncTeam, room::RpcTarget::OthersBufferedReplace,
              room::ValueArray{room::Value(side)});
  return side;
}

}  // namespace

void SideSync::AnnounceOwner(PlayerNetwork& network) {
  const common::ProfileData& me = common::myProfile();
  network.RPC(
      kSyncProfile, room::RpcTarget::AllBuffered,
      room::ValueArray{room::Value(me.username), room::Value(me.level), room::Value(me.xp)});
  announcedSide_ = SendSide(network);
  announced_ = true;
}

void SideSync::Update(PlayerNetwork* network) {
  // Sent false, flag now true: one call goes out and the two match again, so the next frame is
  // quiet.
  if (announced_ && network && announcedSide_ != common::GameSettings::IsAwayTeam())
    announcedSide_ = SendSide(*network);
}

bool SideSync::TagStale() const {
  // Without received_, a copy that has heard no side yet would be tagged by the default awayTeam.
  return received_ && tagSide_ != common::GameSettings::IsAwayTeam();
}

bool SideSync::TagSide() {
  // Not a plain getter: storing the flag is what makes TagStale false until the flag next moves.
  tagSide_ = common::GameSettings::IsAwayTeam();
  return tagSide_;
}

bool ReadSyncProfile(const room::RemoteCallInfo& call, common::ProfileData& out) {
  const std::string* name = StringArg(call, 0);
  const int32_t* level = IntArg(call, 1);
  const int32_t* xp = IntArg(call, 2);
  if (!name || !level || !xp) {
    LogBadArguments(call, "string, int32, int32");
    return false;
  }
  // Written only once all three arguments are good, so a refused call leaves out unchanged.
  out = common::ProfileData{*name, *level, *xp};
  return true;
}

bool FromOwner(const room::RemoteCallInfo& call, int32_t owner) {
  if (call.sender == owner) return true;
  engine::LogWarning("{} on view {} from actor {}, who does not own it: ignored", call.method,
                     call.view_id, call.sender);
  return false;
}

namespace {

// The sender is a hunter of the round in this client's records; offline, the local player.
bool HunterOfRound(engine::App& app, int32_t actor) {
  room::Client& client = room::AppClient(app);
  if (client.OfflineMode()) return actor == client.LocalActor();
  const match::NetworkManager* m = match::NetworkManager::InstanceOf(app);
  if (!m) return false;
  for (const common::PlayerInfo& r : m->playerInfo)
    if (r.actor == actor) return r.Team == common::RoundState::Hunter;
  return false;
}

}  // namespace

bool DamageCallAllowed(engine::App& app, const room::RemoteCallInfo& call, float amount,
                       int32_t actor, int32_t owner, float maxPerRay) {
  // NaN compares false with everything, so it would slip through both amount <= 0 and amount >
  // maxPerRay; isfinite catches it here.
  if (!std::isfinite(amount) || amount <= 0) {
    engine::LogWarning("{} of {} from actor {}: not a finite positive amount: ignored",
                       call.method, amount, call.sender);
    return false;
  }
  // These two skip the per-ray limit, which lets the time-out's 1000 through.
  if (actor == kDumpActor || actor == kTimeOutActor) {
    if (call.sender == owner) return true;
    engine::LogWarning("{} with actor {} from actor {}, who does not own view {}: ignored",
                       call.method, actor, call.sender, call.view_id);
    return false;
  }
  if (actor <= 0 || actor != call.sender) {
    engine::LogWarning("{} naming actor {} sent by actor {}: ignored", call.method, actor,
                       call.sender);
    return false;
  }
  // The limit itself passes: with 40, a hit of 40 gets by and 41 does not. At PlayerProp's default
  // of 0 every hunter hit is refused.
  if (amount > maxPerRay) {
    engine::LogWarning("{} of {} from actor {}, more than one ray of any gun ({}): ignored",
                       call.method, amount, call.sender, maxPerRay);
    return false;
  }
  if (!HunterOfRound(app, actor)) {
    engine::LogWarning("{} from actor {}, who is not a hunter of this round: ignored",
                       call.method, call.sender);
    return false;
  }
  return true;
}

bool PauseCallAllowed(const room::RemoteCallInfo& call, int32_t actrNo) {
  if (actrNo == call.sender) return true;
  engine::LogWarning("{} naming actor {} sent by actor {}: ignored", call.method, actrNo,
                     call.sender);
  return false;
}

void SendPause(PlayerNetwork& network) {
  room::Client& client = room::AppClient(network.app());
  network.RPC(kProcessPause, room::RpcTarget::All,
              room::ValueArray{room::Value(client.LocalActor())});
  client.SendOutgoingCommands();
}

void HandOverMaster(engine::App& app, int32_t actrNo) {
  room::Client& client = room::AppClient(app);
  const room::RoomInfo* info = client.CurrentRoom();
  if (!info) return;
  for (const room::Player& p : info->players) {
    // With players 1, 2, 3 and actor 1 pausing, 2 is chosen and the loop ends. If nobody else is
    // in the room, nothing is asked.
    if (p.actor == actrNo) continue;
    // Every client asks; the server takes it from the master alone, and the client refuses
    // (with a log line) to ask when it is not the master.
    if (client.IsMasterClient()) client.SetMasterClient(p.actor);
    return;
  }
}

int32_t TruncateDamage(float amount) {
  if (std::isnan(amount)) return 0;
  constexpr float kMax = 2147483520.0f;  // the largest float below 2^31
  // Casting a float outside the int32 range is undefined in C++, so the ends are handled first:
  // 3e9 gives 2147483647. Inside, 12.9 gives 12 and 0.5 gives 0.
  if (amount >= kMax) return std::numeric_limits<int32_t>::max();
  if (amount <= -kMax) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(amount);
}

int32_t SubtractHealth(int32_t a, int32_t b) {
  // Widened to 64 bits so the subtraction cannot overflow: -2147483000 less 1000 is held at
  // -2147483648.
  const int64_t v = int64_t{a} - b;
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace players
