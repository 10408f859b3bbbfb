/*
 * Feeds simulated pointer and key input to the event system of an 800 x 600 app and checks which
 * object receives what, and in which order. Each test builds its widgets under the fixture's
 * canvas, then presses, moves and releases step by step or through the Tap and Drag shortcuts. Two
 * small components stand at the receiving end: one writes its callbacks down as strings so that a
 * whole sequence can be compared at once, the other moves its own rectangle, which shifts the
 * target while the pointer is still held. Handlers run inside the call that sends the input, so
 * results are read straight after it; Frame() is needed only where destroyed objects must be gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/app_fixture.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/screen.h"

namespace {

using engine::PointerEventData;
using engine::Vector2;

// Records every pointer event it receives, with drag deltas.
class Recorder : public engine::Component,
                 public engine::IPointerDownHandler,
                 public engine::IPointerUpHandler,
                 public engine::IPointerClickHandler,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler {
 public:
  std::vector<std::string> events;
  void OnPointerDown(PointerEventData&) override { events.push_back("down"); }
  void OnPointerUp(PointerEventData&) override { events.push_back("up"); }
  void OnPointerClick(PointerEventData&) override { events.push_back("click"); }
  void OnBeginDrag(PointerEventData&) override { events.push_back("begin"); }
  // Reports only the movement since the previous pointer event, so successive entries add up to
  // the whole path.
  void OnDrag(PointerEventData& d) override {
    events.push_back(fmt::format("drag {},{}", d.delta.x, d.delta.y));
  }
  // The press position is where the pointer went down, not where the drag passed its threshold, so
  // the pair gives the full extent of the gesture.
  void OnEndDrag(PointerEventData& d) override {
    events.push_back(fmt::format("end from {},{} at {},{}", d.pressPosition.x, d.pressPosition.y,
                                 d.position.x, d.position.y));
  }
};

// Moves its rectangle with the pointer, in canvas units (as the layout editor's handles do).
class Mover : public engine::Component,
              public engine::IBeginDragHandler,
              public engine::IDragHandler,
              public engine::IEndDragHandler {
 public:
  int begins = 0, ends = 0;
  void OnBeginDrag(PointerEventData&) override { ++begins; }
  // Deltas arrive in screen pixels while anchoredPosition is in canvas units, hence the division:
  // 10 pixels at scale factor 2 move the object 5 units. The factor comes from the root canvas, so
  // a nested canvas in between does not change the result. The object must sit under a canvas, as
  // the pointer is used unchecked.
  void OnDrag(PointerEventData& d) override {
    auto* canvas = gameObject().GetComponentInParent<engine::Canvas>();
    engine::RectTransform::Of(gameObject()).anchoredPosition +=
        d.delta / canvas->rootCanvas().scaleFactor;
  }
  void OnEndDrag(PointerEventData&) override { ++ends; }
};

// With the canvas left at one pixel per unit, the coordinates given to Box double as the pixel
// positions given to the event system, and the screen's centre is (400, 300). Y grows upwards.
class EventSystemTest : public testing_support::AppFixture {
 protected:
  EventSystemTest() {
    engine::SetScreenSize(app(), 800, 600);
    canvas_ = &engine::CreateCanvas(app(), "Canvas");
  }
  engine::EventSystem& events() { return engine::EventSystem::Of(app()); }
  engine::GameObject& root() { return canvas_->gameObject(); }

  // An image with its bottom-left corner at `at` (canvas units).
  engine::Image& Box(engine::GameObject& parent, const std::string& name, Vector2 at,
                     Vector2 size) {
    engine::Image& image = engine::CreateImage(parent, name);
    auto& rt = engine::RectTransform::Of(image.gameObject());
    // Both anchors in the parent's bottom-left corner make sizeDelta the full size, and the pivot
    // at zero makes anchoredPosition the box's own bottom-left corner. A box at {100, 100} of size
    // {200, 200} therefore covers 100 to 300 on both axes.
    rt.anchorMin = rt.anchorMax = rt.pivot = Vector2(0);
    rt.anchoredPosition = at;
    rt.sizeDelta = size;
    return image;
  }

  engine::Canvas* canvas_;
};

// The back box covers 100 to 300 and the front one 150 to 350, so (200, 200) lies in both and
// (120, 120) in the back one alone. Each case changes only the front box and says whether it still
// takes the press. Full transparency does not stop a hit, whereas a scale of zero leaves no area
// to hit.
TEST_F(EventSystemTest, TopMostSiblingTakesThePressUnlessItCannotBeHit) {
  struct Case {
    const char* what;
    void (*change)(engine::Image& front);
    bool frontTakes;
  } cases[] = {
      {"front sibling on top", [](engine::Image&) {}, true},
      {"front sent to back",
       [](engine::Image& f) { engine::RectTransform::Of(f.gameObject()).SetAsFirstSibling(); },
       false},
      {"front inactive", [](engine::Image& f) { f.gameObject().SetActive(false); }, false},
      {"front image disabled", [](engine::Image& f) { f.SetEnabled(false); }, false},
      {"front not a raycast target", [](engine::Image& f) { f.raycastTarget = false; }, false},
      {"front in a group that lets rays through",
       [](engine::Image& f) {
         f.gameObject().AddComponent<engine::CanvasGroup>().blocksRaycasts = false;
       },
       false},
      {"front fully transparent", [](engine::Image& f) { f.color.a = 0; }, true},
      {"front scaled to nothing",
       [](engine::Image& f) { f.transform().localScale = engine::Vector3(0); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Image& back = Box(root(), "Back", {100, 100}, {200, 200});
    engine::Image& front = Box(root(), "Front", {150, 150}, {200, 200});
    auto& back_rec = back.gameObject().AddComponent<Recorder>();
    auto& front_rec = front.gameObject().AddComponent<Recorder>();
    c.change(front);
    EXPECT_EQ(events().Tap(Vector2(200, 200)),
              c.frontTakes ? &front.gameObject() : &back.gameObject());
    const std::vector<std::string> tapped = {"down", "up", "click"};
    // Both recorders are compared in full, so the box that loses the press must have received
    // nothing at all, not merely no click.
    EXPECT_EQ(front_rec.events, c.frontTakes ? tapped : std::vector<std::string>{});
    EXPECT_EQ(back_rec.events, c.frontTakes ? std::vector<std::string>{} : tapped);
    // Where only the back one lies, it takes the press either way.
    EXPECT_EQ(events().Raycast(Vector2(120, 120)), &back.gameObject());
    engine::Destroy(&back.gameObject());
    engine::Destroy(&front.gameObject());
    // Destroyed objects go away with the frame. Without it, the boxes of this case would still lie
    // under the points tested by the next one.
    Frame();
  }
  // Nothing is left at the shared point once the last pair has been removed.
  EXPECT_EQ(events().Raycast(Vector2(200, 200)), nullptr);
}

// Three overlapping images are ranked by the order of the canvas that draws them, with creation
// order deciding between equals. RaycastAll lists its hits from front to back, so the final
// ranking reads 10 (popup), 5 (lower), 0 (upper).
TEST_F(EventSystemTest, CanvasSortingOrderBeatsCreationOrderAndOverrideCanvasesRiseAbove) {
  engine::Image& lower = Box(root(), "Lower", {0, 0}, {400, 400});
  engine::Canvas& other = engine::CreateCanvas(app(), "Other");
  engine::Image& upper = Box(other.gameObject(), "Upper", {0, 0}, {400, 400});
  EXPECT_EQ(events().Raycast(Vector2(10, 10)), &upper.gameObject());  // created later
  canvas_->sortingOrder = 5;
  EXPECT_EQ(events().Raycast(Vector2(10, 10)), &lower.gameObject());

  // A nested canvas drawing on its own order climbs over the sorting of its parent.
  engine::Image& popup = Box(other.gameObject(), "Popup", {0, 0}, {50, 50});
  // Without a canvas of its own the popup shares order 0 with its parent, so it stays behind the
  // canvas at 5.
  EXPECT_EQ(events().Raycast(Vector2(10, 10)), &lower.gameObject());
  auto& popup_canvas = popup.gameObject().AddComponent<engine::Canvas>();
  popup_canvas.overrideSorting = true;
  popup_canvas.sortingOrder = 10;
  EXPECT_EQ(events().RaycastAll(Vector2(10, 10)),
            (std::vector<engine::GameObject*>{&popup.gameObject(), &lower.gameObject(),
                                              &upper.gameObject()}));
  other.SetEnabled(false);  // a disabled canvas hides its nested ones too
  EXPECT_EQ(events().RaycastAll(Vector2(10, 10)),
            (std::vector<engine::GameObject*>{&lower.gameObject()}));
}

// The hit object and the handler are different things here: Tap returns the innermost text that
// was hit, while the events land on the row two levels up, because neither text handles them.
TEST_F(EventSystemTest, EventsBubbleToTheNearestParentHandler) {
  engine::Image& row = Box(root(), "Row", {0, 0}, {300, 50});
  auto& row_rec = row.gameObject().AddComponent<Recorder>();
  engine::Text& label = engine::CreateText(row.gameObject(), "Label", "Room A");
  engine::Text& inner = engine::CreateText(label.gameObject(), "Inner", "4/10");

  EXPECT_EQ(events().Tap(inner.gameObject()), &inner.gameObject());
  EXPECT_EQ(row_rec.events, (std::vector<std::string>{"down", "up", "click"}));

  // Direct dispatch walks up the same way and reports who handled it.
  PointerEventData data;
  EXPECT_EQ(engine::SendPointerClick(inner.gameObject(), data), &row.gameObject());
  EXPECT_EQ(row_rec.events.back(), "click");
  // A disabled component does not count as a handler, and with no other one further up the walk
  // ends in null.
  row_rec.SetEnabled(false);
  EXPECT_EQ(engine::SendPointerClick(inner.gameObject(), data), nullptr);
}

TEST_F(EventSystemTest, ButtonAnswersATapOnItsLabelButNotWhenCovered) {
  engine::Button& button = engine::CreateButton(root(), "Play", "Play");
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });
  engine::GameObject& label = button.transform().Find("Text")->gameObject();
  // The label lies over the button and is what the ray hits, so the click has to climb one level
  // to reach the listener.
  EXPECT_EQ(events().Tap(button.gameObject()), &label);
  EXPECT_EQ(clicks, 1);

  engine::CreatePanel(root(), "Popup");  // a later sibling filling the canvas
  // The point is the same as before, but the panel is now in front. The button is not among the
  // panel's parents, so bubbling cannot bring the click back to it.
  events().Tap(button.gameObject());
  EXPECT_EQ(clicks, 1);
}

// The threshold lies above 4 pixels and at or below 12, measured from the press. The first delta
// is nevertheless 8, from 154 to 162, because deltas count from the last event and not from the
// press. The release at (170, 141) adds a final drag of 8 before up, click and end are sent, in
// that order.
TEST_F(EventSystemTest, DragBeginsPastTheThresholdAndReportsDeltasSinceTheLastEvent) {
  engine::Image& box = Box(root(), "Box", {100, 100}, {100, 100});
  auto& rec = box.gameObject().AddComponent<Recorder>();
  events().PointerDown(Vector2(150, 150));
  events().PointerMove(Vector2(154, 150));  // 4 px: still a press
  events().PointerMove(Vector2(154, 150));  // no movement: nothing
  events().PointerMove(Vector2(162, 150));  // 12 px from the press: the drag starts
  events().PointerMove(Vector2(162, 141));
  events().PointerUp(Vector2(170, 141));  // the release moves first
  // The same object took press and drag, so the release still clicks.
  EXPECT_EQ(rec.events,
            (std::vector<std::string>{"down", "begin", "drag 8,0", "drag 0,-9", "drag 8,0", "up",
                                      "click", "end from 150,150 at 170,141"}));
  EXPECT_FALSE(events().IsPointerPressed());
}

// Press and drag have different handlers here, the button and the window around it, which is the
// case where starting a drag cancels the press. Compare the previous test, where one object
// handles both and still gets its click.
TEST_F(EventSystemTest, DraggingAParentTakesThePressAwayFromTheButtonInside) {
  engine::Image& window = Box(root(), "Window", {0, 0}, {400, 400});
  auto& mover = window.gameObject().AddComponent<Mover>();
  engine::Button& button = engine::CreateButton(window.gameObject(), "Close", "X");
  int clicks = 0;
  button.onClick.AddListener([&] { ++clicks; });
  // Taken once, before anything moves: the button travels with the window, so asking for its
  // centre again later would give a different point.
  const Vector2 at = engine::ScreenRectOf(button.gameObject()).Center();

  events().PointerDown(at);
  EXPECT_TRUE(button.IsPressed());
  events().PointerMove(at + Vector2(30, 0));
  EXPECT_FALSE(button.IsPressed());  // it got its up when the drag began
  events().PointerMove(at + Vector2(40, 0));
  // The window followed the pointer, so the release is over the button again: still no click.
  events().PointerUp(at + Vector2(40, 0));
  EXPECT_EQ(clicks, 0);
  // The first move delivers 30 and the second 10, which makes 40 in all. The pixels kept back by
  // the threshold are not lost, so the window stays under the pointer.
  EXPECT_EQ(engine::RectTransform::Of(window.gameObject()).anchoredPosition, Vector2(40, 0));
  EXPECT_EQ(mover.begins, 1);
  EXPECT_EQ(mover.ends, 1);
}

TEST_F(EventSystemTest, DragMovesByPixelsOverTheCanvasScaleFactor) {
  canvas_->scaleFactor = 2;
  engine::Image& handle = Box(root(), "Handle", {50, 50}, {40, 40});  // pixels 100..180
  handle.gameObject().AddComponent<Mover>();
  const engine::Rect before = engine::ScreenRectOf(handle.gameObject());
  // A single step of 10 pixels is enough to start the drag and is delivered as one delta. It
  // becomes 5 canvas units, from 50 to 55, while the box on screen shifts by the same 10 pixels as
  // the pointer.
  events().Drag(Vector2(120, 120), Vector2(130, 120), /*steps=*/1);
  EXPECT_EQ(engine::RectTransform::Of(handle.gameObject()).anchoredPosition, Vector2(55, 50));
  EXPECT_FLOAT_EQ(engine::ScreenRectOf(handle.gameObject()).min.x, before.min.x + 10);
}

