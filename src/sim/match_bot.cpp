/*
 * Plays the local player by writing move, look and button input once a frame, as a hunter or as a
 * prop depending on which component the player object carries. Think measures the frame time,
 * drops the plan when that object changes, and hands over to Hunt or Hide. Hunt gathers suspects
 * through Perceive, then chases a target or walks towards a place from Wander by way of Route.
 * Hide takes a spot from PickSpot or Around and lets Steer walk there. The plan lives in members
 * between frames, so giving up a goal means clearing its flag, and a later step draws a new one.
 */
#include "sim/match_bot.h"

#include <algorithm>
#include <cmath>

#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/input.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/world.h"
#include "platform/kits/fps_input.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/physics/character_controller.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "players/dump_player.h"
#include "players/player_destory.h"
#include "players/player_hunter.h"
#include "players/player_prop.h"
#include "players/switch_props_player.h"
#include "scenes/content/house.h"
#include "sim/hands.h"

namespace sim {

namespace {

using engine::Vector3;
namespace input = kits::input;

// What a thumb on a phone does: turn rates in degrees per second.
constexpr float kYawRate = 220.0f;
constexpr float kPitchRate = 120.0f;
constexpr float kSight = 50.0f;        // metres a prop can be made out at
constexpr float kHalfView = 55.0f;     // degrees either side of the view
constexpr double kLookInterval = 0.2;  // seconds between two looks for suspects
constexpr double kForgetAfter = 2.5;   // a chased suspect unseen this long is let go

// Brings an angle into -180 up to but not including 180, so a difference of two yaws becomes the
// short way round. For 340: 520 modulo 360 is 160, less 180 gives -20. std::fmod keeps the sign of
// its input, hence the extra 360 for negative remainders.
float WrapDegrees(float d) {
  d = std::fmod(d + 180.0f, 360.0f);
  if (d < 0) d += 360.0f;
  return d - 180.0f;
}

// Yaw 0 points along +z and 90 along +x. Around and PickSpot use the same convention when they put
// the sine on x and the cosine on z.
float YawOf(const Vector3& d) {
  return glm::degrees(std::atan2(d.x, d.z));
}
float PitchOf(const Vector3& d) {
  return glm::degrees(std::atan2(d.y, std::hypot(d.x, d.z)));
}

// Climbs to the topmost parent, so a ray that hits a limb or a child collider can be compared with
// the player object itself. Null in gives null out.
engine::GameObject* Root(engine::GameObject* o) {
  while (o && o->transform().Parent()) o = &o->transform().Parent()->gameObject();
  return o;
}

// Where a prop's body is: the middle of its capsule.
Vector3 CenterOf(engine::GameObject& prop) {
  Vector3 c = prop.transform().Position();
  if (const auto* capsule = prop.GetComponent<engine::CharacterController>()) c += capsule->center.value();
  return c;
}

float RadiusOf(engine::GameObject& prop) {
  const auto* capsule = prop.GetComponent<engine::CharacterController>();
  return capsule ? capsule->radius : 0.4f;
}

Vector3 Flat(Vector3 v) {
  v.y = 0;
  return v;
}

}  // namespace

// Height is ignored. A positive margin shrinks the box and a negative one grows it: a zone 4 wide
// has a half of 2, and a margin of -1 makes that 3. A margin above the half size leaves nothing
// inside.
bool MatchBot::Zone::Contains(const Vector3& p, float margin) const {
  const Vector3 half = size * 0.5f - Vector3(margin);
  return std::abs(p.x - center.x) <= half.x && std::abs(p.z - center.z) <= half.z;
}

MatchBot::MatchBot(engine::App& app, engine::Rng& rng, bool captureArea)
    : app_(app), rng_(rng), captureArea_(captureArea) {}

float MatchBot::Uniform(float a, float b) {
  return rng_.Uniform(a, b);
}
float MatchBot::Normal(float sigma) {
  return rng_.Normal(sigma);
}

// Clears firing_ together with the button, because Hunt presses fire only on a change from not
// firing to firing. Were the flag left set, the next burst would go without its press.
void MatchBot::Release() {
  engine::Input& in = app_.GetInput();
  in.SetAxis(input::kHorizontal, 0);
  in.SetAxis(input::kVertical, 0);
  for (const char* b : {input::kFire, input::kReload, input::kSprint, input::kJump})
    in.ReleaseButton(b);
  firing_ = false;
}

void MatchBot::Think() {
  engine::App::Scope scope(app_);
  const double now = app_.Time();
  // The first call has no earlier time and gets 0, which also limits the hunter's turn in that
  // frame to nothing.
  const double dt = lastTime_ < 0 ? 0.0 : now - lastTime_;
  lastTime_ = now;
  match::NetworkManager* m = match::NetworkManager::InstanceOf(app_);
  engine::GameObject* body = m ? m->localPlayer.Get() : nullptr;
  if (body && body->PendingDestroy()) body = nullptr;
  // This also runs when the body goes away, so input is let go once and the early return below can
  // leave it alone. The -1 values mean no earlier reading: the new body's first health or bullet
  // count must not pass for a hit or a shot. lastVia_ goes far off the map so that it rules out no
  // walkway. The shot count and the walkways and zones already found are kept.
  if (body != body_.Get()) {
    // A new spawn: a new plan.
    Release();
    body_ = body;
    target_ = nullptr;
    suspects_.clear();
    haveWaypoint_ = haveSpot_ = dumping_ = fleeing_ = haveVia_ = false;
    progressSince_ = searchUntil_ = -1;
    lastVia_ = Vector3(1e9f);
    lastBullets_ = -1;
    health_ = -1;
  }
  if (!body || !m) return;
  engine::Input& in = app_.GetInput();
  in.ReleaseButton(input::kReload);  // a tap lasts one frame
  if (auto* hunter = body->GetComponent<players::PlayerHunter>()) return Hunt(*m, *hunter, dt);
  if (auto* prop = body->GetComponent<players::PlayerProp>()) return Hide(*m, *prop, dt);
}

// --- hunters -------------------------------------------------------------------------------

void MatchBot::Perceive(players::PlayerHunter& hunter, const Vector3& eye, float yaw) {
  const double now = app_.Time();
  // Runs once per look, not per frame, so growth and decay below are scaled by kLookInterval.
  // Suspicion decays by 0.006 a look before sightings add to it.
  std::erase_if(suspects_,
                [](const Suspect& s) { return !s.object || s.object->PendingDestroy(); });
  for (Suspect& s : suspects_)
    s.suspicion = std::max(0.0f, s.suspicion - 0.03f * static_cast<float>(kLookInterval));
  engine::GameObject* self = &hunter.gameObject();
  for (engine::GameObject* o : app_.Objects().FindGameObjectsWithTag(players::kPlayerTag)) {
    // Tagged children are passed over; the sight test compares roots, so only a top-level object
    // could match.
    if (o == self || o->PendingDestroy() || Root(o) != o) continue;
    const auto* prop = o->GetComponent<players::PlayerProp>();
    if (!prop || prop->isDead) continue;
    const Vector3 center = CenterOf(*o);
    const Vector3 d = center - eye;
    const float dist = glm::length(d);
    // The lower bound on the distance also keeps d / dist below from dividing by nearly nothing.
    if (dist < 0.1f || dist > kSight || std::abs(WrapDegrees(YawOf(d) - yaw)) > kHalfView) continue;
    // In sight when the first thing along the line, other than oneself, is that prop.
    bool seen = false;
    for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(eye, d / dist, dist + 0.5f)) {
      engine::GameObject* h = Root(hit.gameObject());
      if (!h || h == self) continue;
      seen = h == o;
      break;
    }
    if (!seen) continue;
    auto it = std::find_if(suspects_.begin(), suspects_.end(),
                           [&](const Suspect& s) { return s.object.Get() == o; });
    if (it == suspects_.end()) {
      // A first sighting stores the present time, so the speed test below is skipped until a later
      // look has two positions to compare.
      suspects_.push_back(Suspect{o, center, now, 0.0f});
      it = suspects_.end() - 1;
    }
    // Still props look like the furniture; movement and emotes give them away.
    float rate = 0.06f * std::clamp(8.0f / dist, 0.2f, 2.0f);
    // Speed is averaged since the last sighting, even if the prop was out of view for several
    // looks. A still prop at 8 metres gains 0.012 a look against the 0.006 decay, about 33 seconds
    // to reach 1. At 16 metres gain and decay cancel, so stillness further off does not lead to a
    // chase. One moving at 12 metres gains about 0.2 a look and is suspect after roughly a second.
    if (it->seenAt >= 0 && now > it->seenAt) {
      const float speed =
          glm::length(Flat(center - it->lastSeen)) / static_cast<float>(now - it->seenAt);
      if (speed > 0.4f) rate += 1.0f * std::clamp(12.0f / dist, 0.3f, 1.5f);
    }
    const auto* display = o->GetComponent<players::SwitchPropsPlayer>();
    if (display && Hands::Shown(display->emoji.Get())) rate += 1.0f;
    it->suspicion += rate * static_cast<float>(kLookInterval);
    it->lastSeen = center;
    it->seenAt = now;
  }
  // A target is kept until Hunt drops it, even when another suspect scores higher. The sightings
  // above still had to run, since Hunt judges by seenAt whether the target is lost.
  if (target_) return;
  const Suspect* best = nullptr;
  for (const Suspect& s : suspects_)
    if (s.suspicion >= 1.0f && (!best || s.suspicion > best->suspicion)) best = &s;
  if (best) target_ = best->object;
}

