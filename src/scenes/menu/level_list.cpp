/*
 * Builds the level-selection grid: one sized rect under the given screen, filled row by row with
 * square buttons centred on its origin. Each button gets its own face, number text, marker bar and
 * three stars, and a LevelSelection component that is handed pointers to these children. A button
 * is assembled while inactive and switched on last, so the wiring must stay between the two
 * SetActive calls.
 */
#include "scenes/menu/level_list.h"

#include <string>

#include "menus/level_selection.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"

namespace scenes::menu {

namespace {

constexpr int kPerRow = 6;
// A 180 button in a 220 cell leaves a gap of 40 between neighbours.
constexpr float kCell = 220, kButton = 180;
const engine::Color kPlayable(0.25f, 0.55f, 0.9f, 1), kStarColor(1, 0.82f, 0.15f, 1);

// Sets only position and size; anchors and pivot stay as the object's creator left them.
engine::RectTransform& Place(engine::GameObject& o, float x, float y, float w, float h) {
  engine::RectTransform& rt = engine::RectTransform::Of(o);
  rt.anchoredPosition = engine::Vector2(x, y);
  rt.sizeDelta = engine::Vector2(w, h);
  return rt;
}

}  // namespace

void BuildLevelButtons(engine::GameObject& screen, int count) {
  engine::GameObject& grid = engine::CreateRect(screen, "LevelGrid").gameObject();
  Place(grid, 0, -40, kCell * kPerRow, kCell * 2);
  // Rounds up so a part-filled row counts: 7 levels give (7 + 5) / 6 = 2 rows, and 0 give none.
  const int rows = (count + kPerRow - 1) / kPerRow;
  for (int i = 0; i < count; ++i) {
    const int row = i / kPerRow, col = i % kPerRow;
    // Centres the columns on x = 0: column 0 lands at -550 and column 5 at 550.
    const float x = (static_cast<float>(col) - (kPerRow - 1) / 2.0f) * kCell;
    // Row 0 is the highest: with two rows the centres are at 110 and -110.
    const float y = ((rows - 1) / 2.0f - static_cast<float>(row)) * kCell;
    engine::Button& button = engine::CreateButton(grid, "Level" + std::to_string(i + 1), "");
    engine::GameObject& b = button.gameObject();
    Place(b, x, y, kButton, kButton);
    // Built asleep so the selection wakes with every field filled.
    b.SetActive(false);
    auto* image = b.GetComponent<engine::Image>();
    if (!image) image = &b.AddComponent<engine::Image>();
    image->color = engine::Color(0.85f, 0.87f, 0.9f, 1);
    engine::Text& number = engine::CreateText(b, "LevelText", "");
    number.alignment = engine::TextAnchor::MiddleCenter;
    number.fontSize = 56;
    number.color = engine::Color(0.1f, 0.12f, 0.16f, 1);
    Place(number.gameObject(), 0, 18, kButton, 90);
    // Shown for playable levels: a coloured frame under the number.
    engine::Image& lock = engine::CreateImage(b, "Lock");
    lock.color = kPlayable;
    lock.raycastTarget = false;
    Place(lock.gameObject(), 0, -kButton / 2 + 6, kButton, 12);
    auto& selection = b.AddComponent<menus::LevelSelection>();
    // Zero-based, while the object's name counts from one: "Level1" carries levelNo 0.
    selection.levelNo = i;
    selection.levelText = &number;
    selection.Lock = &lock.gameObject();
    // A locked button is greyed by its disabled look; both backgrounds are the plain face.
    for (int s = 0; s < 3; ++s) {
      engine::Image& star = engine::CreateImage(b, "Star" + std::to_string(s), engine::Sprite{"ui/star"});
      star.color = kStarColor;
      star.raycastTarget = false;
      // Centres at -48, 0 and 48; at 42 wide the stars stay 6 apart.
      Place(star.gameObject(), -48.0f + 48.0f * static_cast<float>(s), -44, 42, 42);
      star.gameObject().SetActive(false);
      selection.stars.push_back(&star.gameObject());
    }
    b.SetActive(true);
  }
}

}  // namespace scenes::menu
