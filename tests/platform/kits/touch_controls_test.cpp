/*
 * Drives on-screen controls with synthetic pointer events and checks what reaches the app's input
 * and the images that show the control's state. The fixture builds a canvas holding one control;
 * the input tests set its fields, then send down, move and up events at offsets from its screen
 * centre. Buttons are read back by name, the stick and look area through named axes. No test
 * advances a frame, so the controls must write their input and sprites while the event is being
 * handled. The tint test skips the events and calls the animator directly.
 */
#include <gtest/gtest.h>

#include "support/app_fixture.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/kits/touch_controls.h"

namespace {

using engine::Vector2;

class TouchControlsTest : public testing_support::AppFixture {
 protected:
  // A control of `size` canvas units at the canvas centre, its animator image on child 0 (and
  // a second one on child 1).
  template <class Control, class Animator>
  Control& Make(const char* name, Animator** first, Animator** second = nullptr) {
    engine::GameObject& canvas = engine::CreateCanvas(app(), "Canvas").gameObject();
    engine::Image& base = engine::CreateImage(canvas, name);
    engine::RectTransform::Of(base.gameObject()).sizeDelta = Vector2(200);
    // Children are created in argument order, so `first` becomes child 0 and `second` child 1; a
    // null pointer simply creates no child.
    for (Animator** out : {first, second}) {
      if (!out) continue;
      engine::Image& look = engine::CreateImage(base.gameObject(), "Look");
      // The look lies over the base image, so it must not catch the pointer meant for the control
      // on the base.
      look.raycastTarget = false;
      *out = &look.gameObject().AddComponent<Animator>();
    }
    // The control is added last, when its animator children already exist.
    return base.gameObject().AddComponent<Control>();
  }
  engine::EventSystem& Events() { return engine::EventSystem::Of(app()); }
  Vector2 Centre(engine::Component& c) { return engine::ScreenRectOf(c.gameObject()).Center(); }
};

TEST_F(TouchControlsTest, AButtonHoldsItsInputFromPressToRelease) {
  kits::ButtonAnimator* look = nullptr;
  auto& fire = Make<kits::TouchButton>("Fire", &look);
  fire.buttonName = "Fire1";
  look->normal = engine::Sprite{"up"};
  look->pressed = engine::Sprite{"down"};
  Events().PointerDown(Centre(fire));
  EXPECT_TRUE(app().GetInput().GetButton("Fire1"));
  EXPECT_EQ(look->gameObject().GetComponent<engine::Image>()->sprite.name, "down");
  Events().PointerUp(Centre(fire));
  EXPECT_FALSE(app().GetInput().GetButton("Fire1"));
  EXPECT_EQ(look->gameObject().GetComponent<engine::Image>()->sprite.name, "up");
}

TEST_F(TouchControlsTest, AButtonHiddenWhileHeldLetsGo) {
  kits::ButtonAnimator* look = nullptr;
  auto& jump = Make<kits::TouchButton>("Jump", &look);
  jump.buttonName = "Jump";
  Events().PointerDown(Centre(jump));
  // No PointerUp is sent, so the release has to come from the deactivation itself.
  jump.gameObject().SetActive(false);
  EXPECT_FALSE(app().GetInput().GetButton("Jump")) << "no button stuck down behind a panel";
}

TEST_F(TouchControlsTest, AJoystickWritesItsClampedDeflectionAndReturnsToZero) {
  kits::JoystickAnimator *base = nullptr, *knob = nullptr;
  auto& stick = Make<kits::TouchJoystick>("Stick", &base, &knob);
  stick.radius = 100;
  base->idle = knob->idle = engine::Sprite{"idle"};
  base->active = knob->active = engine::Sprite{"active"};
  const Vector2 at = Centre(stick);
  Events().PointerDown(at);
  EXPECT_EQ(knob->gameObject().GetComponent<engine::Image>()->sprite.name, "active");
  Events().PointerMove(at + Vector2(50, 0));
  // Deflection is measured from the press point, not summed over moves: 60 of a radius of 100
  // gives 0.6, where adding both moves would give 1.1.
  Events().PointerMove(at + Vector2(60, 0));
  EXPECT_NEAR(app().GetInput().GetAxis("Horizontal"), 0.6f, 1e-4f);
  EXPECT_NEAR(app().GetInput().GetAxis("Vertical"), 0.0f, 1e-4f);
  // 300 over a radius of 100 would be 3, so the clamp has to bring it down to 1.
  Events().PointerMove(at + Vector2(0, 300));
  EXPECT_NEAR(app().GetInput().GetAxis("Vertical"), 1.0f, 1e-4f) << "clamped to the unit disc";
  Events().PointerUp(at + Vector2(0, 300));
  EXPECT_EQ(app().GetInput().GetAxis("Horizontal"), 0.0f);
  EXPECT_EQ(app().GetInput().GetAxis("Vertical"), 0.0f);
  EXPECT_EQ(base->gameObject().GetComponent<engine::Image>()->sprite.name, "idle");
}

TEST_F(TouchControlsTest, AJoystickReachesInCanvasUnitsAndItsKnobFollows) {
  kits::JoystickAnimator *base = nullptr, *knob = nullptr;
  auto& stick = Make<kits::TouchJoystick>("Stick", &base, &knob);
  stick.gameObject().GetComponentInParent<engine::Canvas>()->scaleFactor = 2;
  stick.radius = 100;
  stick.knobTravel = 40;
  // Taken after the scale factor is set, so the centre matches the canvas as the events will see
  // it.
  const Vector2 at = Centre(stick);
  Events().PointerDown(at);
  Events().PointerMove(at + Vector2(0, 60));
  Events().PointerMove(at + Vector2(0, 100));
  EXPECT_NEAR(app().GetInput().GetAxis("Vertical"), 0.5f, 1e-4f)
      << "100 pixels on a canvas drawn twice as large are 50 units";
  // The knob moves by deflection times knobTravel: 0.5 * 40 = 20 canvas units.
  EXPECT_EQ(engine::RectTransform::Of(knob->gameObject()).anchoredPosition, Vector2(0, 20));
  Events().PointerUp(at + Vector2(0, 100));
  EXPECT_EQ(engine::RectTransform::Of(knob->gameObject()).anchoredPosition, Vector2(0, 0));
}

TEST_F(TouchControlsTest, ALookAreaTurnsDragsIntoThisFramesLookDeltas) {
  // With a null animator pointer the type cannot be deduced, so it is spelled out; the area gets
  // no look child.
  auto& area = Make<kits::TouchLookArea, kits::ButtonAnimator>("Look", nullptr);
  area.axisPerPixel = 0.5f;
  const Vector2 at = Centre(area);
  Events().PointerDown(at);
  Events().PointerMove(at + Vector2(20, 0));
  Events().PointerMove(at + Vector2(30, -10));
  // Steps of 20 and 10 pixels make 30, times 0.5 per pixel is 15; vertically -10 * 0.5 = -5.
  EXPECT_NEAR(app().GetInput().GetAxis("Mouse X"), 15.0f, 1e-4f) << "both moves add up";
  EXPECT_NEAR(app().GetInput().GetAxis("Mouse Y"), -5.0f, 1e-4f);
  Events().PointerUp(at + Vector2(30, -10));
}

TEST_F(TouchControlsTest, AnimatorsKeepTheirTintAcrossStates) {
  kits::ButtonAnimator* look = nullptr;
  Make<kits::TouchButton>("Fire", &look);
  look->SetColor(engine::Color(1, 0, 0, 0.4f));
  look->SetPressed(true);
  // The alpha of 0.4 is compared too, so a state change may swap the sprite but must leave the
  // whole colour alone.
  EXPECT_EQ(look->gameObject().GetComponent<engine::Image>()->color, engine::Color(1, 0, 0, 0.4f));
}

}  // namespace