TEST_F(EventSystemTest, ReleasingOverAnotherObjectIsNoClick) {
  engine::Button& left = engine::CreateButton(root(), "Left", "L");
  engine::Button& right = engine::CreateButton(root(), "Right", "R");
  engine::RectTransform::Of(left.gameObject()).anchoredPosition = Vector2(-100, 0);
  engine::RectTransform::Of(right.gameObject()).anchoredPosition = Vector2(100, 0);
  // One counter serves both buttons, so a click on either of them would show up.
  int clicks = 0;
  left.onClick.AddListener([&] { ++clicks; });
  right.onClick.AddListener([&] { ++clicks; });
  events().PointerDown(engine::ScreenRectOf(left.gameObject()).Center());
  events().PointerUp(engine::ScreenRectOf(right.gameObject()).Center());
  EXPECT_EQ(clicks, 0);
  // The release goes to the button that was pressed even though the pointer is elsewhere,
  // otherwise it would stay pressed.
  EXPECT_FALSE(left.IsPressed());
}

// The listener swaps the panels while the tap is still being delivered, which puts the second
// button where the first one was. The tap must not carry on into the new button; only a separate
// second tap may press it.
TEST_F(EventSystemTest, APressStaysWithWhatItHitWhenTheTapSwapsPanels) {
  engine::Image& first = engine::CreatePanel(root(), "First");
  engine::Image& second = engine::CreatePanel(root(), "Second");
  second.gameObject().SetActive(false);
  engine::Button& next = engine::CreateButton(first.gameObject(), "Next", "Next");
  engine::Button& back = engine::CreateButton(second.gameObject(), "Back", "Back");
  std::vector<std::string> pressed;
  next.onClick.AddListener([&] {
    pressed.push_back("next");
    first.gameObject().SetActive(false);
    second.gameObject().SetActive(true);
  });
  back.onClick.AddListener([&] { pressed.push_back("back"); });
  events().Tap(next.gameObject());
  EXPECT_EQ(pressed, (std::vector<std::string>{"next"}));
  events().Tap(back.gameObject());
  EXPECT_EQ(pressed, (std::vector<std::string>{"next", "back"}));
}