// Offers a random place with up to 4 metres of scatter on x and z, so repeated visits don't end on
// the same point. The origin stands in when no place is known, because the index must be drawn
// from a list that isn't empty.
Vector3 MatchBot::Wander(match::NetworkManager& m) {
  std::vector<Vector3> places;
  for (const match::SpawnPoint& p : m.spawn_points_Props) places.push_back(p.position);
  for (const Zone& z : safeZones_) places.push_back(z.center);
  if (places.empty()) places.push_back(Vector3(0));
  // A place far off need not be in a straight walk: Route finds the way through the doors.
  const Vector3 base = places[rng_.Index(places.size())];
  return base + Vector3(Uniform(-4, 4), 0, Uniform(-4, 4));
}

// Returns the point to walk towards now: the waypoint itself, or a walkway on the way to it. The
// choice is renewed once a second because each ClearWalk casts several rays. Hunt forces an early
// choice by setting nextRoute_ to now, as does reaching a walkway here.
Vector3 MatchBot::Route(const Vector3& feet, double now) {
  if (!walkwaysFound_) {
    walkwaysFound_ = true;
    for (engine::GameObject* o : app_.Objects().FindGameObjectsWithTag(scenes::content::kWalkwayTag))
      walkways_.push_back(o->transform().Position());
  }
  if (walkways_.empty()) return waypoint_;
  if (haveVia_ && glm::length(Flat(via_ - feet)) < 1.0f) {
    // Remembered so the next choice doesn't turn straight back to the walkway just reached.
    lastVia_ = via_;
    haveVia_ = false;
    nextRoute_ = now;
  }
  if (now >= nextRoute_) {
    nextRoute_ = now + 1.0;
    if (ClearWalk(feet, waypoint_)) {
      haveVia_ = false;
    } else {
      // The walkway in a straight walk that is nearest the waypoint; not the one just left.
      const Vector3* best = nullptr;
      float bestCost = 0;
      for (const Vector3& w : walkways_) {
        if (glm::length(Flat(w - feet)) < 1.0f || glm::length(Flat(w - lastVia_)) < 0.1f) continue;
        // Distance left to the waypoint counts in full, the walk to the walkway at 0.3. One 5
        // metres from the waypoint and 10 away costs 8; one 7 from it and 2 away costs 7.6 and
        // wins. The cost is compared before ClearWalk so that rays are spent only on a walkway
        // that would win.
        const float cost = glm::length(Flat(waypoint_ - w)) + 0.3f * glm::length(Flat(w - feet));
        if (best && cost >= bestCost) continue;
        if (!ClearWalk(feet, w)) continue;
        best = &w;
        bestCost = cost;
      }
      // With no walkway in reach the walk heads straight for the waypoint, and the progress timer
      // in Hunt gives that waypoint up if the hunter gets stuck.
      haveVia_ = best != nullptr;
      if (best) via_ = *best;
    }
  }
  return haveVia_ ? via_ : waypoint_;
}

