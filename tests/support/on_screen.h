#pragma once
// What a player can reach on screen: every shown control and text of a canvas lies inside the
// screen and above the advert banner, which keeps the bottom of the screen for the life of the
// game.
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/ui/text.h"

namespace test_support {

// The banner's height in reference units (a 1920x1080 canvas at scale 1).
inline constexpr float kBannerUnits = 80;

inline int ExpectShownUiOnScreenAboveTheBanner(engine::GameObject& root, float width,
                                               float height) {
  int checked = 0;
  std::function<void(engine::GameObject&)> visit = [&](engine::GameObject& o) {
    if (!o.ActiveInHierarchy()) return;
    const auto* text = o.GetComponent<engine::Text>();
    if (o.GetComponent<engine::Selectable>() || (text && !text->text.empty())) {
      ++checked;
      const engine::Rect r = engine::ScreenRectOf(o);
      EXPECT_GE(r.min.x, 0) << o.name();
      EXPECT_LE(r.max.x, width) << o.name();
      EXPECT_LE(r.max.y, height) << o.name();
      EXPECT_GE(r.min.y, kBannerUnits) << o.name() << " lies under the advert banner";
    }
    for (engine::Transform* child : o.transform().Children()) visit(child->gameObject());
  };
  visit(root);
  return checked;
}

}  // namespace test_support