TEST_F(EventSystemTest, FingersAreTrackedApart) {
  engine::Image& stick = Box(root(), "Stick", {0, 0}, {200, 200});
  auto& rec = stick.gameObject().AddComponent<Recorder>();
  engine::Button& fire = engine::CreateButton(root(), "Fire", "Fire");
  int shots = 0;
  fire.onClick.AddListener([&] { ++shots; });

  // Pointer 0 stays down on the stick while pointer 1 makes a complete tap elsewhere. The stick
  // must see neither the other finger's up nor its click, and its own release must still work
  // afterwards.
  events().PointerDown(Vector2(50, 50), /*pointerId=*/0);
  events().Tap(fire.gameObject(), /*pointerId=*/1);
  EXPECT_EQ(shots, 1);
  EXPECT_TRUE(events().IsPointerPressed(0));
  EXPECT_EQ(rec.events, (std::vector<std::string>{"down"}));
  events().PointerUp(Vector2(50, 50), 0);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"down", "up", "click"}));
}

// The track is 160 pixels wide for a range of 10, so x = 368 is 48 pixels in, or 0.3, giving 3,
// and x = 448 gives 8. Positions past the end are clamped to 10. The release at the same spot
// changes nothing and so fires no fourth event.
TEST_F(EventSystemTest, SliderFollowsThePointerAcrossItsRectangle) {
  engine::Slider& s = engine::CreateSlider(root(), "Volume", 0, 10, 0);  // pixels 320..480
  s.wholeNumbers = true;
  std::vector<float> fired;
  s.onValueChanged.AddListener([&](float v) { fired.push_back(v); });
  events().PointerDown(Vector2(368, 300));  // 30% across
  events().PointerMove(Vector2(448, 305));  // 80%
  events().PointerMove(Vector2(700, 305));  // past the end
  events().PointerUp(Vector2(700, 305));
  EXPECT_EQ(fired, (std::vector<float>{3, 8, 10}));

  s.interactable = false;
  // This point is near the low end, so a slider that still reacted would drop far below 10.
  events().Tap(Vector2(330, 300));
  EXPECT_FLOAT_EQ(s.value(), 10);
}