// Casts up to six level rays, at two heights and three offsets 0.35 metres apart, and fails on the
// first hit that isn't a player. Players are ignored because they move out of the way or are the
// walker itself. The short-distance return comes before the division by dist.
bool MatchBot::ClearWalk(const Vector3& from, const Vector3& to) const {
  Vector3 d = Flat(to - from);
  const float dist = glm::length(d);
  if (dist < 0.1f) return true;
  d /= dist;
  const Vector3 side = glm::cross(Vector3(0, 1, 0), d) * 0.35f;
  // Knee and chest height (from the capsule's centre), the middle and both shoulders.
  for (float up : {-0.6f, 0.0f})
    for (const Vector3& off : {Vector3(0), side, -side})
      for (const engine::RaycastHit& hit :
           engine::Physics::RaycastAll(from + Vector3(0, up, 0) + off, d, dist)) {
        engine::GameObject* h = Root(hit.gameObject());
        if (h && h->CompareTag(players::kPlayerTag)) continue;
        return false;
      }
  return true;
}

// Each frame settles a wanted yaw and pitch plus whether to fire, then turns towards them no
// faster than the rate limits. The move axes are zeroed first, so an early return leaves the
// hunter standing instead of walking on with last frame's input.
void MatchBot::Hunt(match::NetworkManager& m, players::PlayerHunter& hunter, double dt) {
  engine::Input& in = app_.GetInput();
  in.SetAxis(input::kHorizontal, 0);
  in.SetAxis(input::kVertical, 0);
  // Behind the hiding panel the hunter sees nothing and waits.
  if (Hands::Shown(m.waitForPropsHidingPanel.Get())) {
    // The panel object being shown isn't enough: its Image must be active and enabled too, or the
    // hunter plays on.
    const auto* cover = m.waitForPropsHidingPanel->GetComponent<engine::Image>();
    if (cover && cover->IsActiveAndEnabled()) return Release();
  }
  if (!hunter.fpsCamera || !hunter.mainCamera || !hunter.fpsPlayer) return;
  auto* look = hunter.fpsCamera->GetComponent<kits::MouseLook>();
  if (!look) return;
  const Vector3 eye = hunter.mainCamera->transform().Position();
  const Vector3 feet = hunter.fpsPlayer->transform().Position();
  const double now = app_.Time();
  const float yaw = look->Yaw(), pitch = look->Pitch();
  // The floor keeps the divisions at the end of this method away from zero.
  const float sensitivity = std::max(0.01f, look->Sensitivity());

  kits::WeaponBehavior* weapon = nullptr;
  if (hunter.fpsWeapons)
    if (auto* weapons = hunter.fpsWeapons->GetComponent<kits::PlayerWeapons>())
      weapon = weapons->CurrentWeapon();
  if (weapon) {
    // Shots are read off the drop in bullets, so 30 to 27 adds 3, while the rise after a reload
    // adds nothing.
    if (lastBullets_ >= 0 && weapon->bulletsLeft < lastBullets_)
      shots_ += lastBullets_ - weapon->bulletsLeft;
    lastBullets_ = weapon->bulletsLeft;
    if (weapon->bulletsLeft == 0 && !weapon->IsReloading() && weapon->ammo > 0)
      in.PressButton(input::kReload);
  }

  if (now >= nextLook_) {
    nextLook_ = now + kLookInterval;
    Perceive(hunter, eye, yaw);
  }
  if (target_) {
    const auto* prop = target_->GetComponent<players::PlayerProp>();
    // A lost target has its suspicion halved so it isn't picked again at once: 1.2 becomes 0.6,
    // below the threshold of 1. Suspicion has no upper limit, so 2.4 becomes 1.2 and can be picked
    // at the next look, then halved again if still unseen. Perceive ran before this, so a
    // replacement waits for a later look.
    auto it = std::find_if(suspects_.begin(), suspects_.end(),
                           [&](const Suspect& s) { return s.object == target_; });
    if (!prop || prop->isDead || target_->PendingDestroy() || it == suspects_.end() ||
        now - it->seenAt > kForgetAfter) {
      if (it != suspects_.end()) it->suspicion *= 0.5f;
      target_ = nullptr;
    }
  }

  float wantYaw = yaw, wantPitch = pitch;
  bool fire = false;
  if (engine::GameObject* t = target_.Get()) {
    const Vector3 center = CenterOf(*t);
    const float dist = glm::length(center - eye);
    if (now >= aimErrorUntil_) {
      // The aim wanders: more at range, re-drawn every fraction of a second.
      const float sigma = 0.25f + 0.04f * dist;
      aimError_ = Vector3(Normal(sigma), Normal(sigma * 0.7f), Normal(sigma));
      aimErrorUntil_ = now + Uniform(0.3f, 0.7f);
    }
    const Vector3 aim = center + aimError_ - eye;
    wantYaw = YawOf(aim);
    wantPitch = PitchOf(aim);
    const Vector3 forward = hunter.mainCamera->transform().Forward();
    // The angle is measured to the prop's true centre, not to the wandering aim point, so fire is
    // held only while the view really is near the body. A radius of 0.4 at 10 metres allows about
    // 3 degrees, plus 0.5. The clamp keeps rounding from pushing the dot product outside what acos
    // accepts.
    const float off = glm::degrees(std::acos(
        std::clamp(glm::dot(glm::normalize(forward), glm::normalize(center - eye)), -1.0f, 1.0f)));
    const float size = glm::degrees(std::atan2(RadiusOf(*t) * 1.3f, std::max(dist, 0.1f)));
    fire = weapon && dist <= weapon->range && off <= size + 0.5f;
    const float flat = glm::length(Flat(center - feet));
    // Closes in beyond 7 metres, backs off at half speed under 3, and in between only sways
    // sideways, one full sway in about 3.7 seconds.
    in.SetAxis(input::kVertical, flat > 7.0f ? 1.0f : (flat < 3.0f ? -0.5f : 0.0f));
    in.SetAxis(input::kHorizontal, 0.4f * std::sin(static_cast<float>(now) * 1.7f));
  } else {
    // In a house, stuck against something for a few seconds: somewhere else.
    if (progressSince_ < 0 || glm::length(Flat(feet - progressAt_)) > 1.0f) {
      progressAt_ = feet;
      progressSince_ = now;
    } else if (!walkways_.empty() && now - progressSince_ > 2.5) {
      haveWaypoint_ = false;
      progressSince_ = now;
    }
    if (haveWaypoint_ && glm::length(Flat(waypoint_ - feet)) < 2.5f && !walkways_.empty()) {
      // Arrived in a room of a house: a look all round it before going on.
      searchUntil_ = now + 3.0;
      haveWaypoint_ = false;
    }
    if (now < searchUntil_) {
      in.SetAxis(input::kVertical, 0);
      // At 0.6 of the yaw rate, 132 degrees a second, the three seconds cover 396 degrees, a
      // little over a full turn.
      wantYaw = yaw + kYawRate * 0.6f * static_cast<float>(dt);
      wantPitch = -5.0f;
      // Standing here is intended, so the progress timer is held back from counting it as being
      // stuck.
      progressSince_ = now;
    } else {
      if (!haveWaypoint_ || glm::length(Flat(waypoint_ - feet)) < 2.5f) {
        waypoint_ = Wander(m);
        haveWaypoint_ = true;
        haveVia_ = false;
        nextRoute_ = now;
      }
      const Vector3 goal = Route(feet, now);
      sweep_ += dt;
      // Through a door the look sweeps less, so the walk keeps clear of the frame.
      const float sweep = haveVia_ ? 12.0f : 35.0f;
      wantYaw = YawOf(Flat(goal - feet)) + sweep * std::sin(static_cast<float>(sweep_) * 0.8f);
      wantPitch = -5.0f;
      in.SetAxis(input::kVertical, 1.0f);
    }
  }
  const float maxYaw = kYawRate * static_cast<float>(dt),
              maxPitch = kPitchRate * static_cast<float>(dt);
  // Wrapping picks the short way: from 170 to -170 is a turn of 20, not -340. At 60 frames a
  // second a step is at most about 3.7 degrees of yaw and 2 of pitch.
  const float dYaw = std::clamp(WrapDegrees(wantYaw - yaw), -maxYaw, maxYaw);
  const float dPitch = std::clamp(wantPitch - pitch, -maxPitch, maxPitch);
  in.SetAxis(input::kMouseX, dYaw / sensitivity);
  in.SetAxis(input::kMouseY, dPitch / sensitivity);
  // Fire is pressed and released only on a change and stays held in between.
  if (fire && !firing_) in.PressButton(input::kFire);
  if (!fire && firing_) in.ReleaseButton(input::kFire);
  firing_ = fire;
}

