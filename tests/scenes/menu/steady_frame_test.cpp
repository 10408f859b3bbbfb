// A steady frame allocates nothing: the menu scene left alone, its gun shop open, and a pointer
// moving over a crowded canvas. Every operator new of the test thread is counted.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "support/menu_scene_fixture.h"
#include "platform/engine/camera.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/slider.h"

namespace {

// Each thread has its own flag and counter, so work on other threads neither adds to a measurement
// nor needs a lock. Both start from constants, so operator new can use them at any time, even
// before main.
thread_local bool counting = false;
thread_local long allocations = 0;

}  // namespace

// Replaces the global operator new for the whole test program, which is how allocations inside the
// engine and the standard library are seen. malloc may return null for a size of 0, while operator
// new must return a valid pointer, so at least one byte is requested.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (counting) ++allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The forms that come with it, so every pair meets the same free (the aligned ones stay). Kept
// out of line: inlined, the compiler would see free() take what operator new returned.
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Counts like the throwing form but hands a failed malloc back as null, as nothrow callers
  // expect.
  if (counting) ++allocations;
  return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
  // Passing the request on to the single-object form counts an array once and keeps one place that
  // calls malloc.
  return operator new(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  // Memory from the replaced operator new comes from malloc, so it has to go back through free. A
  // null pointer is fine, since free ignores it.
  std::free(p);
}
// The size is not needed, because free knows the block's length by itself.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace {

// Heap allocations made by `body` on this thread.
template <class F>
long AllocationsIn(F&& body) {
  // Starts from zero for each measurement. Counting goes off before the result is returned, so
  // what the caller's check allocates afterwards is left out.
  allocations = 0;
  counting = true;
  body();
  counting = false;
  return allocations;
}

// Owns a new, uniquely named folder and deletes it with its contents. In each test it is declared
// before the device or store that uses it, so it is destroyed after them.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp writes the real name over the six X characters, so it needs a writable string. If it
    // fails, path_ stays empty and the tests stop at their first ASSERT.
    std::string templ = (std::filesystem::temp_directory_path() / "steady-XXXXXX").string();
    if (mkdtemp(templ.data())) path_ = templ;
  }
  ~ScratchDir() {
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

menu_test::DeviceOptions OnDisk(const ScratchDir& dir) {
  menu_test::DeviceOptions o;
  // The path is copied into the lambda, so the options do not refer to the ScratchDir object. Its
  // folder must still exist when the store is opened.
  o.settings = [path = dir.path()] { return engine::OpenSettingsStore(path); };
  return o;
}

TEST(SteadyFrame, TheMenuHomeScreenAllocatesNothing) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  menu_test::Device d(OnDisk(dir));
  d.Advance(2.0);  // every component started, every cache grown
  EXPECT_EQ(AllocationsIn([&] { d.Advance(5.0); }), 0);
}

TEST(SteadyFrame, TheOpenGunShopAllocatesNothing) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  menu_test::Device d(OnDisk(dir));
  // The taps run before the measurement, since opening panels may allocate. Only the open shop at
  // rest is measured.
  d.Tap("Home/Play");
  d.Tap("ModeSelection/Online");
  d.Advance(0.5);
  // Without this check the test could pass while measuring some other screen.
  ASSERT_TRUE(d.Shown(d.menu().GunSelectionMultiplayer));
  // A second wait after the shop is up lets its first frames allocate what they need outside the
  // count.
  d.Advance(2.0);
  EXPECT_EQ(AllocationsIn([&] { d.Advance(5.0); }), 0);
}