TEST_F(EventSystemTest, DropdownListOpensOnTopAndPicksTheTappedOption) {
  engine::Dropdown& d =
      engine::CreateDropdown(root(), "Region", {"eu", "us", "asia"});  // y 285..315
  engine::Button& under =
      engine::CreateButton(root(), "Under", "Under");  // where the list will hang
  // This puts the button's centre at y = 255, just beneath the dropdown, so the open list covers
  // it and a tap that fell through would be counted.
  engine::RectTransform::Of(under.gameObject()).anchoredPosition = Vector2(0, -45);
  int under_clicks = 0;
  under.onClick.AddListener([&] { ++under_clicks; });
  std::vector<int> fired;
  d.onValueChanged.AddListener([&](int v) { fired.push_back(v); });

  events().Tap(d.gameObject());
  ASSERT_TRUE(d.IsExpanded());
  // A Ref turns false once its object is freed, which lets the check after the frame tell that the
  // list is really gone.
  engine::Ref<engine::GameObject> list(d.List());
  ASSERT_EQ(list->transform().ChildCount(), 3);
  engine::GameObject& item1 = list->transform().GetChild(1).gameObject();
  EXPECT_EQ(item1.name(), "Item 1: us");
  events().Tap(item1);
  EXPECT_EQ(fired, (std::vector<int>{1}));
  // The caption, the event and the collapse all follow from the one tap, before any frame has run.
  EXPECT_EQ(d.captionText->text, "us");
  EXPECT_FALSE(d.IsExpanded());
  EXPECT_EQ(under_clicks, 0);
  Frame();
  EXPECT_FALSE(list);  // freed at the end of the frame

  // A tap anywhere else closes it without a choice.
  events().Tap(d.gameObject());
  ASSERT_TRUE(d.IsExpanded());
  // An empty spot still closes the list, since a blocker spans the screen while it is open. Once
  // it is closed, the button beneath can be tapped again.
  events().Tap(Vector2(10, 10));
  EXPECT_FALSE(d.IsExpanded());
  EXPECT_EQ(fired, (std::vector<int>{1}));
  events().Tap(under.gameObject());
  EXPECT_EQ(under_clicks, 1);

  // Destroyed while open, it takes its list and the screen-wide blocker with it.
  events().Tap(d.gameObject());
  ASSERT_TRUE(d.IsExpanded());
  engine::Destroy(&d.gameObject());
  Frame();
  events().Tap(under.gameObject());
  EXPECT_EQ(under_clicks, 2);
  // Only the other button remains under the canvas. A leftover blocker would have swallowed the
  // tap above, and a leftover list would raise this count.
  EXPECT_EQ(root().transform().ChildCount(), 1);
}