// --- props ---------------------------------------------------------------------------------

void MatchBot::FindZones() {
  if (zonesFound_) return;
  // Set before the search, so a map without zones isn't searched again on later calls. A zone is
  // an axis-aligned box: the object's position plus the collider's centre, with the collider's
  // size.
  zonesFound_ = true;
  for (engine::GameObject* o : app_.Objects().FindGameObjectsWithTag(players::kTimeStoperTag))
    if (const auto* box = o->GetComponent<engine::BoxCollider>())
      safeZones_.push_back(Zone{o->transform().Position() + box->center, box->size});
  for (players::DumpPlayer* d : app_.Objects().FindObjectsOfType<players::DumpPlayer>())
    if (const auto* box = d->gameObject().GetComponent<engine::BoxCollider>())
      dumpZones_.push_back(Zone{d->gameObject().transform().Position() + box->center, box->size});
}

// Sets spot_ and, for a dump run, dumping_, which stays set until the body changes. While it is
// set, Hide neither flees from hits nor turns back because of the meter. Spots keep the prop's own
// height. Without capture mode, or without a zone to use, the spot is a random one 2 to 6 metres
// off.
void MatchBot::PickSpot(match::NetworkManager& m, const Vector3& at) {
  (void)m;
  haveSpot_ = true;
  stillSince_ = -1;
  if (captureArea_) {
    FindZones();
    const auto nearest = [&](const std::vector<Zone>& zones) {
      const Zone* best = nullptr;
      for (const Zone& z : zones)
        if (!best || glm::length(Flat(z.center - at)) < glm::length(Flat(best->center - at)))
          best = &z;
      return best;
    };
    if (const Zone* dump = nearest(dumpZones_); dump && Uniform(0, 1) < 0.35f) {
      dumping_ = true;  // three seconds inside score the dump
      spot_ = Vector3(dump->center.x, at.y, dump->center.z);
      return;
    }
    if (const Zone* safe = nearest(safeZones_)) {
      // Inside the safe zone, clear of the dump zone in its middle.
      const float reach = std::max(0.5f, std::min(safe->size.x, safe->size.z) * 0.5f - 1.0f);
      // A zone 10 by 12 gives a reach of 4 and a radius between 2.5 and 4. For one 6 wide the
      // reach is 2, and the lower bound drops to 2 with it so the range can't turn upside down.
      const float angle = Uniform(0, 6.2831853f), r = Uniform(std::min(2.5f, reach), reach);
      spot_ =
          Vector3(safe->center.x + r * std::sin(angle), at.y, safe->center.z + r * std::cos(angle));
      return;
    }
  }
  spot_ = Around(at, 2.0f, 6.0f);
}

