#pragma once
// Where the screens between play sit on a match canvas: the round result (heading, the two
// sides' round counts, a row of round icons under each), the leaderboard's round icons, the
// game result's two badges, the draw and rematch notices, the spectating label (a strip above
// the advert banner, clear of the result), and the kill feed (a column of lines at the top
// right, put out of sight while a result or the leaderboard is up). Only what the canvas holds
// is placed.
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/component.h"

namespace engine {
class GameObject;
}

namespace scenes::prophunt {

// Keeps the shown children of its object in a line, `step` apart: from the top down (a
// column, each child's centre half a step below the previous one's) or centred on the
// object's middle (a row). Cards come and go while the screens are up.
class LineUp : public engine::Component {
 public:
  enum class From { Top, Centre };
  engine::Vector2 step{0, -64};
  From from = From::Top;

  void LateUpdate() override;
};

void LayOutResultScreens(engine::GameObject& canvas);

}  // namespace scenes::prophunt
