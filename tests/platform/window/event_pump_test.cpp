// Real SDL events, pushed into the queue of a window under Xvfb, reach the App as a player's
// keys, mouse and typing.
#include "platform/window/event_pump.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/engine/app.h"
#include "platform/engine/component.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/world.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/screen.h"
#include "platform/window/gl_window.h"
#include "support/sdl_events.h"
#include "support/xvfb_display.h"

namespace {

// Keeps each pause argument in order of arrival, so a test can check both how often the App was
// paused or resumed and in which direction.
class PauseProbe : public engine::Component {
 public:
  void OnApplicationPause(bool paused) override { calls.push_back(paused); }
  std::vector<bool> calls;
};

class EventPumpTest : public ::testing::Test {
 protected:
  // The order matters: the window comes first because the pump is given its pointer, and the queue
  // is emptied before a pump exists. The scope stays open while the canvas, controls and probe are
  // created in app_. The closing Frame() means that a test body starts on an App that has already
  // run once.
  void SetUp() override {
    auto& display = test_support::XvfbDisplay::Shared();
    ASSERT_TRUE(display.ok()) << display.error();
    std::string error;
    window_ = window::GlWindow::Open({.width = 400, .height = 300, .hidden = true, .vsync = false},
                                     &error);
    ASSERT_TRUE(window_) << error;
    // Flushing drops just what is already in SDL's queue, so the pending system events are
    // gathered into it first.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own opening events
    engine::App::Scope scope(app_);
    pump_ = std::make_unique<window::EventPump>(app_, window_.get());
    engine::Canvas& canvas = engine::CreateCanvas(app_, "Canvas");
    button_ = &engine::CreateButton(canvas.gameObject(), "Go", "Go");
    Place(button_->gameObject(), -100, 0);
    button_->onClick.AddListener([this] { ++clicks_; });
    field_ = &engine::CreateInputField(canvas.gameObject(), "Name", "Your name");
    Place(field_->gameObject(), 100, 0);
    probe_ = &app_.Objects().Create("Probe")->AddComponent<PauseProbe>();
    app_.Frame(0.016);
  }

  static void Place(engine::GameObject& o, float x, float y) {
    engine::RectTransform& rt = engine::RectTransform::Of(o);
    rt.anchoredPosition = engine::Vector2(x, y);
    rt.sizeDelta = engine::Vector2(300, 120);
  }
  // The centre of `o` in window pixels (y down).
  SDL_Point Centre(const engine::GameObject& o) {
    const engine::Vector2 c = engine::ScreenRectOf(o).Center();
    // Screen rectangles have y running up while SDL's mouse events have it running down, hence the
    // flip: in the 300 pixel high window a centre at y 100 becomes 200. The casts drop fractions
    // of a pixel.
    return {static_cast<int>(c.x), window_->height() - static_cast<int>(c.y)};
  }

  Uint32 Id() { return SDL_GetWindowID(window_->sdl()); }
  // An ASSERT in a helper returns from the helper alone. A failed push is still recorded as a
  // failure, but the calling test runs on.
  void Key(SDL_Scancode code, bool down) { ASSERT_TRUE(test_support::PushKey(Id(), code, down)); }
  void Tap(SDL_Scancode code) {
    Key(code, true);
    Key(code, false);
  }
  void Motion(int x, int y, int dx, int dy) {
    ASSERT_TRUE(test_support::PushMotion(Id(), x, y, dx, dy));
  }
  // The default position is the middle of the 400 by 300 window, for presses whose place doesn't
  // matter.
  void Button(Uint8 button, bool down, SDL_Point at = {200, 150}) {
    ASSERT_TRUE(test_support::PushButton(Id(), button, down, at.x, at.y));
  }
  void Click(SDL_Point at) {
    Button(SDL_BUTTON_LEFT, true, at);
    Button(SDL_BUTTON_LEFT, false, at);
  }
  void Text(const char* utf8) { ASSERT_TRUE(test_support::PushText(Id(), utf8)); }
  // `a` and `b` fill the event's two data values, which are the new width and height for a size
  // change and stay 0 for the focus and close events.
  void WindowEvent(SDL_WindowEventID what, int a = 0, int b = 0) {
    ASSERT_TRUE(test_support::PushWindowEvent(Id(), what, a, b));
  }
  // Pumps and runs a frame, as the client does; the input is read before the frame ends it.
  engine::Input Step() {
    // A pump that reports the end fails the test here, which is why the test that closes the
    // window calls Pump() directly.
    EXPECT_TRUE(pump_->Pump());
    // Taken by value, so callers can still ask about this frame's presses and deltas after Frame()
    // has moved the App's own input on.
    engine::Input seen = app_.GetInput();
    app_.Frame(0.016);
    return seen;
  }

