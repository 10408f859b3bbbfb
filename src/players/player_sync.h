#pragma once
// What the prop and the hunter share: the owner's profile and side announcements, the checked
// forms of "TakeDamageFromHunter" and "ProcessPause", and the master hand-over on pause.
#include <cstdint>
#include <string>
#include <string_view>

#include "common/game_mode.h"
#include "common/records.h"
#include "platform/engine/object.h"
#include "platform/room/client.h"
#include "players/player_network.h"

namespace engine {
class App;
}

namespace players {

class PlayerNetwork;

inline constexpr const char* kSyncProfile = "SyncProfile";
inline constexpr const char* kSyncTeam = "SyncTeam";
inline constexpr const char* kTakeDamageFromHunter = "TakeDamageFromHunter";
inline constexpr const char* kProcessPause = "ProcessPause";

// The actor values of "TakeDamageFromHunter" that are not a hunter.
inline constexpr int32_t kDumpActor = -1;
inline constexpr int32_t kTimeOutActor = -2;
inline constexpr float kZoneDamage = 1000.0f;

// The names NetworkManager::gameMode holds.
inline constexpr std::string_view kPropHuntMode = common::NameOf(common::GameMode::PropHunt);
inline constexpr std::string_view kCaptureAreaMode = common::NameOf(common::GameMode::CaptureArea);

// The side state of a player object, alike for the prop and the hunter. The owner's copy
// announces its profile and side, and its side again whenever the local side flag moves (the
// master's lobby hunter is spawned before the master's own record sets its side). Every copy
// decides its name tag against the local side flag once the owner's "SyncTeam" is in, and again
// when that flag moves (a later joiner gets the buffered "SyncTeam" before its own record).
class SideSync {
 public:
  // The owner's copy, once: "SyncProfile" with the local profile to all clients, buffered, then
  // "SyncTeam" with the local side flag to the other clients, buffered. A later joiner gets them
  // in this order, and the "SyncTeam" handler reads the name "SyncProfile" brought.
  void AnnounceOwner(PlayerNetwork& network);
  // Every frame: "SyncTeam" alone, again, when the local side flag is not the one last sent.
  void Update(PlayerNetwork* network);

  // A "SyncTeam" came in.
  void Received() { received_ = true; }
  // A side came in and the local side flag is no longer the one the name tag was decided by.
  bool TagStale() const;
  // The local side flag now, remembered as the one the name tag is decided by.
  bool TagSide();

 private:
  bool announced_ = false;
  bool announcedSide_ = false;  // as last sent in "SyncTeam"
  bool received_ = false;
  bool tagSide_ = false;
};

// The profile of a "SyncProfile" call, or false (logged) when its arguments are not
// (string, int32, int32).
bool ReadSyncProfile(const room::RemoteCallInfo& call, common::ProfileData& out);

// Whether a call on an object came from the object's owner, as the room stamped it; logs the
// calls it refuses. A profile, a side, a pause and an alert are the owner's to announce.
bool FromOwner(const room::RemoteCallInfo& call, int32_t owner);

// Whether a "TakeDamageFromHunter" of `amount` naming `actor` may be applied on an object of
// `owner`. The amount must be finite and positive. The dump (-1) and time-out (-2) values come
// from the object's owner only. A real actor number only from that actor, with no more than
// `maxPerRay` (the most any gun deals with one ray), and only while the records of this
// client's match controller list that actor as a hunter of the round; in an offline room the
// local player is the only shooter there is. Logs the calls it refuses, one line each.
bool DamageCallAllowed(engine::App& app, const room::RemoteCallInfo& call, float amount,
                       int32_t actor, int32_t owner, float maxPerRay);

// Whether a "ProcessPause" naming `actrNo` may be applied: only from that actor. Logs refusals.
bool PauseCallAllowed(const room::RemoteCallInfo& call, int32_t actrNo);

// Registers "SyncProfile", "SyncTeam" and "ProcessPause", which the prop and the hunter both
// take from the object's owner only, with their argument checks; `T` has SyncProfile, SyncTeam
// and ProcessPause.
template <class T>
void RegisterSharedCalls(PlayerNetwork& network, engine::Ref<T> self) {
  engine::Ref<PlayerNetwork> net(&network);
  const auto owned = [net](const room::RemoteCallInfo& call) {
    return net && FromOwner(call, net->Owner());
  };
  network.RegisterRpc(kSyncProfile, [self, owned](const room::RemoteCallInfo& call) {
    common::ProfileData p;
    if (self && owned(call) && ReadSyncProfile(call, p))
      self->SyncProfile(p.username, p.level, p.xp);
  });
  network.RegisterRpc(kSyncTeam, [self, owned](const room::RemoteCallInfo& call) {
    if (!self || !owned(call)) return;
    if (const bool* team = BoolArg(call, 0)) return self->SyncTeam(*team);
    LogBadArguments(call, "bool");
  });
  network.RegisterRpc(kProcessPause, [self, owned](const room::RemoteCallInfo& call) {
    if (!self || !owned(call)) return;
    const int32_t* actor = IntArg(call, 0);
    if (!actor) return LogBadArguments(call, "int32");
    if (PauseCallAllowed(call, *actor)) self->ProcessPause(*actor);
  });
}

// Sends "ProcessPause" with the local actor number to all clients and pushes it out at once,
// before the application is suspended.
void SendPause(PlayerNetwork& network);

// The room's players in list order: the first whose actor number is not `actrNo` is asked to
// become the master client (only the master's own request takes effect).
void HandOverMaster(engine::App& app, int32_t actrNo);

// A float damage amount cut toward zero, held in the 32-bit range (NaN is 0).
int32_t TruncateDamage(float amount);
// a - b held in the 32-bit range.
int32_t SubtractHealth(int32_t a, int32_t b);

}  // namespace players
