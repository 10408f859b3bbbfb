/*
 * Places and styles the objects of a match canvas that already exist, looking them up by path, and
 * builds the few it lacks: a crosshair, a plate behind the hiding countdown and a timer on the
 * score message. LayOutMatchHud runs once over the canvas and hands it on to LayOutResultScreens
 * at the end. The small helpers accept a null object, so a missing name skips its styling instead
 * of crashing. After that, only ScoreMessageTimeout keeps working, frame by frame.
 */
#include "scenes/prophunt/match_hud.h"

#include "scenes/prophunt/canvas_paths.h"
#include "scenes/prophunt/result_screens.h"

#include <cmath>
#include <string>

#include "platform/engine/app.h"
#include "platform/engine/component.h"
#include "platform/engine/game_object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"

namespace scenes::prophunt {
namespace {

using engine::GameObject;
using engine::Vector2;

const engine::Color kInk(1, 1, 1, 1);
const engine::Color kBacking(0.05f, 0.06f, 0.08f, 0.55f);

void Stretch(GameObject* o) {
  if (o) engine::RectTransform::Of(*o).StretchToParent();
}

// Does nothing when the object has no Text. Raycasts are switched off so that a label does not
// catch clicks meant for what lies under it.
void Ink(GameObject* o, int size, engine::TextAnchor alignment) {
  if (!o) return;
  if (auto* text = o->GetComponent<engine::Text>()) {
    text->color = kInk;
    text->fontSize = size;
    text->alignment = alignment;
    text->raycastTarget = false;
  }
}

// A dark see-through plate behind light text, so it reads over a bright scene.
void Backing(GameObject* o) {
  if (!o) return;
  // An Image already on the object is restyled; one is added only when there is none.
  auto* image = o->GetComponent<engine::Image>();
  if (!image) image = &o->AddComponent<engine::Image>();
  image->sprite = engine::Sprite{"ui/rounded"};
  image->color = kBacking;
  image->raycastTarget = false;
}

// The short score message ("+1 kill") goes a little after each new message; the match only
// sets and shows it.
class ScoreMessageTimeout : public engine::Component {
 public:
  float seconds = 2.5f;

  // Showing the hidden object again lands here, so each showing starts with the full time.
  void OnEnable() override { Restart(); }
  void Update() override {
    const auto* text = gameObject().GetComponent<engine::Text>();
    // A message replaced while the object is still active brings no new OnEnable; comparing with
    // the remembered text catches it and restarts the countdown.
    if (text && text->text != shown_) Restart();
    left_ -= app().DeltaTime();
    // Deactivating the object also stops this Update until the match shows it again.
    if (left_ <= 0) gameObject().SetActive(false);
  }