// Each draw is tested against the dump zones grown by a metre. After eight failures the last draw
// is returned even though it lies in or close to one.
Vector3 MatchBot::Around(const Vector3& at, float near, float far) {
  FindZones();
  Vector3 p = at;
  // A dump zone kills a prop that lingers in it: spots outside them, as far as a few draws go.
  for (int tries = 0; tries < 8; ++tries) {
    const float angle = Uniform(0, 6.2831853f), r = Uniform(near, far);
    p = at + Vector3(r * std::sin(angle), 0, r * std::cos(angle));
    if (std::none_of(dumpZones_.begin(), dumpZones_.end(),
                     [&](const Zone& z) { return z.Contains(p, -1.0f); }))
      break;
  }
  return p;
}

bool MatchBot::HunterNear(const Vector3& at) const {
  for (players::PlayerHunter* h : app_.Objects().FindObjectsOfType<players::PlayerHunter>())
    if (h->fpsPlayer && glm::length(Flat(h->fpsPlayer->transform().Position() - at)) < 15.0f)
      return true;
  // Other clients' hunters move their third-person body.
  for (players::PlayerHunter* h : app_.Objects().FindObjectsOfType<players::PlayerHunter>())
    if (h->playercharacterModel &&
        glm::length(Flat(h->playercharacterModel->transform().Position() - at)) < 15.0f)
      return true;
  return false;
}

