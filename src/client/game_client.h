#pragma once
// The game a person plays: one window, the player's App starting in the first scene, its room
// client on the embedded server (or a room server at --server), the studio service in-process
// (or at --studio), bots in the same process when asked, the frame loop on wall time (vsync
// paces it; physics keeps its fixed step inside App::Frame), sound, links handed to the
// desktop, and the F3 debug overlay.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/room/client.h"

namespace engine {
class App;
}
namespace room {
class EmbeddedServer;
}
namespace studio {
class StudioService;
}
namespace render {
class SceneRenderer;
class UiRenderer;
}  // namespace render
namespace window {
class AudioDevice;
class DebugOverlay;
class EventPump;
class GlWindow;
class Mixer;
}  // namespace window

namespace client {

class BotFill;
class LinkOpener;

struct ClientOptions {
  std::filesystem::path profile;  // empty: the player's default profile
  std::string server;             // HOST:PORT; empty: the embedded server
  std::string studio;             // HOST:PORT of the studio HTTP service; empty: in-process
  std::string fontPath;           // empty: the packaged fonts
  int width = 1280, height = 720;
  bool fullscreen = false;
  bool hidden = false;  // tests and screenshots
  bool vsync = true;
  bool sound = true;
  int bots = 0;       // bots that join the player's room once it is in one
  uint64_t seed = 0;  // 0: from the clock
};

// "1280x720" into sizes. False for anything else or a side outside 1..16384.
bool ParseWindowSize(const std::string& text, int* width, int* height);

class GameClient {
 public:
  // Null with *error naming what is missing (display, OpenGL 3.3, content file, server address).
  static std::unique_ptr<GameClient> Start(ClientOptions options, std::string* error);
  ~GameClient();
  GameClient(const GameClient&) = delete;
  GameClient& operator=(const GameClient&) = delete;

  // One frame of `dt` wall seconds: desktop events, the player's frame, the bots', sound,
  // links, drawing and the swap. False once the game should end (quit, window closed).
  // `draw` false skips drawing and the swap (fast-forwarding a match for screenshots).
  bool Frame(double dt, bool draw = true);
  // Draws the present state and reads it back (RGBA, top row first) without showing it.
  std::vector<uint8_t> Capture();
  // Frames on wall time until the game ends; the exit status.
  int Run();

  // A first-person view is live and no pause panel is open: the pointer is captured.
  bool WantsCapture();
  // Esc: the match's pause (or, paused, its resume) button, as a tap on it.
  void Escape();

  engine::App& App() { return *app_; }
  window::GlWindow& Window() { return *window_; }
  window::EventPump& Events() { return *pump_; }
  window::Mixer& Sound() { return *mixer_; }
  BotFill& Bots() { return *bots_; }
  LinkOpener& Links() { return *links_; }
  window::DebugOverlay* Overlay() { return overlay_.get(); }
  int DrawCalls() const { return drawCalls_; }
  // A connection to the server the player's App uses (for more devices in this process).
  const room::Connector& ServerConnector() const { return connector_; }
  // The in-process studio service; null when --studio points elsewhere.
  studio::StudioService* Studio() { return studio_.get(); }

 private:
  GameClient() = default;
  void Draw();
  void OpenNewLinks();

  ClientOptions options_;
  std::unique_ptr<window::GlWindow> window_;
  std::unique_ptr<render::SceneRenderer> scene_;
  std::unique_ptr<render::UiRenderer> ui_;
  std::unique_ptr<room::EmbeddedServer> embedded_;
  std::unique_ptr<studio::StudioService> studio_;
  std::unique_ptr<engine::App> app_;
  std::unique_ptr<window::EventPump> pump_;
  std::unique_ptr<window::Mixer> mixer_;
  std::unique_ptr<window::AudioDevice> audio_;
  std::unique_ptr<window::DebugOverlay> overlay_;
  std::unique_ptr<BotFill> bots_;
  std::unique_ptr<LinkOpener> links_;
  room::Connector connector_;
  size_t linksSeen_ = 0;
  double frameMs_ = 0;
  int drawCalls_ = 0;
};

}  // namespace client