 private:
  // Remembers the text now shown, an empty string if there is no Text, so that Update can tell
  // when it changes.
  void Restart() {
    const auto* text = gameObject().GetComponent<engine::Text>();
    shown_ = text ? text->text : std::string();
    left_ = seconds;
  }
  std::string shown_;
  float left_ = 0;
};

}  // namespace

// Meant for one call per canvas: another would add a second crosshair, plate and timeout. Pinned
// offsets run from the named corner or edge, with y negative going down. The health bar, for
// instance, starts 40 below the top and is 44 high, so it ends at 84 and Username follows at 96.
void LayOutMatchHud(GameObject& canvas) {
  const Vector2 topLeft(0, 1), top(0.5f, 1), topRight(1, 1);
  GameObject* hud = Under(canvas, "HudPanel");
  Stretch(hud);
  // Under needs a reference to its root, so parents are checked before their children are looked
  // up.
  if (hud) {
    GameObject* health = Under(*hud, "HealthBar");
    Pin(health, topLeft, Vector2(40, -40), Vector2(380, 44));
    Backing(health);
    if (health) {
      GameObject* fill = Under(*health, "Fill");
      Stretch(fill);
      if (fill)
        if (auto* image = fill->GetComponent<engine::Image>()) {
          image->sprite = engine::Sprite{"ui/rounded"};
          image->color = engine::Color(0.3f, 0.8f, 0.35f, 0.9f);
          image->raycastTarget = false;
        }
      GameObject* text = Under(*health, "HealthText");
      Stretch(text);
      Ink(text, 26, engine::TextAnchor::MiddleCenter);
    }
    Pin(Under(*hud, "Username"), topLeft, Vector2(44, -96), Vector2(420, 36));
    Ink(Under(*hud, "Username"), 28, engine::TextAnchor::MiddleLeft);
    Pin(Under(*hud, "Team"), topLeft, Vector2(44, -134), Vector2(420, 32));
    Ink(Under(*hud, "Team"), 24, engine::TextAnchor::MiddleLeft);
    GameObject* stay = Under(*hud, "StayTimeObj");
    Pin(stay, top, Vector2(0, -170), Vector2(420, 24));
    Backing(stay);
    if (stay) {
      GameObject* meter = Under(*stay, "StayTimeSlider");
      Stretch(meter);
      if (auto* image = meter ? meter->GetComponent<engine::Image>() : nullptr) {
        image->sprite = engine::Sprite{"ui/rounded"};
        image->color = engine::Color(1, 0.7f, 0.2f, 0.95f);
        image->raycastTarget = false;
      }
    }

    // Four light strokes with a dark edge round a gap that keeps the target in sight.
    GameObject& cross = engine::CreateRect(*hud, "Crosshair").gameObject();
    // The dark pass comes first so that the light strokes, created later, draw over it and leave
    // only a rim.
    for (const engine::Color& c : {engine::Color(0, 0, 0, 0.8f), engine::Color(1, 1, 1, 1)}) {
      // Red tells the passes apart: 0 gives the dark strokes an edge of 1.5, 1 gives the light
      // ones none.
      const float edge = c.r > 0.5f ? 0 : 1.5f;
      for (Vector2 dir : {Vector2(1, 0), Vector2(-1, 0), Vector2(0, 1), Vector2(0, -1)}) {
        engine::Image& arm = engine::CreateImage(cross, "Arm");
        arm.color = c;
        arm.raycastTarget = false;
        engine::RectTransform& rt = engine::RectTransform::Of(arm.gameObject());
        rt.anchoredPosition = dir * 14.0f;  // from 6 to 22 units off the centre
        const Vector2 along = Vector2(std::abs(dir.x), std::abs(dir.y));
        // Length goes along the stroke's axis and thickness across it. For (1, 0) the light arm is
        // 16 by 4 and the dark one 19 by 7, which leaves 1.5 showing on every side.
        rt.sizeDelta = along * (16 + 2 * edge) + (Vector2(1) - along) * (4 + 2 * edge);
      }
    }
  }

  GameObject* time = Under(canvas, "TimeObj");
  Pin(time, top, Vector2(0, -30), Vector2(220, 64));
  Backing(time);
  if (time) {
    Stretch(Under(*time, "Timer"));
    Ink(Under(*time, "Timer"), 40, engine::TextAnchor::MiddleCenter);
  }
  // A prop sees the hiding countdown over the room: a dark plate keeps it readable on a light
  // wall (a hunter's panel is dark already).
  if (GameObject* hiding = Under(canvas, "WaitForPropsHidingPanel"))
    if (GameObject* count = Under(*hiding, "TimeShow")) {
      engine::Image& plate = engine::CreateImage(*hiding, "TimeShowPlate", engine::Sprite{"ui/rounded"});
      plate.color = engine::Color(0.05f, 0.06f, 0.08f, 0.6f);
      plate.raycastTarget = false;
      engine::RectTransform& at = engine::RectTransform::Of(plate.gameObject());
      at.anchoredPosition = engine::RectTransform::Of(*count).anchoredPosition;
      at.sizeDelta = Vector2(400, 130);
      // Taking the countdown's own index puts the plate just before it among the siblings, so the
      // digits draw on top; left last, the plate would cover them.
      plate.transform().SetSiblingIndex(count->transform().GetSiblingIndex());
    }
  GameObject* noty = Under(canvas, "NotyMsg");
  Pin(noty, top, Vector2(0, -110), Vector2(900, 50));
  if (noty) {
    Stretch(Under(*noty, "NotyMsgText"));
    Ink(Under(*noty, "NotyMsgText"), 30, engine::TextAnchor::MiddleCenter);
  }
  Pin(Under(canvas, "ScoreState"), top, Vector2(0, -210), Vector2(600, 40));
  Ink(Under(canvas, "ScoreState"), 28, engine::TextAnchor::MiddleCenter);
  if (GameObject* score = Under(canvas, "ScoreState")) score->AddComponent<ScoreMessageTimeout>();
  Pin(Under(canvas, "PauseButton"), topRight, Vector2(-30, -30), Vector2(170, 64));
  // The pause button covers 30 to 200 from the right edge, so starting at 220 leaves a gap of 20.
  Pin(Under(canvas, "QuickSettingsButton"), topRight, Vector2(-220, -30), Vector2(200, 64));
  if (GameObject* hit = Under(canvas, "HitMarker"))
    if (auto* image = hit->GetComponent<engine::Image>()) {
      image->sprite = engine::Sprite{"ui/ring"};
      engine::RectTransform::Of(*hit).sizeDelta = Vector2(64, 64);
    }
  // Standing in a dump zone: a red ring round the aim while the zone counts.
  if (GameObject* wait = Under(canvas, "DumpWait")) {
    Pin(wait, Vector2(0.5f), Vector2(0), Vector2(180, 180));
    if (auto* image = wait->GetComponent<engine::Image>()) {
      image->sprite = engine::Sprite{"ui/ring"};
      image->color = engine::Color(0.95f, 0.2f, 0.15f, 0.9f);
      image->raycastTarget = false;
    }
  }
  LayOutResultScreens(canvas);
}

}  // namespace scenes::prophunt