// Turns a world direction into move axes relative to the camera. With the camera facing +x and the
// goal towards +z, horizontal is -1 and vertical 0. Input fades within 1.5 metres, so 0.75 gives
// half strength. The 0.4 metre stop must stay below the 0.5 that Hide counts as arrived, or a
// flight might not end.
void MatchBot::Steer(players::PlayerProp& prop, const Vector3& at, const Vector3& goal) {
  engine::Input& in = app_.GetInput();
  const Vector3 to = Flat(goal - at);
  const float dist = glm::length(to);
  if (dist < 0.4f || !prop.cameraObj) {
    in.SetAxis(input::kHorizontal, 0);
    in.SetAxis(input::kVertical, 0);
    return;
  }
  Vector3 forward = Flat(prop.cameraObj->transform().Forward());
  // A camera looking straight up or down has no usable flat direction, so +z is taken instead of
  // normalizing a near-zero vector.
  forward = glm::length(forward) > 1e-4f ? glm::normalize(forward) : Vector3(0, 0, 1);
  const Vector3 right = glm::cross(Vector3(0, 1, 0), forward);
  const Vector3 want = to / dist * std::min(1.0f, dist / 1.5f);
  in.SetAxis(input::kHorizontal, glm::dot(want, right));
  in.SetAxis(input::kVertical, glm::dot(want, forward));
}