  // Members are destroyed in reverse order, so the pump goes before the App and the window it was
  // given. Keep the window and App declared above it.
  std::unique_ptr<window::GlWindow> window_;
  engine::App app_;
  std::unique_ptr<window::EventPump> pump_;
  // These three point at components created in app_ by SetUp(); the fixture doesn't own them.
  engine::Button* button_ = nullptr;
  engine::InputField* field_ = nullptr;
  PauseProbe* probe_ = nullptr;
  int clicks_ = 0;
};

TEST_F(EventPumpTest, KeysDriveTheMovementAxesAndButtons) {
  struct Row {
    std::vector<SDL_Scancode> held;
    float horizontal, vertical;
  } rows[] = {
      {{SDL_SCANCODE_W}, 0, 1},
      {{SDL_SCANCODE_S}, 0, -1},
      {{SDL_SCANCODE_W, SDL_SCANCODE_S}, 0, 0},
      {{SDL_SCANCODE_A}, -1, 0},
      {{SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP}, 1, 1},
      {{}, 0, 0},
  };
  // Each row lets its keys go and runs a frame before the next one, so no key carries over. W with
  // S gives 1 - 1 = 0, and the last row, with no key held, checks that both axes are back at rest.
  for (const Row& r : rows) {
    for (SDL_Scancode k : r.held) Key(k, true);
    const engine::Input in = Step();
    EXPECT_EQ(in.GetAxis("Horizontal"), r.horizontal) << r.held.size();
    EXPECT_EQ(in.GetAxis("Vertical"), r.vertical) << r.held.size();
    for (SDL_Scancode k : r.held) Key(k, false);
    Step();
  }
  struct Press {
    SDL_Scancode key;
    std::string button;
  } presses[] = {{SDL_SCANCODE_SPACE, "Jump"},   {SDL_SCANCODE_R, "Reload"},
                 {SDL_SCANCODE_LSHIFT, "Sprint"}, {SDL_SCANCODE_1, "Emote1"},
                 {SDL_SCANCODE_4, "Emote4"},      {SDL_SCANCODE_ESCAPE, "Cancel"}};
  // Each button is followed through three frames: the press reports down, a frame without new
  // events reports held but no longer down, and the release reports up and not held.
  for (const Press& p : presses) {
    Key(p.key, true);
    engine::Input in = Step();
    EXPECT_TRUE(in.GetButtonDown(p.button)) << p.button;
    in = Step();
    EXPECT_TRUE(in.GetButton(p.button)) << p.button << " is held while the key is";
    EXPECT_FALSE(in.GetButtonDown(p.button)) << p.button;
    Key(p.key, false);
    in = Step();
    EXPECT_TRUE(in.GetButtonUp(p.button)) << p.button;
    EXPECT_FALSE(in.GetButton(p.button)) << p.button;
  }
}

TEST_F(EventPumpTest, KeysOtherThanMovementLeaveAHeldJoysticksAxesAlone) {
  // Set straight on the App's input without an SDL event, so the pump has to leave a value it
  // didn't write in place.
  app_.GetInput().SetAxis("Vertical", 0.7f);  // an on-screen joystick pushed forward
  Key(SDL_SCANCODE_SPACE, true);
  EXPECT_EQ(Step().GetAxis("Vertical"), 0.7f) << "jumping while walking keeps walking";
  Key(SDL_SCANCODE_SPACE, false);
  EXPECT_EQ(Step().GetAxis("Vertical"), 0.7f);
  Key(SDL_SCANCODE_S, true);
  EXPECT_EQ(Step().GetAxis("Vertical"), -1.0f) << "a movement key takes over";
  // The key overwrote the joystick's 0.7, so its release leaves 0 and doesn't bring the old value
  // back.
  Key(SDL_SCANCODE_S, false);
  EXPECT_EQ(Step().GetAxis("Vertical"), 0.0f);
}

TEST_F(EventPumpTest, ACapturedMouseLooksFiresAndZoomsUntilEscLetsItGo) {
  int escapes = 0;
  // The callback says yes for the whole test, so whenever the mouse is free below, it is the
  // pump's own state that holds the capture back.
  pump_->wantsCapture = [] { return true; };
  pump_->onEscape = [&] { ++escapes; };
  Step();
  ASSERT_TRUE(pump_->Captured());
  // The positions are both 0 on purpose, since a captured mouse counts by its deltas. Two motions
  // in one frame add up: 10 + 5 = 15 across, and -20 + 0 down, which reads as 20 up.
  Motion(0, 0, 10, -20);
  Motion(0, 0, 5, 0);
  engine::Input in = Step();
  EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 15 * window::kMouseAxisPerPixel);
  EXPECT_FLOAT_EQ(in.GetAxis("Mouse Y"), 20 * window::kMouseAxisPerPixel) << "up is positive";
  EXPECT_EQ(Step().GetAxis("Mouse X"), 0) << "a look delta lasts one frame";