TEST(SteadyFrame, WritingTheValueAKeyHoldsAllocatesNothing) {
  ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::unique_ptr<engine::SettingsStore> store = engine::OpenSettingsStore(dir.path());
  // Keys past the short-string size: a key copied into the pending changes would allocate.
  const std::string number = "AKeyLongerThanAShortString", fraction = "AnotherLongKeyForAFloat";
  const std::string text = "AThirdLongKeyForAString";
  // The first round may allocate: it creates the three keys and saves them. The counted round then
  // writes the same values again and must find nothing to change.
  store->SetInt(number, 3);
  store->SetFloat(fraction, 0.25f);
  store->SetString(text, "short");
  store->Save();
  EXPECT_EQ(AllocationsIn([&] {
              store->SetInt(number, 3);
              store->SetFloat(fraction, 0.25f);
              store->SetString(text, "short");
              store->Save();
            }),
            0);
  store->SetInt(number, 4);  // a change is still kept
  store->Save();
  // Closes this store before the folder is opened again, so the 4 read below must come from the
  // disk.
  store.reset();
  EXPECT_EQ(engine::OpenSettingsStore(dir.path())->GetInt(number), 4);
}

TEST(SteadyFrame, PointerMovesOverThreeHundredImagesAllocateNothing) {
  engine::App app;
  engine::App::Scope scope(app);
  engine::Canvas& canvas = engine::CreateCanvas(app, "Canvas");
  // Lays the images out in 15 rows of 20, 40 units apart and 36 wide, so they stand close without
  // overlapping. Image 21, for example, is in column 1 of row 1, at x = 40 - 400 = -360 and y = 40
  // - 300 = -260.
  for (int i = 0; i < 300; ++i) {
    engine::Image& image = engine::CreateImage(canvas.gameObject(), "Image" + std::to_string(i));
    engine::RectTransform& rt = engine::RectTransform::Of(image.gameObject());
    rt.anchoredPosition = engine::Vector2(static_cast<float>(i % 20) * 40 - 400,
                                          static_cast<float>(i / 20) * 40 - 300);
    rt.sizeDelta = engine::Vector2(36, 36);
  }
  engine::Slider& slider = engine::CreateSlider(canvas.gameObject(), "Slider", 0, 1, 0.5f);
  engine::RectTransform::Of(slider.gameObject()).sizeDelta = engine::Vector2(600, 40);
  app.Frame(0.02);

  engine::EventSystem& events = engine::EventSystem::Of(app);
  const engine::Vector2 from = engine::ScreenRectOf(slider.gameObject()).Center();
  // The pointer stays down until PointerUp below, so the moves are made with the slider pressed.
  events.PointerDown(from);
  // One pass first: each object's first component lookup fills its cache once.
  for (int i = 0; i < 50; ++i)
    events.PointerMove(from + engine::Vector2(static_cast<float>(i) * 4 - 100, 0));
  // i % 50 goes twice over the offsets of the first pass, from -100 to 96 in steps of 4, so no
  // position is new during the count. The result is kept and checked after the pointer is up.
  const long moves = AllocationsIn([&] {
    for (int i = 0; i < 100; ++i)
      events.PointerMove(from + engine::Vector2(static_cast<float>(i % 50) * 4 - 100, 0));
  });
  events.PointerUp(from);
  EXPECT_EQ(moves, 0);
}

TEST(SteadyFrame, FindingTheMainCameraAllocatesNothing) {
  engine::App app;
  engine::App::Scope scope(app);
  // The camera is created after 200 other objects, so the lookup is measured in an app with plenty
  // to search through.
  for (int i = 0; i < 200; ++i) app.Objects().Create("Thing" + std::to_string(i));
  engine::Ref<engine::GameObject> eye = app.Objects().Create("Eye");
  eye->SetTag("MainCamera");
  engine::Camera& camera = eye->AddComponent<engine::Camera>();
  // This first lookup is outside the count, so anything it sets up once is not held against the
  // loop below.
  ASSERT_EQ(engine::Camera::Main(), &camera);
  EXPECT_EQ(AllocationsIn([&] {
              for (int i = 0; i < 100; ++i) EXPECT_EQ(engine::Camera::Main(), &camera);
            }),
            0);
  // The lookup must follow the enabled flag both ways, so a remembered camera cannot be returned
  // after it is switched off.
  camera.SetEnabled(false);
  EXPECT_EQ(engine::Camera::Main(), nullptr);
  camera.SetEnabled(true);
  EXPECT_EQ(engine::Camera::Main(), &camera);
}

}  // namespace
