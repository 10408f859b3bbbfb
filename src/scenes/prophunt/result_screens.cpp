#include "scenes/prophunt/result_screens.h"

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
#include "scenes/prophunt/canvas_paths.h"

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
  Pin(o, Vector2(0.5f), at, Vector2(step * 6, step));
  LineUp& line = o->GetComponent<LineUp>() ? *o->GetComponent<LineUp>() : o->AddComponent<LineUp>();
  line.step = Vector2(step, 0);
  line.from = LineUp::From::Centre;
}

// A dark strip `lift` units above the screen's foot, its text filling it.
void Strip(GameObject* panel, const char* text_name, Vector2 size, float lift, int font) {
  if (!panel) return;
  Pin(panel, Vector2(0.5f, 0), Vector2(0, lift), size);
  Shade(panel, kDim);
  GameObject* text = Under(*panel, text_name);
  if (text) engine::RectTransform::Of(*text).StretchToParent();
  Ink(text, font);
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
  const Vector2 centre(0.5f), topRight(1, 1);

  // The sides' lists at the start: hunters on the left, props on the right, one row a player.
  if (GameObject* panel = Under(canvas, "TeamPanel")) {
    Shade(panel, kDim);
    for (const auto& [list, caption, title, x] :
         {std::tuple{"HunterContent", "HunterCaption", "Hunters", -300.0f},
          std::tuple{"PropContent", "PropCaption", "Props", 300.0f}}) {
      GameObject* column = Under(*panel, list);
      if (!column) continue;
      Pin(column, centre, Vector2(x, 20), Vector2(460, 480));
      column->AddComponent<LineUp>().step = Vector2(0, -58);
      engine::Text& heading = engine::CreateText(*panel, caption, title);
      Pin(&heading.gameObject(), centre, Vector2(x, 310), Vector2(460, 70));
      Ink(&heading.gameObject(), 48);
    }
  }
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
      Pin(&plate.gameObject(), centre, at, size);
      plate.transform().SetAsFirstSibling();
    }
    Row(Under(*panel, "RedTeamContent"), Vector2(-260, -130), 76);
    Row(Under(*panel, "BlueTeamContent"), Vector2(260, -130), 76);
    Pin(Under(*panel, "RedWinner"), centre, Vector2(-260, 20), Vector2(240, 160));
    Pin(Under(*panel, "BlueWinner"), centre, Vector2(260, 20), Vector2(240, 160));
  }
  // The leaderboard's round icons: a row over each side's column.
  if (GameObject* page = Under(canvas, "Leaderboard/TDM")) {
    Row(Under(*page, "RedRounds"), Vector2(-420, 334), 72);
    Row(Under(*page, "BlueRounds"), Vector2(420, 334), 72);
  }
  // Game result: the two sides' badges side by side.
  if (GameObject* panel = Under(canvas, "WinerLoserPanel")) {
    Shade(panel, kDim);
    Pin(Under(*panel, "DefineRedTeamWinner"), centre, Vector2(-300, 40), Vector2(320, 320));
    Pin(Under(*panel, "DefineBlueTeamWinner"), centre, Vector2(300, 40), Vector2(320, 320));
  }
  if (GameObject* panel = Under(canvas, "MatchDrawPanel")) {
    Shade(panel, kDim);
    Pin(Under(*panel, "Text"), centre, Vector2(0, 120), Vector2(1000, 140));
    Ink(Under(*panel, "Text"), 88);
  }
  // The rematch count and the spectating label: strips of their own above the banner, under
  // the results, not veils over the view.
  Strip(Under(canvas, "RematchPanel"), "RematchTimerTxt", Vector2(720, 64), 110, 36);
  Strip(Under(canvas, "SpectatePanel"), "SpectateText", Vector2(720, 60), 190, 32);
  // The kill feed: lines from the top down, newest first, out of sight under the results.
  if (GameObject* feed = Under(canvas, "KillFeed")) {
    Pin(feed, topRight, Vector2(-30, -120), Vector2(520, 400));
    LineUp& line = feed->AddComponent<LineUp>();
    line.step = Vector2(0, -50);
    if (!feed->GetComponent<engine::CanvasGroup>()) feed->AddComponent<engine::CanvasGroup>();
    auto& quiet = feed->AddComponent<QuietUnderResults>();
    for (const char* name : kResultPanels)
      if (GameObject* panel = Under(canvas, name)) quiet.panels.emplace_back(panel);
  }
}

}  // namespace scenes::prophunt