  // Neither button is released afterwards. Both are still down when Esc arrives, so the later
  // check on Fire shows that the pump itself ends the hold.
  Button(SDL_BUTTON_LEFT, true, Centre(button_->gameObject()));
  Button(SDL_BUTTON_RIGHT, true);
  in = Step();
  EXPECT_TRUE(in.GetButtonDown("Fire"));
  EXPECT_TRUE(in.GetButton("Zoom"));
  EXPECT_EQ(clicks_, 0) << "while playing the mouse is the gun, not a pointer";

  Tap(SDL_SCANCODE_ESCAPE);
  in = Step();
  EXPECT_FALSE(pump_->Captured());
  EXPECT_EQ(escapes, 1);
  EXPECT_FALSE(in.GetButton("Fire")) << "letting the pointer go lets the trigger go";
  Step();
  EXPECT_FALSE(pump_->Captured()) << "stays free until the player clicks the game";

  Click(Centre(button_->gameObject()));
  Step();
  EXPECT_EQ(clicks_, 1) << "a control takes the click";
  EXPECT_FALSE(pump_->Captured());
  // SDL's y runs down, so this point lies 20 pixels above the bottom edge.
  Click({200, 280});  // the game view, no control there
  Step();
  EXPECT_TRUE(pump_->Captured());
}

TEST_F(EventPumpTest, TheMouseIsATouchOnTheInterface) {
  Click(Centre(button_->gameObject()));
  Step();
  EXPECT_EQ(clicks_, 1);
  Click({5, 5});
  Step();
  EXPECT_EQ(clicks_, 1) << "nothing under the pointer";
  // Pressed on the button, dragged off and let go there: no click, as on a touch screen.
  SDL_Point c = Centre(button_->gameObject());
  // Press, drag and release are queued together and handled by a single Pump(), so the outcome
  // depends on the order of the events and not on a frame passing between them.
  Button(SDL_BUTTON_LEFT, true, c);
  Motion(c.x, c.y + 120, 0, 120);
  Button(SDL_BUTTON_LEFT, false, {c.x, c.y + 120});
  Step();
  EXPECT_EQ(clicks_, 1);
  Motion(33, 44, 0, 0);
  EXPECT_EQ(Step().mousePosition, engine::Vector2(33, 300 - 44)) << "screen y runs up";
}

