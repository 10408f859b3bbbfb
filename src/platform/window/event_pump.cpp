/*
 * Drains SDL's queue and routes each event by state: while the pointer is captured the mouse
 * drives the look axes and the fire and zoom buttons, otherwise it acts as a single touch for the
 * UI. Held scancodes live in keys_, from which the movement axes are recomputed. Pump settles
 * capture and text entry once the queue is empty, a step that feeding Handle directly does not
 * run. Quitting only raises a flag that Pump reports.
 */
#include "platform/window/event_pump.h"

#include <SDL.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/engine/app.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/screen.h"
#include "platform/window/gl_window.h"

namespace window {

std::string buttons::Emote(int number) {
  return fmt::format("Emote{}", number);
}

namespace {

// Keys that hold a button while down.
const char* HeldButton(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_R: return buttons::kReload;
    case SDL_SCANCODE_SPACE: return buttons::kJump;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return buttons::kSprint;
    case SDL_SCANCODE_V: return buttons::kMelee;
    case SDL_SCANCODE_G: return buttons::kDrop;
    case SDL_SCANCODE_ESCAPE: return buttons::kCancel;
    default: return nullptr;
  }
}

// WASD and the arrows: the keys that write the movement axes.
bool MovesKey(int scancode) {
  switch (scancode) {
    case SDL_SCANCODE_W: case SDL_SCANCODE_A: case SDL_SCANCODE_S: case SDL_SCANCODE_D:
    case SDL_SCANCODE_UP: case SDL_SCANCODE_DOWN: case SDL_SCANCODE_LEFT: case SDL_SCANCODE_RIGHT:
      return true;
    default: return false;
  }
}

bool Held(const std::set<int>& keys, std::initializer_list<int> any) {
  for (int k : any)
    if (keys.count(k)) return true;
  return false;
}

// Whether a press on `hit` reaches a control (a backdrop image under the pointer does not).
bool TakesPress(engine::GameObject* hit) {
  return hit && (engine::FindEventHandler<engine::IPointerDownHandler>(hit) ||
                 engine::FindEventHandler<engine::IPointerClickHandler>(hit));
}

}  // namespace

// Gives the App its screen size at once rather than at the first resize event; without a window
// the App's own size stands.
EventPump::EventPump(engine::App& app, GlWindow* window) : app_(app), window_(window) {
  if (window_) Resize(window_->width(), window_->height());
}

bool EventPump::Pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) Handle(e);
  UpdateCapture();
  return !quit_;
}