// Decides spot_ and sprinting from health, the stay meter and the zones, then steers once at the
// end. A hit shows as health below last frame's value, so health_ is updated only after that
// comparison.
void MatchBot::Hide(match::NetworkManager& m, players::PlayerProp& prop, double dt) {
  (void)dt;
  if (prop.isDead) return Release();
  const Vector3 at = prop.transform().Position();
  if (!haveSpot_) PickSpot(m, at);
  engine::Input& in = app_.GetInput();
  // Hit: run for it, a good way off, unless the run is already on.
  if (health_ >= 0 && prop.current_health < health_ && !fleeing_ && !dumping_) {
    spot_ = Around(at, 8.0f, 14.0f);
    fleeing_ = true;
  }
  health_ = prop.current_health;
  if (fleeing_ && glm::length(Flat(spot_ - at)) < 0.5f) fleeing_ = false;
  if (fleeing_)
    in.PressButton(input::kSprint);
  else
    in.ReleaseButton(input::kSprint);
  // The fill counts only while the stay object is shown; a hidden meter reads as 0 and triggers
  // nothing.
  const float meter = Hands::Shown(m.stayTimeObj.Get()) && m.stayTimeSlider
                          ? static_cast<float>(m.stayTimeSlider->fillAmount)
                          : 0.0f;
  if (captureArea_) {
    FindZones();
    const bool inside = std::any_of(safeZones_.begin(), safeZones_.end(),
                                    [&](const Zone& z) { return z.Contains(at); });
    // The out-of-zone meter is rising: back into a safe zone.
    if (!dumping_ && !inside && meter > 0.25f &&
        !std::any_of(safeZones_.begin(), safeZones_.end(),
                     [&](const Zone& z) { return z.Contains(spot_); }))
      PickSpot(m, at);
  } else if (meter > (HunterNear(at) ? 0.68f : shuffleAt_) &&
             glm::length(Flat(spot_ - at)) < 0.5f) {
    // Standing still too long gives a prop away: a hop aside drains the meter.
    spot_ = Around(at, 0.8f, 1.6f);
    // Drawn anew after each hop, so the hops don't come at one fixed meter level. With a hunter
    // near, the threshold is 0.68, above this whole range.
    shuffleAt_ = Uniform(0.45f, 0.65f);
  }
  Steer(prop, at, spot_);
}

}  // namespace sim
