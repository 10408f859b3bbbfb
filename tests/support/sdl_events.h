/*
 * Each helper zero-fills an SDL_Event, sets the fields for its type and queues a copy, so the
 * program sees it only when it next polls. Pushing does not update SDL's own device state:
 * SDL_GetKeyboardState and SDL_GetMouseState stay as they were.
 */
#pragma once
// Real SDL events for a window, pushed into SDL's queue as the desktop would deliver them.
#include <SDL.h>

#include <string>

namespace test_support {

inline bool PushKey(Uint32 window, SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = window;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  // The keycode follows the current keyboard layout, while the scancode names the physical key.
  e.key.keysym.sym = SDL_GetKeyFromScancode(code);
  // SDL_PushEvent gives 0 when an event filter drops the event and a negative value on failure;
  // both return false.
  return SDL_PushEvent(&e) == 1;
}

inline bool PushMotion(Uint32 window, int x, int y, int dx, int dy) {
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = window;
  e.motion.x = x;
  e.motion.y = y;
  // Relative motion is the caller's to supply; it is not derived from x and y.
  e.motion.xrel = dx;
  e.motion.yrel = dy;
  return SDL_PushEvent(&e) == 1;
}

// x, y in window pixels, y down.
inline bool PushButton(Uint32 window, Uint8 button, bool down, int x, int y) {
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = window;
  e.button.button = button;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  return SDL_PushEvent(&e) == 1;
}

inline bool PushText(Uint32 window, const std::string& utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = window;
  // The event holds a fixed array, so longer text is cut to fit with its terminator.
  SDL_strlcpy(e.text.text, utf8.c_str(), sizeof(e.text.text));
  return SDL_PushEvent(&e) == 1;
}

inline bool PushWindowEvent(Uint32 window, SDL_WindowEventID what, int a = 0, int b = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window;
  e.window.event = what;
  // Their meaning depends on `what`: width and height for SDL_WINDOWEVENT_RESIZED, for example.
  e.window.data1 = a;
  e.window.data2 = b;
  return SDL_PushEvent(&e) == 1;
}

}  // namespace test_support
