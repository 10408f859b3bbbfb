#pragma once
// Turns the desktop's events into what an App reads: keys and mouse into engine::Input (axes and
// buttons), the pointer into the UI event system (the mouse is a touch: on-screen controls work
// with it), typed UTF-8 text into the selected input field, the window size into the App's
// screen, focus changes into the application-pause notification.
//
// While the pointer is captured (playing) mouse motion is the look delta and the buttons fire
// and zoom; otherwise the mouse is the UI's pointer.
#include <functional>
#include <set>
#include <string>

union SDL_Event;

namespace engine {
class App;
}

namespace window {

class GlWindow;

// Look degrees per pixel are the look kit's sensitivity times this.
inline constexpr float kMouseAxisPerPixel = 0.1f;

// The engine's button names the keyboard and mouse press (the kits read the same names).
namespace buttons {
inline constexpr const char* kFire = "Fire";
inline constexpr const char* kZoom = "Zoom";
inline constexpr const char* kReload = "Reload";
inline constexpr const char* kJump = "Jump";
inline constexpr const char* kSprint = "Sprint";
inline constexpr const char* kMelee = "Melee";
inline constexpr const char* kDrop = "Drop";
inline constexpr const char* kNextWeapon = "NextWeapon";
inline constexpr const char* kPreviousWeapon = "PreviousWeapon";
inline constexpr const char* kCancel = "Cancel";  // Esc
// Number keys 1..4: "Emote1".."Emote4".
std::string Emote(int number);
}  // namespace buttons

class EventPump {
 public:
  // `window` may be null (events then come only from Handle); both outlive the pump.
  EventPump(engine::App& app, GlWindow* window);

  // Asked once per pump: whether the game wants the pointer captured now (a first-person view
  // is live). Esc lets it go until the next click on the game view.
  std::function<bool()> wantsCapture;
  // Called on Esc (after the "Cancel" button is pressed), on F3, and when focus is lost (false)
  // or regained (true).
  std::function<void()> onEscape;
  std::function<void()> onToggleOverlay;
  // The overlay sees every event first; true when it took it.
  std::function<bool(const SDL_Event&)> overlayFirst;

  // Drains the desktop's queue. False once the window was closed (or SDL_QUIT came).
  bool Pump();
  // One event, as Pump does for each.
  void Handle(const SDL_Event& event);

  bool Captured() const { return captured_; }
  bool QuitRequested() const { return quit_; }
  bool Focused() const { return focused_; }

 private:
  void Key(int scancode, bool down, bool repeat);
  void MouseButton(int button, bool down, int x, int y);
  void UpdateAxes();
  void UpdateCapture();
  void SetCaptured(bool on);
  void Resize(int width, int height);
  void Focus(bool focused);
  // Window pixels (y down) to screen coordinates (y up, drawable pixels).
  void ToScreen(int x, int y, float* sx, float* sy) const;

  engine::App& app_;
  GlWindow* window_;
  std::set<int> keys_;  // scancodes held
  bool captured_ = false;
  bool released_ = false;  // Esc let the pointer go
  bool quit_ = false;
  bool focused_ = true;
  bool pointerDown_ = false;
  bool textInput_ = false;
};

}  // namespace window
