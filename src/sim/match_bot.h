#pragma once
// A bot's play in a match scene, through the same input a player gives (move axes, look
// deltas, fire, reload), reading only what the player could see: its own character and
// camera, the HUD, and the other player objects and zones of the map.
//  - Hunters wait out the hiding panel, then search: they walk between the places props
//    start from, looking about. A prop in view grows suspicious, fast when it moves or its
//    emote shows, slowly when it keeps still; a suspect is chased and shot at with an aim
//    that wanders and a turn rate a thumb can manage, so shots miss too.
//  - Props make for a disguise spot near where they started and keep still; when the stay
//    meter rises they shuffle a few metres, and run when hit. In Capture Area they go to a dump
//    zone to score, or hide inside a safe zone and run back to one when the out-of-zone meter
//    rises.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/base/math.h"
#include "platform/engine/object.h"
#include "platform/base/random.h"

namespace engine {
class App;
struct Input;
}  // namespace engine
namespace match {
class NetworkManager;
}
namespace players {
class PlayerHunter;
class PlayerProp;
}  // namespace players

namespace sim {

class MatchBot {
 public:
  // `rng` is the bot's own generator; both outlive this.
  MatchBot(engine::App& app, engine::Rng& rng, bool captureArea);
  MatchBot(const MatchBot&) = delete;
  MatchBot& operator=(const MatchBot&) = delete;

  // One frame of input, from the App's Input phase.
  void Think();
  // Shots fired and suspects chased so far, for tests and the summary.
  int Shots() const { return shots_; }

 private:
  struct Suspect {
    engine::Ref<engine::GameObject> object;
    engine::Vector3 lastSeen{0.0f};
    double seenAt = -1;
    float suspicion = 0;
  };
  struct Zone {
    engine::Vector3 center{0.0f}, size{1.0f};
    bool Contains(const engine::Vector3& p, float margin = 0) const;
  };

  void Release();
  void Hunt(match::NetworkManager& m, players::PlayerHunter& hunter, double dt);
  void Perceive(players::PlayerHunter& hunter, const engine::Vector3& eye, float yaw);
  void Hide(match::NetworkManager& m, players::PlayerProp& prop, double dt);
  void PickSpot(match::NetworkManager& m, const engine::Vector3& at);
  // A hunter within earshot: a prop then waits as long as it dares before moving.
  bool HunterNear(const engine::Vector3& at) const;
  void Steer(players::PlayerProp& prop, const engine::Vector3& at, const engine::Vector3& goal);
  void FindZones();
  // A point `near`..`far` metres from `at`, outside the dump zones when one can be drawn.
  engine::Vector3 Around(const engine::Vector3& at, float near, float far);
  engine::Vector3 Wander(match::NetworkManager& m);
  bool ClearWalk(const engine::Vector3& from, const engine::Vector3& to) const;
  engine::Vector3 Route(const engine::Vector3& feet, double now);
  float Uniform(float a, float b);
  float Normal(float sigma);

  engine::App& app_;
  engine::Rng& rng_;
  bool captureArea_;
  engine::Ref<engine::GameObject> body_;  // the local player object this plan is for
  double lastTime_ = -1;

  // Hunter.
  std::vector<Suspect> suspects_;
  engine::Ref<engine::GameObject> target_;
  double nextLook_ = 0;
  engine::Vector3 aimError_{0.0f};
  double aimErrorUntil_ = 0;
  engine::Vector3 waypoint_{0.0f};
  bool haveWaypoint_ = false;
  engine::Vector3 progressAt_{0.0f};  // where the walk last got on
  double progressSince_ = -1;
  // The map's walkway points (through its doors) and the one walked to when the waypoint is
  // out of a straight walk.
  std::vector<engine::Vector3> walkways_;
  bool walkwaysFound_ = false;
  engine::Vector3 via_{0.0f}, lastVia_{1e9f};
  bool haveVia_ = false;
  double nextRoute_ = 0;
  double searchUntil_ = -1;  // at a waypoint: turning on the spot to look round the room
  double sweep_ = 0;
  bool firing_ = false;
  int shots_ = 0;
  int lastBullets_ = -1;

  // Prop.
  engine::Vector3 spot_{0.0f};
  bool haveSpot_ = false;
  bool dumping_ = false;
  bool fleeing_ = false;
  int32_t health_ = -1;  // the prop's health last frame
  double stillSince_ = -1;
  float shuffleAt_ = 0.55f;
  std::vector<Zone> safeZones_, dumpZones_;
  bool zonesFound_ = false;
};

}  // namespace sim
