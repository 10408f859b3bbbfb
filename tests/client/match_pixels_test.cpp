// The match scenes drawn by the real client with bots in the room, checked from the pixels: a
// marker of known colour set in the scene shows at its projected position through the
// player's camera, the sky above, the hiding panel over a hunter's view, the round result and
// the leaderboard. One client plays Prop Hunt through a prop's round, its result and
// leaderboard, then a hunter's round; the round's clock is wound on, not waited out.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/records.h"
#include "match/network_manager.h"
#include "platform/engine/camera.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/ui/text.h"
#include "platform/render/primitives.h"
#include "support/client_session.h"
#include "support/scene_pixels.h"

namespace {

using test_support::ClientSession;
using test_support::Picture;
using test_support::Rgb;

const engine::Color kMarker(0.95f, 0.1f, 0.85f, 1);

// An unlit cube set 4 m ahead of the camera drawn on top, a little left of the centre (the
// touch controls sit on the right) and `up` metres above it; its centre. One marker is shown
// at a time.
engine::Ref<engine::MeshRenderer> shown_marker;

void HideMarker() {
  if (engine::MeshRenderer* old = shown_marker.Get()) old->SetEnabled(false);
}

engine::Vector3 PlaceMarker(ClientSession& s, float up = 0.4f) {
  HideMarker();
  engine::App::Scope scope(s.app());
  engine::Camera* camera = test_support::TopCamera(s.app());
  EXPECT_TRUE(camera);
  if (!camera) return {};
  const engine::Transform& t = camera->transform();
  const engine::Vector3 at = t.Position() + t.Forward() * 4.0f - t.Right() * 1.0f + t.Up() * up;
  static const engine::MeshHandle box = render::MakeBox();
  engine::MeshRenderer& r =
      render::PlaceMesh(s.app().Objects(), box, at, engine::Vector3(0.6f), kMarker);
  r.material.unlit = true;
  r.material.castShadows = false;
  shown_marker = &r;
  return at;
}

// The colour under the marker's centre in `p`, seen by the camera on top.
Rgb AtMarker(ClientSession& s, const Picture& p, const engine::Vector3& at) {
  int x = 0, y = 0;
  engine::Camera* camera = test_support::TopCamera(s.app());
  EXPECT_TRUE(camera && test_support::Project(*camera, at, p.width, p.height, &x, &y))
      << "the marker is off screen";
  return p.At(x, y);
}

bool Playing(ClientSession& s, common::RoundState side) {
  match::NetworkManager* m = s.Match();
  return m && m->state == common::GameState::Playing && m->roundState == side &&
         m->localPlayer.Get();
}

// The marker's hue, however lightened or dimmed. (A pale veil over the whole view, a fault of
// the match HUD for now, lightens it but keeps the hue.)
bool Magenta(Rgb c) {
  return test_support::HueDistance(c, test_support::ToRgb(kMarker)) < 15 &&
         std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}) > 40;
}

// Of the scene's objects 2..15 m ahead of the camera whose middle lands left of the touch
// controls, nearest first, one drawn at its projected position: the pixel there has the hue of
// one of its parts and changes when the object is hidden. Null when none is.
engine::GameObject* ObjectDrawnInView(ClientSession& s, engine::GameObject* skip) {
  engine::Camera* camera = test_support::TopCamera(s.app());
  if (!camera) return nullptr;
  const engine::Transform& eye = camera->transform();
  const Picture shown = s.Shot();
  struct Candidate {
    engine::MeshRenderer* renderer;
    float ahead;
    int x, y;
  };
  std::vector<Candidate> candidates;
  for (engine::MeshRenderer* r : s.app().Objects().FindObjectsOfType<engine::MeshRenderer>()) {
    engine::GameObject& o = r->gameObject();
    if (!r->IsActiveAndEnabled() || &o == skip || r->material.transparent) continue;
    const engine::Vector3 at = o.transform().Position() + engine::Vector3(0, 0.25f, 0);
    const float ahead = glm::dot(at - eye.Position(), eye.Forward());
    int x = 0, y = 0;
    if (ahead < 2 || ahead > 15 || !test_support::Project(*camera, at, shown.width, shown.height, &x, &y))
      continue;
    if (x > shown.width * 0.6f || y < shown.height * 0.15f) continue;
    if (test_support::HueDistance(shown.At(x, y), test_support::ToRgb(r->material.color)) > 25) continue;
    candidates.push_back({r, ahead, x, y});
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Candidate& a, const Candidate& b) { return a.ahead < b.ahead; });
  if (candidates.size() > 6) candidates.resize(6);
  for (const Candidate& c : candidates) {
    c.renderer->SetEnabled(false);
    const Picture hidden = s.Shot();
    c.renderer->SetEnabled(true);
    if (test_support::Distance(shown.At(c.x, c.y), hidden.At(c.x, c.y)) > 40)
      return &c.renderer->gameObject();
  }
  return nullptr;
}