TEST_F(EventSystemTest, InputFieldTakesKeysWhileSelectedAndEndsEditWhenPressedAway) {
  engine::InputField& f = engine::CreateInputField(root(), "Name", "Your name");
  std::vector<std::string> ends;
  f.onEndEdit.AddListener([&](const std::string& s) { ends.push_back(s); });

  events().Tap(f.gameObject());
  EXPECT_TRUE(f.isFocused());
  EXPECT_EQ(events().currentSelectedGameObject(), &f.gameObject());
  events().SendText("Bob");
  events().SendBackspace();
  EXPECT_EQ(f.text(), "Bo");
  // Pressing away both ends the edit and clears the selection, so the text sent afterwards has no
  // receiver and the field keeps its content.
  events().Tap(Vector2(10, 10));
  EXPECT_FALSE(f.isFocused());
  EXPECT_EQ(events().currentSelectedGameObject(), nullptr);
  EXPECT_EQ(ends, (std::vector<std::string>{"Bo"}));
  events().SendText("x");
  EXPECT_EQ(f.text(), "Bo");

  events().Tap(f.gameObject());
  events().SendSubmit();
  // Submitting ends the edit as well, and the event fires even though the text has not changed
  // since the last time.
  EXPECT_EQ(ends, (std::vector<std::string>{"Bo", "Bo"}));
}

}  // namespace