TEST_F(EventPumpTest, TypedTextGoesToTheFocusedField) {
  std::string ended;
  field_->onEndEdit.AddListener([&](const std::string& s) { ended = s; });
  // The text is pumped while no field has focus, and it must be dropped, not kept for the field
  // that gets focus next.
  Text("ignored");  // nothing focused yet
  Step();
  EXPECT_EQ(field_->text(), "");
  Click(Centre(field_->gameObject()));
  Step();
  ASSERT_TRUE(field_->isFocused());
  Text("Zo");
  // One letter in two UTF-8 bytes. The backspace below has to remove a whole letter: taking one
  // byte would leave a broken sequence, and removing "y" first leaves "Zo" and both bytes.
  Text("\xC3\xAB");  // ë
  Text("y");
  Step();
  EXPECT_EQ(field_->text(), "Zo\xC3\xABy");
  Tap(SDL_SCANCODE_BACKSPACE);
  Step();
  EXPECT_EQ(field_->text(), "Zo\xC3\xAB");
  Tap(SDL_SCANCODE_RETURN);
  Step();
  EXPECT_EQ(ended, "Zo\xC3\xAB");
}

TEST_F(EventPumpTest, FocusLossPausesTheAppAndLetsGoOfHeldKeys) {
  pump_->wantsCapture = [] { return true; };
  // No release is ever pushed for these two keys. The axis and Sprint can return to rest only
  // because the pump lets go of held keys when focus is lost.
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_LSHIFT, true);
  Step();
  ASSERT_TRUE(pump_->Captured());
  WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  engine::Input in = Step();
  EXPECT_EQ(probe_->calls, std::vector<bool>{true});
  EXPECT_EQ(in.GetAxis("Vertical"), 0) << "the key's release goes to another window";
  EXPECT_FALSE(in.GetButton("Sprint"));
  EXPECT_FALSE(pump_->Captured()) << "the pointer is free for the other window";
  // Capture returns with the focus and needs no click, unlike after Esc.
  WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  Step();
  // The extra parentheses keep the macro from splitting the list at its comma.
  EXPECT_EQ(probe_->calls, (std::vector<bool>{true, false}));
  EXPECT_TRUE(pump_->Captured());
}

TEST_F(EventPumpTest, AWindowResizedToAFewPixelsKeepsAScreen) {
  for (auto [w, h] : {std::pair{640, 360}, std::pair{3, 2}, std::pair{1, 1}}) {
    SDL_SetWindowSize(window_->sdl(), w, h);
    WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, w, h);
    Step();
    const engine::Screen& screen = engine::Screen::Of(app_);
    // The expected width is read back from the window instead of taken from `w`, so the check
    // holds whatever size the window really takes. The floor of 1 is the smallest screen allowed.
    EXPECT_EQ(screen.width, static_cast<float>(std::max(window_->width(), 1)));
    EXPECT_GE(screen.width, 1.0f);
    EXPECT_GE(screen.height, 1.0f);
    // A click in the corner has to pass through the interface even when the screen is a pixel or
    // so wide.
    Click({0, 0});
    Step();
  }
}

TEST_F(EventPumpTest, ASizeOfNothingIsAScreenOfOnePixel) {
  // This second pump drives the same App as pump_. With no window to ask, it has to use data1 and
  // data2, and 0 by 0 is raised to 1 by 1.
  window::EventPump bare(app_, nullptr);  // sizes come from the events themselves
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
  e.window.data1 = 0;
  e.window.data2 = 0;
  // Handed over directly, past SDL's queue, so no window id is needed.
  bare.Handle(e);
  EXPECT_EQ(engine::Screen::Of(app_).Size(), engine::Vector2(1, 1));
  app_.Frame(0.016);
}

TEST_F(EventPumpTest, ClosingTheWindowEndsThePump) {
  WindowEvent(SDL_WINDOWEVENT_CLOSE);
  EXPECT_FALSE(pump_->Pump());
}

}  // namespace