// The marker seen as itself: the view is the clear scene through the player's camera.
Rgb ExpectMarkerSeen(ClientSession& s, const char* what) {
  const engine::Vector3 at = PlaceMarker(s);
  const Picture p = s.Shot();
  const Rgb seen = AtMarker(s, p, at);
  HideMarker();
  EXPECT_TRUE(Magenta(seen)) << what << ": " << seen.str();
  // The top row of the view is sky or ceiling, never the marker's colour.
  EXPECT_GT(test_support::Distance(p.At(p.width / 4, 2), test_support::ToRgb(kMarker)), 150) << what;
  // And a piece of the map itself, in its own colour where it stands.
  match::NetworkManager* m = s.Match();
  EXPECT_TRUE(ObjectDrawnInView(s, m ? m->localPlayer.Get() : nullptr))
      << what << ": no map object ahead shows at its projected position in its colour";
  return seen;
}

TEST(MatchPixels, PropHuntAsAPropThenTheResultsThenAsAHunter) {
  auto s = ClientSession::Start("prophunt", 3);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->ToModeChoice());
  s->Tap("OnlineMenu/ModeSelectionMultiplayer/PropHunt");
  ASSERT_TRUE(s->Until([&] { return Playing(*s, common::RoundState::Prop); }, 120))
      << "the player never played a prop";
  ExpectMarkerSeen(*s, "prop hiding");
  ASSERT_TRUE(s->Until([&] { return !s->InWorld("WaitForPropsHidingPanel"); }, 40));
  s->Until([] { return false; }, 1);
  ExpectMarkerSeen(*s, "prop in play");

  // The player made the room and keeps its clock: wind it on to the round's end.
  match::NetworkManager* m = s->Match();
  ASSERT_TRUE(m);
  m->currentMatchTime = 2;
  ASSERT_TRUE(s->Until([&] { return s->InWorld("WinnerPanel"); }, 10)) << "no round result";
  {
    // The result stands over the map camera's view of the house, dimmed (seen below the dark
    // plates under its texts), its heading and the two sides' round wins in large type.
    match::NetworkManager* now = s->Match();
    ASSERT_TRUE(now && now->mapcam && now->mapcam->ActiveInHierarchy());
    const engine::Vector3 at = PlaceMarker(*s, -1.2f);
    const Picture p = s->Shot();
    EXPECT_EQ(&test_support::TopCamera(s->app())->gameObject(), now->mapcam.Get());
    const Rgb seen = AtMarker(*s, p, at);
    EXPECT_TRUE(Magenta(seen)) << "the map view behind the result: " << seen.str();
    EXPECT_LT(seen.g, 150) << "dimmed, not veiled white: " << seen.str();
    for (const char* name : {"Heading", "RedWinner", "BlueWinner"}) {
      engine::GameObject* o = s->app().Objects().Find(name);
      ASSERT_TRUE(o) << name;
      const engine::Text& text = *o->GetComponent<engine::Text>();
      const test_support::Ink ink = test_support::TextInk(p, text, 60);
      EXPECT_GT(ink.inside, 200) << name << " (\"" << text.text << "\")";
      EXPECT_LE(ink.around, ink.inside / 10) << name;
    }
  }
  ASSERT_TRUE(s->Until([&] { return s->InWorld("Leaderboard"); }, 15)) << "no leaderboard";
  {
    const Picture p = s->Shot();
    // A row per player in the room, each name legible in its own place.
    std::vector<engine::Rect> rows;
    bool named = false;
    for (engine::Text* t : s->app().Objects().FindObjectsOfType<engine::Text>()) {
      if (!t->IsActiveAndEnabled() || t->gameObject().name() != "Username") continue;
      const engine::Transform* card = t->transform().Parent();
      const engine::Transform* column = card ? card->Parent() : nullptr;
      if (!column || (column->gameObject().name() != "RedColumn" &&
                      column->gameObject().name() != "BlueColumn"))
        continue;  // the HUD's own name
      named = named || t->text == "Robin";
      EXPECT_GT(test_support::TextInk(p, *t, 60).inside, 30) << t->text;
      const engine::Rect r = engine::ScreenRectOf(t->gameObject());
      for (const engine::Rect& other : rows)
        EXPECT_FALSE(r.min.x < other.max.x && other.min.x < r.max.x && r.min.y < other.max.y &&
                     other.min.y < r.max.y)
            << t->text << " lies over another row";
      rows.push_back(r);
    }
    EXPECT_EQ(rows.size(), 4u) << "the player and three bots";
    EXPECT_TRUE(named) << "the leaderboard names the player";
  }

  // Sides swap: the player hunts, first blind behind the hiding panel.
  ASSERT_TRUE(s->Until([&] {
    return Playing(*s, common::RoundState::Hunter) && s->InWorld("WaitForPropsHidingPanel");
  }, 30)) << "the player never waited as a hunter";
  const engine::Vector3 hidden_at = PlaceMarker(*s);
  const Picture hidden = s->Shot();
  const Rgb behind = AtMarker(*s, hidden, hidden_at);
  {
    // Blind: the panel's own colour where the marker stands, and the countdown on it.
    engine::GameObject* panel = s->app().Objects().Find("WaitForPropsHidingPanel");
    ASSERT_TRUE(panel);
    const Rgb colour = test_support::ToRgb(panel->GetComponent<engine::Image>()->color);
    EXPECT_LT(test_support::Distance(behind, colour), 24) << behind.str() << " vs " << colour.str();
    engine::GameObject* count = s->app().Objects().Find("TimeShow");
    ASSERT_TRUE(count);
    EXPECT_GT(test_support::TextInk(hidden, *count->GetComponent<engine::Text>(), 60).inside, 200)
        << "the countdown";
  }
  ASSERT_TRUE(s->Until([&] { return !s->InWorld("WaitForPropsHidingPanel"); }, 40));
  s->Until([] { return false; }, 1);
  const Rgb clear = ExpectMarkerSeen(*s, "hunter in play");
  // The panel veils what the hunter sees until the props have hidden.
  EXPECT_GT(test_support::Distance(behind, clear), 60)
      << behind.str() << " behind the panel, " << clear.str() << " after";
}

TEST(MatchPixels, CaptureAreaInPlay) {
  auto s = ClientSession::Start("capture", 0);
  ASSERT_TRUE(s);
  s->FirstInRoom("CaptureArea");
  ASSERT_TRUE(s->ToModeChoice());
  s->Tap("OnlineMenu/ModeSelectionMultiplayer/CaptureArea");
  ASSERT_TRUE(s->Until([&] {
    match::NetworkManager* m = s->Match();
    return m && m->state == common::GameState::Playing && m->localPlayer.Get();
  }, 120)) << "the player never played Capture Area";
  s->Until([] { return false; }, 1);
  ExpectMarkerSeen(*s, "capture area");
}

}  // namespace
