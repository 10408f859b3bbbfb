#include "scenes/prophunt/result_screens.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/object.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"

namespace scenes::prophunt {
namespace {

using engine::GameObject;
using engine::Vector2;

const engine::Color kInk(0.95f, 0.96f, 0.98f, 1);
const engine::Color kDim(0, 0, 0, 0.55f);
const engine::Color kPlate(0.05f, 0.06f, 0.08f, 0.8f);

// The panels that fill the screen between play; the kill feed keeps out of their way.
const char* const kResultPanels[] = {"WinnerPanel", "Leaderboard", "WinerLoserPanel",
                                     "MatchDrawPanel", "TeamPanel"};

// The object at `path` ("a/b") under `root`, or null.
GameObject* Under(GameObject& root, const std::string& path) {
  engine::Transform* t = &root.transform();
  for (size_t from = 0; t && from <= path.size();) {
    const size_t slash = std::min(path.find('/', from), path.size());
    t = t->Find(path.substr(from, slash - from));
    from = slash + 1;
  }
  return t ? &t->gameObject() : nullptr;
}

void Place(GameObject* o, Vector2 anchor, Vector2 at, Vector2 size) {
  if (!o) return;
  engine::RectTransform& rt = engine::RectTransform::Of(*o);
  rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
  rt.anchoredPosition = at;
  rt.sizeDelta = size;
}

void Ink(GameObject* o, int size) {
  auto* text = o ? o->GetComponent<engine::Text>() : nullptr;
  if (!text) return;
  text->color = kInk;
  text->fontSize = size;
  text->alignment = engine::TextAnchor::MiddleCenter;
  text->raycastTarget = false;
}

void Shade(GameObject* o, engine::Color c) {
  if (auto* image = o ? o->GetComponent<engine::Image>() : nullptr) image->color = c;
}

void Row(GameObject* o, Vector2 at, float step) {
  if (!o) return;
  Place(o, Vector2(0.5f), at, Vector2(step * 6, step));
  LineUp& line = o->GetComponent<LineUp>() ? *o->GetComponent<LineUp>() : o->AddComponent<LineUp>();
  line.step = Vector2(step, 0);
  line.from = LineUp::From::Centre;
}

// Hides the kill feed (its lines keep their own time) while a screen between play is up: its
// lines would lie over the leaderboard's rows and the result's counts.
class QuietUnderResults : public engine::Component {
 public:
  std::vector<engine::Ref<GameObject>> panels;

  void LateUpdate() override {
    bool covered = false;
    for (const auto& p : panels) covered = covered || (p && p->ActiveInHierarchy());
    if (auto* group = gameObject().GetComponent<engine::CanvasGroup>())
      group->alpha = covered ? 0.0f : 1.0f;
  }
};

}  // namespace

void LineUp::LateUpdate() {
  engine::Transform& line = transform();
  std::vector<GameObject*> shown;
  for (int i = 0; i < line.ChildCount(); ++i) {
    GameObject& child = line.GetChild(i).gameObject();
    if (child.ActiveSelf() && !child.PendingDestroy()) shown.push_back(&child);
  }
  const Vector2 first =
      from == From::Top
          ? Vector2(0, engine::RectTransform::Of(gameObject()).Size().y * 0.5f) + step * 0.5f
          : -step * (static_cast<float>(shown.size()) - 1) * 0.5f;
  for (size_t i = 0; i < shown.size(); ++i)
    engine::RectTransform::Of(*shown[i]).anchoredPosition = first + step * static_cast<float>(i);
}

void LayOutResultScreens(GameObject& canvas) {
  const Vector2 centre(0.5f), bottom(0.5f, 0), topRight(1, 1);

  // Round result: the heading, each side's count with its round icons in a row below.
  if (GameObject* panel = Under(canvas, "WinnerPanel")) {
    Shade(panel, kDim);
    // Dark plates under the texts and icons, so they read over the busy map below.
    for (const auto& [name, at, size] : {std::tuple{"HeadingPlate", Vector2(0, 220), Vector2(720, 130)},
                                         std::tuple{"RedPlate", Vector2(-260, -45), Vector2(480, 300)},
                                         std::tuple{"BluePlate", Vector2(260, -45), Vector2(480, 300)}}) {
      engine::Image& plate = engine::CreateImage(*panel, name, engine::Sprite{"ui/rounded"});
      plate.color = kPlate;
      plate.raycastTarget = false;
      Place(&plate.gameObject(), centre, at, size);
      plate.transform().SetAsFirstSibling();
    }
    Row(Under(*panel, "RedTeamContent"), Vector2(-260, -130), 76);
    Row(Under(*panel, "BlueTeamContent"), Vector2(260, -130), 76);
    Place(Under(*panel, "RedWinner"), centre, Vector2(-260, 20), Vector2(240, 160));
    Place(Under(*panel, "BlueWinner"), centre, Vector2(260, 20), Vector2(240, 160));
  }
  // The leaderboard's round icons: a row over each side's column.
  if (GameObject* page = Under(canvas, "Leaderboard/TDM")) {
    Row(Under(*page, "RedRounds"), Vector2(-420, 334), 72);
    Row(Under(*page, "BlueRounds"), Vector2(420, 334), 72);
  }
  // Game result: the two sides' badges side by side.
  if (GameObject* panel = Under(canvas, "WinerLoserPanel")) {
    Shade(panel, kDim);
    Place(Under(*panel, "DefineRedTeamWinner"), centre, Vector2(-300, 40), Vector2(320, 320));
    Place(Under(*panel, "DefineBlueTeamWinner"), centre, Vector2(300, 40), Vector2(320, 320));
  }
  if (GameObject* panel = Under(canvas, "MatchDrawPanel")) {
    Shade(panel, kDim);
    Place(Under(*panel, "Text"), centre, Vector2(0, 120), Vector2(1000, 140));
    Ink(Under(*panel, "Text"), 88);
  }
  // The rematch count: a strip of its own above the banner, under the game result.
  if (GameObject* panel = Under(canvas, "RematchPanel")) {
    Place(panel, bottom, Vector2(0, 110), Vector2(720, 64));
    Shade(panel, kDim);
    GameObject* text = Under(*panel, "RematchTimerTxt");
    if (text) engine::RectTransform::Of(*text).StretchToParent();
    Ink(text, 36);
  }
  // Spectating: a strip above the banner, not a veil over the view and the result.
  if (GameObject* panel = Under(canvas, "SpectatePanel")) {
    Place(panel, bottom, Vector2(0, 190), Vector2(720, 60));
    Shade(panel, kDim);
    GameObject* text = Under(*panel, "SpectateText");
    if (text) engine::RectTransform::Of(*text).StretchToParent();
    Ink(text, 32);
  }
  // The kill feed: lines from the top down, newest first, out of sight under the results.
  if (GameObject* feed = Under(canvas, "KillFeed")) {
    Place(feed, topRight, Vector2(-30, -120), Vector2(520, 400));
    LineUp& line = feed->AddComponent<LineUp>();
    line.step = Vector2(0, -50);
    if (!feed->GetComponent<engine::CanvasGroup>()) feed->AddComponent<engine::CanvasGroup>();
    auto& quiet = feed->AddComponent<QuietUnderResults>();
    for (const char* name : kResultPanels)
      if (GameObject* panel = Under(canvas, name)) quiet.panels.emplace_back(panel);
  }
}

}  // namespace scenes::prophunt
