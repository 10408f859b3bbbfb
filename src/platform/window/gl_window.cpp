#include "platform/window/gl_window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <fmt/format.h>

namespace window {

std::unique_ptr<GlWindow> GlWindow::Open(const WindowConfig& config, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = fmt::format("no display for the game window: {}", SDL_GetError());
    return nullptr;
  }
  // With no X11 or Wayland display SDL falls back to drawing off screen: a game nobody sees.
  // That is only wanted when asked for by name (SDL_VIDEODRIVER).
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    const char* display = SDL_getenv("DISPLAY");
    *error = fmt::format("no display for the game window: no X11 display at DISPLAY={} and no "
                         "Wayland display",
                         display ? display : "(unset)");
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
  if (config.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  std::unique_ptr<GlWindow> w(new GlWindow());
  w->window_ = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                config.width, config.height, flags);
  if (!w->window_) {
    *error = fmt::format("cannot open a {}x{} window: {}", config.width, config.height, SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    *error = fmt::format("no OpenGL 3.3 core context: {}", SDL_GetError());
    return nullptr;  // the destructor closes the window
  }
  if (epoxy_gl_version() < 33) {
    *error = fmt::format("OpenGL 3.3 is needed, the driver offers {}.{}", epoxy_gl_version() / 10,
                         epoxy_gl_version() % 10);
    return nullptr;
  }
  SDL_GL_SetSwapInterval(config.vsync ? 1 : 0);
  // Video (and with it the GL driver) stays up once a window has worked: reloading the driver
  // for every window costs a tenth of a second and leaves the driver's own allocations behind.
  static const bool kept_up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  (void)kept_up;
  return w;
}

GlWindow::~GlWindow() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int GlWindow::width() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int GlWindow::height() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

void GlWindow::Swap() { SDL_GL_SwapWindow(window_); }

}  // namespace window
