/*
 * Builds a small text panel of frame and connection numbers and draws it with Dear ImGui over the
 * finished frame. Create sets up the ImGui context and its SDL and OpenGL backends, which the
 * destructor takes down in reverse. In between, Handle passes input to ImGui and Draw runs one
 * whole ImGui frame; both do nothing while the overlay is hidden.
 */
#include "platform/window/debug_overlay.h"

#include <SDL.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <fmt/format.h>

#include "platform/window/gl_window.h"

namespace window {

// The text stops at the first thing that is missing: without a connection it ends at the server
// line, and without a room it has no actor line. A frame of 16.67 ms shows as 60 fps, and a time
// of 0 shows 0 fps instead of dividing by it.
std::string OverlayText(const OverlayStats& s) {
  std::string text = fmt::format("frame {:.2f} ms ({:.0f} fps)\ndraw calls {}\n", s.frameMs,
                                 s.frameMs > 0 ? 1000.0 / s.frameMs : 0.0, s.drawCalls);
  if (!s.connected) return text + "server: not connected\n";
  text += s.roundTripMs >= 0 ? fmt::format("round trip {:.0f} ms\n", s.roundTripMs)
                             : std::string("round trip: not measured yet\n");
  if (s.room.empty()) return text + "room: none\n";
  return text + fmt::format("room {}\nactor {}{}\n", s.room, s.actor, s.master ? " (master)" : "");
}

std::unique_ptr<DebugOverlay> DebugOverlay::Create(GlWindow& window, std::string* error) {
  // One ImGui context per process: the game has one window.
  if (ImGui::GetCurrentContext()) {
    *error = "the debug overlay is already open";
    return nullptr;
  }
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the game
  if (!ImGui_ImplSDL2_InitForOpenGL(window.sdl(), window.glContext()) ||
      !ImGui_ImplOpenGL3_Init("#version 330 core")) {
    *error = "the debug overlay could not start Dear ImGui";
    ImGui::DestroyContext();
    return nullptr;
  }
  return std::unique_ptr<DebugOverlay>(new DebugOverlay());
}

DebugOverlay::~DebugOverlay() {
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
}

bool DebugOverlay::Handle(const SDL_Event& event) {
  if (!visible_) return false;
  ImGui_ImplSDL2_ProcessEvent(&event);
  const ImGuiIO& io = ImGui::GetIO();
  const bool mouse = event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                     event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL;
  // Keys reach ImGui but are never reported as taken, so the game still gets them while the
  // overlay is up.
  return mouse && io.WantCaptureMouse;
}

void DebugOverlay::Draw(const OverlayStats& stats) {
  if (!visible_) return;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_Always);
  ImGui::SetNextWindowBgAlpha(0.6f);
  ImGui::Begin("Debug (F3)", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::TextUnformatted(OverlayText(stats).c_str());
  ImGui::End();
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace window
