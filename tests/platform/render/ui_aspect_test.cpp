/*
 * Lays out the real menu at several screen sizes and checks each control's rectangle, with no
 * window or renderer. For each size the test sets the screen, steps one frame, then
 * ForEachControl() walks the canvas tree and hands over each Selectable. One Device serves all
 * sizes, so a later size is laid out from the state the earlier one left.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/ui/selectable.h"
#include "support/menu_scene_fixture.h"

namespace {

// Visits a parent before its children and does not ask whether an object is active, so hidden
// panels are checked as well.
void ForEachControl(engine::GameObject& object, const std::function<void(engine::GameObject&)>& f) {
  if (object.GetComponent<engine::Selectable>()) f(object);
  for (engine::Transform* child : object.transform().Children()) ForEachControl(child->gameObject(), f);
}

// Every control of every menu panel (shown or not) lies on screen, from 4:3 to 21:9.
TEST(MenuLayout, EveryControlStaysOnScreenAcrossAspectRatios) {
  menu_test::Device device;
  engine::App::Scope scope(device.app());
  engine::GameObject* canvas = device.app().Objects().Find("MenuCanvas");
  ASSERT_NE(canvas, nullptr);
  struct Size {
    float w, h;
  };
  for (const Size s : {Size{640, 480}, Size{1280, 720}, Size{2560, 1080}, Size{1024, 768}}) {
    engine::SetScreenSize(device.app(), s.w, s.h);
    device.Frame();
    int controls = 0;
    ForEachControl(*canvas, [&](engine::GameObject& o) {
      ++controls;
      const engine::Rect r = engine::ScreenRectOf(o);
      EXPECT_GE(r.min.x, 0) << o.name() << " at " << s.w << "x" << s.h;
      EXPECT_GE(r.min.y, 0) << o.name() << " at " << s.w << "x" << s.h;
      EXPECT_LE(r.max.x, s.w) << o.name() << " at " << s.w << "x" << s.h;
      EXPECT_LE(r.max.y, s.h) << o.name() << " at " << s.w << "x" << s.h;
      // Big enough to hit with a mouse or a thumb.
      EXPECT_GE(r.Height(), 8.0f) << o.name() << " at " << s.w << "x" << s.h;
    });
    // Without this, a walk that found no controls would pass.
    EXPECT_GT(controls, 10);
  }
}

}  // namespace
