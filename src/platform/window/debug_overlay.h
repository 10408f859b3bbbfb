#pragma once
// The F3 debug overlay (Dear ImGui over the game's frame): frame time, draw calls, round trip
// to the server, room, actor number and whether this client is the room's master.
#include <memory>
#include <string>

union SDL_Event;

namespace window {

class GlWindow;

struct OverlayStats {
  double frameMs = 0;
  int drawCalls = 0;
  bool connected = false;
  double roundTripMs = -1;  // below 0: not measured
  std::string room;         // empty: in no room
  int actor = -1;
  bool master = false;
};

// The overlay's lines, as drawn (tests read them).
std::string OverlayText(const OverlayStats& stats);

class DebugOverlay {
 public:
  // Needs the window's GL context current; null with *error when ImGui cannot start.
  static std::unique_ptr<DebugOverlay> Create(GlWindow& window, std::string* error);
  ~DebugOverlay();
  DebugOverlay(const DebugOverlay&) = delete;
  DebugOverlay& operator=(const DebugOverlay&) = delete;

  void Toggle() { visible_ = !visible_; }
  bool Visible() const { return visible_; }
  // While shown, ImGui sees events first; true when it wants this one for itself.
  bool Handle(const SDL_Event& event);
  // Draws over what is on screen now (after the scene and the UI), when shown.
  void Draw(const OverlayStats& stats);

 private:
  DebugOverlay() = default;
  bool visible_ = false;
};

}  // namespace window
