// Counts this program's heap allocations while a steady UI frame draws.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas_group.h"
#include "ui_fixture.h"

namespace {
// Both atomics are constant-initialised, so an allocation made while other globals are still being
// constructed finds them ready. They are atomic because allocations may come from more than one
// thread.
std::atomic<bool> g_counting{false};
std::atomic<int> g_allocations{0};
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer owns operator new; it reports every allocation to a hook instead, the GL
// driver's too. Those are told apart by the libraries on the stack.
#include <dlfcn.h>
#include <execinfo.h>

#include <cstring>
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
namespace {
// Looks at up to 48 return addresses and asks dladdr which library holds each. One frame in a
// driver library is enough, so an allocation made deeper down on the driver's behalf is left out
// too.
bool InGlDriver() {
  void* frames[48];
  const int n = backtrace(frames, 48);
  for (int i = 0; i < n; ++i) {
    Dl_info info;
    if (dladdr(frames[i], &info) && info.dli_fname &&
        (std::strstr(info.dli_fname, "_dri.so") || std::strstr(info.dli_fname, "libGL") ||
         std::strstr(info.dli_fname, "libgallium") || std::strstr(info.dli_fname, "libLLVM")))
      return true;
  }
  return false;
}
// While counting is off this returns at once, so the rest of the run pays for no stack walk.
// Switching the flag off during the walk also keeps the hook from recursing into itself.
void OnMalloc(const volatile void*, size_t) {
  if (!g_counting.load(std::memory_order_relaxed)) return;
  g_counting = false;  // the stack walk may allocate
  if (!InGlDriver()) g_allocations.fetch_add(1);
  g_counting = true;
}
// The installer takes a pair of hooks; frees are not counted.
void OnFree(const volatile void*) {}
// Initialising this global runs the lambda before main, so the hooks are in place before the first
// test.
const int g_hooks = [] {
  void* warm[4];
  backtrace(warm, 4);  // loads the unwinder before any counting
  return __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
}();
}  // namespace
#else
namespace {
// malloc(0) may return null, but operator new must give a non-null pointer even for size 0, hence
// the 1. The count goes up before malloc, so a failed attempt counts as well.
void* Allocate(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators catches `new` and the standard containers across the program;
// direct malloc calls go uncounted in this build.
void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
// Allocate() takes its memory from malloc, so all forms of delete must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace ui_test {
namespace {

using SteadyFrame = UiFixture;

// The screen mixes best-fit text, an emoji, an open drop-down, a focused input field and a
// scrolling list, so the zero covers those drawing paths together.
TEST_F(SteadyFrame, DrawingAnUnchangedScreenAllocatesNothing) {
  engine::GameObject& panel = engine::CreatePanel(canvas(), "Panel").gameObject();
  panel.AddComponent<engine::CanvasGroup>().alpha = 0.9f;
  engine::Text& title = engine::CreateText(panel, "Title", "Rooms \xF0\x9F\x98\x8E");
  title.resizeTextForBestFit = true;
  Place(title.gameObject(), 20, 270, 300, 40);
  engine::Button& play = engine::CreateButton(panel, "Play", "Play");
  Place(play.gameObject(), 20, 220, 160, 40);
  engine::CreateDropdown(panel, "Mode", {"Prop Hunt", "Capture Area"}).Show();
  engine::InputField& name = engine::CreateInputField(panel, "Name", "Your name");
  Place(name.gameObject(), 200, 220, 200, 40);
  name.ActivateInputField();
  name.Type("Ann");
  engine::ScrollRect& list = engine::CreateScrollView(panel, "List");
  Place(list.gameObject(), 20, 20, 300, 120);
  for (int i = 0; i < 8; ++i) {
    engine::Button& row = engine::CreateButton(list.content->gameObject(), "Row", "Room " + std::to_string(i));
    Place(row.gameObject(), 0, -40.0f * static_cast<float>(i + 1), 300, 36);
  }
  engine::CreateSlider(panel, "Volume", 0, 1, 0.5f);
  engine::CreateToggle(panel, "Music", "Music");
  app().Frame(0.02);
  // Two uncounted draws come first, so what the renderer sets up once or grows on early frames is
  // already there.
  Draw();
  Draw();

  g_allocations = 0;
  g_counting = true;
  ui().Draw(app(), kWidth, kHeight);
  // Counting stops before the checks, since gtest may allocate while it evaluates or reports them.
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  // Guards against a false pass: an empty frame would allocate nothing either.
  EXPECT_GT(ui().LastFrame().instances, 50);
  EXPECT_LE(ui().LastFrame().drawCalls, 4);
}

}  // namespace
}  // namespace ui_test
