#pragma once
// A desktop window with an OpenGL 3.3 core context (SDL2, functions loaded by libepoxy).
#include <memory>
#include <string>

struct SDL_Window;

namespace window {

struct WindowConfig {
  std::string title = "Prop Hunt";
  int width = 1280;
  int height = 720;
  bool fullscreen = false;
  bool hidden = false;  // tests and screenshots draw without showing a window
  bool vsync = true;
};

class GlWindow {
 public:
  // Null with *error naming what is missing: no display, no OpenGL 3.3 core context.
  static std::unique_ptr<GlWindow> Open(const WindowConfig& config, std::string* error);
  ~GlWindow();
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  // Drawable size in pixels (differs from the window size on high-density screens).
  int width() const;
  int height() const;
  void Swap();
  SDL_Window* sdl() const { return window_; }
  void* glContext() const { return context_; }  // SDL_GLContext

 private:
  GlWindow() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
};

}  // namespace window