void EventPump::Handle(const SDL_Event& e) {
  if (overlayFirst && overlayFirst(e)) return;
  engine::App::Scope scope(app_);
  switch (e.type) {
    case SDL_QUIT: quit_ = true; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: Key(e.key.keysym.scancode, e.type == SDL_KEYDOWN, e.key.repeat != 0); break;
    case SDL_TEXTINPUT: engine::EventSystem::Of(app_).SendText(e.text.text); break;
    case SDL_MOUSEMOTION: {
      engine::Input& in = app_.GetInput();
      // Motion is added to the axis, so several events in one pump sum: xrel 3 then 5 adds 0.8 at
      // 0.1 per pixel. Y is subtracted because SDL counts it downwards.
      if (captured_) {
        in.SetAxis("Mouse X", in.GetAxis("Mouse X") + e.motion.xrel * kMouseAxisPerPixel);
        in.SetAxis("Mouse Y", in.GetAxis("Mouse Y") - e.motion.yrel * kMouseAxisPerPixel);
        break;
      }
      float x, y;
      ToScreen(e.motion.x, e.motion.y, &x, &y);
      in.mousePosition = engine::Vector2(x, y);
      // Only a drag is reported to the UI; moving with the button up just updates mousePosition.
      if (pointerDown_) engine::EventSystem::Of(app_).PointerMove(engine::Vector2(x, y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      MouseButton(e.button.button, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
      break;
    case SDL_MOUSEWHEEL: {
      engine::Input& in = app_.GetInput();
      // A wheel notch is a tap: pressed this frame, let go at once so the next notch presses again.
      if (e.wheel.y != 0) {
        const char* b = e.wheel.y > 0 ? buttons::kNextWeapon : buttons::kPreviousWeapon;
        in.PressButton(b);
        in.held.erase(b);
      }
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // The event carries the window's size, which can differ from the drawable size the
          // screen uses, so the window is asked when there is one.
          if (window_)
            Resize(window_->width(), window_->height());
          else
            Resize(e.window.data1, e.window.data2);
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Focus(false); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: Focus(true); break;
        case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
        default: break;
      }
      break;
    default: break;
  }
}

// Records the key before anything else so the axes see the new state. Autorepeat stops after that,
// or a held key would press its button again and again; releases stop after letting their button
// go.
void EventPump::Key(int scancode, bool down, bool repeat) {
  engine::Input& in = app_.GetInput();
  if (down) {
    keys_.insert(scancode);
  } else {
    keys_.erase(scancode);
  }
  // Other keys leave the axes alone: an on-screen joystick held meanwhile keeps its deflection.
  if (MovesKey(scancode)) UpdateAxes();
  if (repeat) {
    // Held keys repeat; only editing keys act again.
    if (down && scancode == SDL_SCANCODE_BACKSPACE) engine::EventSystem::Of(app_).SendBackspace();
    return;
  }
  if (const char* b = HeldButton(scancode)) down ? in.PressButton(b) : in.ReleaseButton(b);
  if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_4) {
    // SDL numbers these scancodes in a row: key 3 gives 2 + 1, so Emote3.
    const std::string b = buttons::Emote(scancode - SDL_SCANCODE_1 + 1);
    down ? in.PressButton(b) : in.ReleaseButton(b);
  }
  if (!down) return;
  engine::EventSystem& events = engine::EventSystem::Of(app_);
  switch (scancode) {
    case SDL_SCANCODE_BACKSPACE: events.SendBackspace(); break;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: events.SendSubmit(); break;
    case SDL_SCANCODE_ESCAPE:
      // Without this flag UpdateCapture would take the pointer back at the end of the same pump,
      // as wantsCapture may still say yes. The pointer is free before onEscape runs.
      released_ = true;
      SetCaptured(false);
      if (onEscape) onEscape();
      break;
    case SDL_SCANCODE_F3:
      if (onToggleOverlay) onToggleOverlay();
      break;
    default: break;
  }
}

void EventPump::UpdateAxes() {
  engine::Input& in = app_.GetInput();
  // Opposite keys cancel (D with A gives 1 - 1 = 0) and two keys for one direction still count
  // once.
  auto axis = [&](std::initializer_list<int> plus, std::initializer_list<int> minus) {
    return (Held(keys_, plus) ? 1.0f : 0.0f) - (Held(keys_, minus) ? 1.0f : 0.0f);
  };
  in.SetAxis("Horizontal",
             axis({SDL_SCANCODE_D, SDL_SCANCODE_RIGHT}, {SDL_SCANCODE_A, SDL_SCANCODE_LEFT}));
  in.SetAxis("Vertical", axis({SDL_SCANCODE_W, SDL_SCANCODE_UP}, {SDL_SCANCODE_S, SDL_SCANCODE_DOWN}));
}

void EventPump::MouseButton(int button, bool down, int x, int y) {
  engine::Input& in = app_.GetInput();
  if (captured_) {
    const char* b = button == SDL_BUTTON_LEFT ? buttons::kFire
                    : button == SDL_BUTTON_RIGHT ? buttons::kZoom
                                                 : nullptr;
    if (b) down ? in.PressButton(b) : in.ReleaseButton(b);
    return;
  }
  if (button != SDL_BUTTON_LEFT) return;
  float sx, sy;
  ToScreen(x, y, &sx, &sy);
  const engine::Vector2 at(sx, sy);
  in.mousePosition = at;
  engine::EventSystem& events = engine::EventSystem::Of(app_);
  if (down) {
    // A click on the game view (nothing under it that takes a press) takes the pointer back
    // after Esc.
    if (released_ && wantsCapture && wantsCapture() && !TakesPress(events.Raycast(at))) {
      // This press is spent on capturing: it neither fires nor touches the UI. Its release then
      // arrives captured and merely lets go of Fire.
      released_ = false;
      SetCaptured(true);
      return;
    }
    // Pairs each PointerUp with an earlier PointerDown; a release whose press went elsewhere is
    // ignored.
    pointerDown_ = true;
    events.PointerDown(at);
  } else if (pointerDown_) {
    pointerDown_ = false;
    events.PointerUp(at);
  }
}

void EventPump::UpdateCapture() {
  // A pump without focus also counts as not wanting, so it clears an earlier Esc and the pointer
  // can be captured again once focus returns.
  const bool want = wantsCapture && wantsCapture() && focused_;
  if (!want) released_ = false;  // the next first-person view captures again
  SetCaptured(want && !released_);
  // Text entry is on while an input field is selected (the desktop may show its IME for it).
  engine::GameObject* selected = engine::EventSystem::Of(app_).currentSelectedGameObject();
  const bool text = selected != nullptr && !captured_;
  if (text != textInput_) {
    textInput_ = text;
    text ? SDL_StartTextInput() : SDL_StopTextInput();
  }
}

void EventPump::SetCaptured(bool on) {
  if (on == captured_) return;
  captured_ = on;
  engine::Input& in = app_.GetInput();
  // Once the mouse belongs to the UI, its releases no longer reach Fire and Zoom, so they would
  // stay held.
  if (!on) {
    in.ReleaseButton(buttons::kFire);
    in.ReleaseButton(buttons::kZoom);
  }
  // The reverse case: a touch still down would never see its release, so it is ended where the
  // pointer last was.
  if (pointerDown_ && on) {
    pointerDown_ = false;
    engine::EventSystem::Of(app_).PointerUp(in.mousePosition);
  }
  if (window_) SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void EventPump::Resize(int width, int height) {
  // A window dragged down to nothing still has a screen of one pixel: canvases divide by it.
  engine::SetScreenSize(app_, static_cast<float>(std::max(width, 1)),
                        static_cast<float>(std::max(height, 1)));
}

void EventPump::Focus(bool focused) {
  // A repeated notice is dropped, so the App hears of a pause or resume once per change.
  if (focused == focused_) return;
  focused_ = focused;
  if (!focused) {
    // Keys held while another window takes the keyboard never come up here.
    keys_.clear();
    UpdateAxes();
    engine::Input& in = app_.GetInput();
    // Loops over a copy, since releasing may change in.held.
    for (const std::string& b : std::set<std::string>(in.held)) in.ReleaseButton(b);
    SetCaptured(false);
  }
  app_.NotifyApplicationPause(!focused);
}

void EventPump::ToScreen(int x, int y, float* sx, float* sy) const {
  float scale = 1.0f;
  float height = 0;
  if (window_) {
    int ww = 0, wh = 0;
    SDL_GetWindowSize(window_->sdl(), &ww, &wh);
    // Mouse positions come in window units. With a window 1280 wide and a 2560x1440 drawable the
    // scale is 2, so (100, 50) becomes (200, 1340) after the flip.
    if (ww > 0) scale = static_cast<float>(window_->width()) / static_cast<float>(ww);
    height = static_cast<float>(window_->height());
  } else {
    height = engine::Screen::Of(app_).height;
  }
  *sx = static_cast<float>(x) * scale;
  *sy = height - static_cast<float>(y) * scale;
}

}  // namespace window
