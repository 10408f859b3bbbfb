// The in-play HUD of the match scenes as the window draws it, read from its pixels: the clear
// scene (each pixel outside the HUD's own elements as the scene alone draws it), the crosshair
// at the centre, each shown touch control at its rectangle and each hidden one absent. The
// controls are worked with real SDL mouse events, and a control dragged in the layout editor is
// drawn at its new place after a restart with the same profile.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "client/client_driver.h"
#include "client/game_client.h"
#include "common/records.h"
#include "match/network_manager.h"
#include "platform/engine/app.h"
#include "platform/engine/camera.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/graphic.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/world.h"
#include "platform/kits/character_mover.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/render/frame_capture.h"
#include "platform/room/app_client.h"
#include "platform/window/event_pump.h"
#include "platform/window/gl_window.h"
#include "players/player_hunter.h"
#include "players/player_prop.h"
#include "scenes/settings/control_layout.h"
#include "sim/bot.h"
#include "sim/hands.h"
#include "support/sdl_events.h"
#include "support/first_scene.h"
#include "support/xvfb_display.h"

namespace {

using engine::Vector2;
using engine::Vector3;

constexpr double kDt = 1.0 / 30.0;
constexpr int kWidth = 960, kHeight = 540;

struct Rgb {
  int r, g, b;
  int Diff(const Rgb& o) const {
    return std::max({std::abs(r - o.r), std::abs(g - o.g), std::abs(b - o.b)});
  }
};

// A frame read back from the window (top row first), addressed in screen pixels, y up.
struct Picture {
  std::vector<uint8_t> rgba;
  Rgb At(int x, int y) const {
    x = std::clamp(x, 0, kWidth - 1);
    y = std::clamp(y, 0, kHeight - 1);
    const uint8_t* p = &rgba[(static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4];
    return {p[0], p[1], p[2]};
  }
};

class HudWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& display = test_support::XvfbDisplay::Shared();
    ASSERT_TRUE(display.ok()) << display.error();
    profile_ = std::filesystem::temp_directory_path() /
               ("hud_window_test_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(profile_);
  }
  void TearDown() override {
    Stop();
    std::filesystem::remove_all(profile_);
  }

  void Start(int bots = 0) {
    client::ClientOptions o;
    o.profile = profile_;
    o.width = kWidth;
    o.height = kHeight;
    o.hidden = true;
    o.vsync = false;
    o.sound = false;
    o.bots = bots;
    o.seed = 5;
    std::string error;
    driver_ = std::make_unique<client::ClientDriver>(o, &error);
    ASSERT_TRUE(driver_->ok()) << error;
    ASSERT_TRUE(test_support::PassFirstScene(driver_->client(), [&] { Frame(); }));
  }
  void Stop() {
    player_.reset();
    driver_.reset();
  }
  engine::App& App() { return driver_->app(); }
  void Frame() { driver_->Frame(); }
  bool Until(const std::function<bool()>& done, double seconds) { return driver_->Until(done, seconds); }

  // A device already in a room of `mode`, so the player joins second.
  void SomeoneFirst(const std::string& mode) { ASSERT_TRUE(driver_->FirstInRoom(mode)); }
  // The player's own taps through the menus into a room of `mode` (the simulator's bot does
  // them on the player's App), then the player's hands are off.
  void IntoRoom(const std::string& mode) {
    sim::BotPlan plan;
    plan.name = "Robin";
    plan.regionName = "Europe";
    plan.mode = mode;
    player_ = std::make_unique<sim::Bot>(App(), plan);
    player_->Begin();
    ASSERT_TRUE(Until([&] { return room::AppClient(App()).InRoom(); }, 90)) << player_->Doing();
    player_.reset();
  }
  match::NetworkManager* Match() { return match::NetworkManager::InstanceOf(App()); }
  // Playing, with nothing over the view.
  void UntilInPlay() {
    ASSERT_TRUE(Until(
        [&] {
          match::NetworkManager* m = Match();
          return m && m->state == common::GameState::Playing && m->localPlayer.Get() &&
                 !App().Objects().Find("WaitForPropsHidingPanel") &&
                 App().Objects().Find("ControllerButtons");
        },
        150))
        << "never in play";
    for (int i = 0; i < 3; ++i) Frame();
  }

  // The frame with and without every canvas: what the HUD draws and the bare scene under it.
  void Shoot(const std::string& name) {
    std::vector<engine::Canvas*> canvases;
    for (const auto& o : App().Objects().All())
      if (auto* c = o->GetComponent<engine::Canvas>(); c && c->IsActiveAndEnabled() && c->IsRootCanvas())
        canvases.push_back(c);
    for (auto* c : canvases) c->SetEnabled(false);
    bare_.rgba = driver_->client().Capture();
    for (auto* c : canvases) c->SetEnabled(true);
    hud_.rgba = driver_->client().Capture();
    std::filesystem::create_directories("hud_shots");
    std::string error;
    EXPECT_TRUE(render::WritePng("hud_shots/" + name + ".png", hud_.rgba, kWidth, kHeight, &error));
    EXPECT_TRUE(
        render::WritePng("hud_shots/" + name + "_bare.png", bare_.rgba, kWidth, kHeight, &error));
  }

  engine::GameObject* Control(const std::string& name) {
    engine::GameObject* controls = App().Objects().Find("ControllerButtons");
    engine::Transform* t = controls ? controls->transform().Find(name) : nullptr;
    return t ? &t->gameObject() : nullptr;
  }
  // Share of the pixels inside the disc inscribed in `r` that the HUD changed.
  double Changed(const engine::Rect& r) const {
    const Vector2 c = r.Center();
    const float radius = 0.45f * std::min(r.Width(), r.Height());
    int inside = 0, changed = 0;
    for (int y = static_cast<int>(c.y - radius); y <= static_cast<int>(c.y + radius); ++y)
      for (int x = static_cast<int>(c.x - radius); x <= static_cast<int>(c.x + radius); ++x) {
        if (glm::length(Vector2(x, y) - c) > radius || x < 0 || y < 0 || x >= kWidth || y >= kHeight)
          continue;
        ++inside;
        changed += hud_.At(x, y).Diff(bare_.At(x, y)) > 12;
      }
    return inside ? static_cast<double>(changed) / inside : 0;
  }

  // The crosshair at the centre: light strokes round a gap that shows the scene.
  void ExpectCrosshair() {
    const int cx = kWidth / 2, cy = kHeight / 2;
    const float scale = engine::RectTransform::Of(*App().Objects().Find("MatchCanvas"))
                            .gameObject().GetComponent<engine::Canvas>()->scaleFactor;
    const int arm = static_cast<int>(std::lround(12.25f * scale));  // mid-stroke, canvas units
    for (auto [dx, dy] : {std::pair{0, arm}, std::pair{0, -arm}, std::pair{arm, 0}, std::pair{-arm, 0}}) {
      const Rgb p = hud_.At(cx + dx, cy + dy);
      EXPECT_GE(std::min({p.r, p.g, p.b}), 200) << "crosshair stroke at " << dx << "," << dy;
    }
    EXPECT_LE(hud_.At(cx, cy).Diff(bare_.At(cx, cy)), 2) << "the scene shows through its gap";
  }

  // Each control of the set drawn at its rectangle when shown, and not at all when hidden.
  void ExpectControls() {
    for (const scenes::ControlPlace& s : scenes::TouchControlSet()) {
      engine::GameObject* c = Control(s.name);
      ASSERT_NE(c, nullptr) << s.name;
      const engine::Rect r = engine::ScreenRectOf(*c);
      if (c->ActiveInHierarchy()) {
        // The dark disc changes most of the scene under it (a black gun barely), and its light
        // rim is all round it.
        EXPECT_GT(Changed(r), 0.5) << s.name << " is drawn over its disc";
        int light = 0;
        for (int k = 0; k < 8; ++k) {
          const float a = static_cast<float>(k) * 0.785398f;
          const float radius = 0.46f * std::min(r.Width(), r.Height());
          const Rgb p = hud_.At(static_cast<int>(r.Center().x + radius * std::cos(a)),
                                static_cast<int>(r.Center().y + radius * std::sin(a)));
          light += std::min({p.r, p.g, p.b}) >= 170;
        }
        EXPECT_GE(light, 6) << s.name << "'s light rim";
        for (Vector2 corner : {r.min, r.max, Vector2(r.min.x, r.max.y), Vector2(r.max.x, r.min.y)}) {
          const Vector2 p = r.Center() + (corner - r.Center()) * 0.9f;
          EXPECT_LE(hud_.At(static_cast<int>(p.x), static_cast<int>(p.y))
                        .Diff(bare_.At(static_cast<int>(p.x), static_cast<int>(p.y))),
                    2)
              << s.name << " is round: the scene shows at its rectangle's corners";
        }
      } else {
        EXPECT_LT(Changed(r), 0.02) << s.name << " is hidden, so nothing of it is drawn";
      }
    }
  }

  // Outside the HUD's own elements the frame is the bare scene: no panel covers the view. A
  // graphic as large as most of the screen is an overlay, never an element.
  void ExpectClearView() {
    std::vector<engine::Rect> elements;
    for (engine::Graphic* g : engine::Canvas::GraphicsInDrawOrder(App())) {
      const engine::Rect r = engine::ScreenRectOf(g->gameObject());
      if (g->color.a > 0 && r.Width() * r.Height() < 0.5f * kWidth * kHeight)
        elements.push_back({r.min - Vector2(2), r.max + Vector2(2)});  // edge pixels blend
    }
    int checked = 0, off = 0;
    std::string where;
    for (int y = 4; y < kHeight; y += 24)
      for (int x = 4; x < kWidth; x += 24) {
        const Vector2 p(x, y);
        if (std::any_of(elements.begin(), elements.end(), [&](const engine::Rect& r) {
              return r.Contains(p);
            }))
          continue;
        ++checked;
        if (hud_.At(x, y).Diff(bare_.At(x, y)) > 2) {
          ++off;
          where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
      }
    EXPECT_GT(checked, 200) << "most of the view is the scene";
    EXPECT_EQ(off, 0) << "of " << checked << " points outside the HUD, these differ from the bare scene:"
                      << where;
  }

  // Where a world point falls on screen through `camera`.
  static Vector2 Project(const engine::Camera& camera, const Vector3& world) {
    const auto& t = camera.transform();
    const Vector3 p = glm::inverse(t.Rotation()) * (world - t.Position());
    const float f = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    const float aspect = static_cast<float>(kWidth) / kHeight;
    return {(p.x / (p.z * f * aspect) * 0.5f + 0.5f) * kWidth, (p.y / (p.z * f) * 0.5f + 0.5f) * kHeight};
  }

  Uint32 Id() { return SDL_GetWindowID(driver_->client().Window().sdl()); }
  int WindowY(float screenY) { return kHeight - static_cast<int>(screenY); }
  void Mouse(bool down, Vector2 at) {
    ASSERT_TRUE(test_support::PushButton(Id(), SDL_BUTTON_LEFT, down, static_cast<int>(at.x),
                                         WindowY(at.y)));
  }
  void MouseTo(Vector2 at, Vector2 by) {
    ASSERT_TRUE(test_support::PushMotion(Id(), static_cast<int>(at.x), WindowY(at.y),
                                         static_cast<int>(by.x), -static_cast<int>(by.y)));
  }
  // A real mouse press at `from`, moved in four steps to `to`, held `seconds`, released there.
  void MouseDrag(Vector2 from, Vector2 to, double seconds) {
    Mouse(true, from);
    Frame();
    for (int i = 1; i <= 4; ++i) {
      MouseTo(from + (to - from) * (i / 4.0f), (to - from) / 4.0f);
      Frame();
    }
    for (double t = 0; t < seconds; t += kDt) Frame();
    Mouse(false, to);
    Frame();
  }
  void Key(SDL_Scancode code) {
    ASSERT_TRUE(test_support::PushKey(Id(), code, true));
    ASSERT_TRUE(test_support::PushKey(Id(), code, false));
    Frame();
  }

  std::filesystem::path profile_;
  std::unique_ptr<client::ClientDriver> driver_;
  std::unique_ptr<sim::Bot> player_;
  Picture hud_, bare_;
};

TEST_F(HudWindowTest, APropInPlaySeesTheClearSceneTheCrosshairJumpAndTheJoystick) {
  Start(1);
  IntoRoom("PropHunt");
  UntilInPlay();
  auto* prop = Match()->localPlayer->GetComponent<players::PlayerProp>();
  ASSERT_NE(prop, nullptr) << "the room's maker hides first";
  Shoot("prop_in_play");
  ExpectCrosshair();
  ExpectControls();
  ExpectClearView();
  EXPECT_TRUE(Control("JumpButton")->ActiveInHierarchy());
  EXPECT_FALSE(Control("FireButton")->ActiveInHierarchy());
  // The disguise itself, in the colours the scene alone gives it.
  const Vector2 body = Project(*prop->camera, prop->mover->transform().Position() + Vector3(0, 0.4f, 0));
  EXPECT_LE(hud_.At(static_cast<int>(body.x), static_cast<int>(body.y))
                .Diff(bare_.At(static_cast<int>(body.x), static_cast<int>(body.y))),
            2);
}

TEST_F(HudWindowTest, CaptureAreaInPlayShowsTheSameClearHud) {
  Start();
  SomeoneFirst("CaptureArea");
  IntoRoom("CaptureArea");
  UntilInPlay();
  Shoot("capture_area_in_play");
  ExpectCrosshair();
  ExpectControls();
  ExpectClearView();
  EXPECT_TRUE(Control("MoveJoystick")->ActiveInHierarchy());
}

// The layout editor's fire twin dragged with the mouse and saved; after a restart with the same
// profile the hunter's fire button is drawn at its new place, not at the factory one, and the
// drawn controls take real clicks and drags.
TEST_F(HudWindowTest, ADraggedControlIsDrawnAtItsNewPlaceAfterARestartAndTheDrawnControlsAct) {
  Vector2 moved;
  {
    Start();
    sim::Hands hands(App());
    ASSERT_TRUE(Until(
        [&] {
          if (hands.Shown("MenuCanvas", "GetPlayerName")) {  // the first run asks the name
            hands.Type(hands.Find("MenuCanvas", "GetPlayerName/PlayerName"), "Robin");
            hands.Tap("MenuCanvas", "GetPlayerName/Save");
          }
          return hands.Shown("MenuCanvas", "Home/Controls");
        },
        30));
    Frame();
    const Vector2 controls = engine::ScreenRectOf(*hands.Find("MenuCanvas", "Home/Controls")).Center();
    Mouse(true, controls);
    Mouse(false, controls);
    Frame();
    ASSERT_TRUE(hands.Shown("ControlEditorCanvas", "Twins/FireButton")) << "the editor is open";
    const Vector2 from =
        engine::ScreenRectOf(*hands.Find("ControlEditorCanvas", "Twins/FireButton")).Center();
    moved = from + Vector2(-250, 180);  // up and left, onto the open view
    MouseDrag(from, moved, 0);
    Shoot("layout_editor_fire_dragged");
    const Vector2 save = engine::ScreenRectOf(*hands.Find("ControlEditorCanvas", "Save")).Center();
    Mouse(true, save);
    Mouse(false, save);
    Frame();
    ASSERT_FALSE(hands.Shown("ControlEditorCanvas", "Save")) << "saving closes the editor";
    Stop();
  }
  Start();  // the same profile: the stored settings' SQLite file
  SomeoneFirst("PropHunt");
  IntoRoom("PropHunt");
  UntilInPlay();
  auto* hunter = Match()->localPlayer->GetComponent<players::PlayerHunter>();
  ASSERT_NE(hunter, nullptr) << "joined second: a hunter";
  Shoot("hunter_in_play_fire_moved");
  ExpectCrosshair();
  ExpectControls();
  ExpectClearView();

  engine::GameObject& fire = *Control("FireButton");
  const engine::Rect now = engine::ScreenRectOf(fire);
  EXPECT_LT(glm::length(now.Center() - moved), 3.0f) << "drawn where it was dropped";
  const scenes::ControlPlace& factory = scenes::TouchControlSet().front();
  const float scale = fire.GetComponentInParent<engine::Canvas>()->scaleFactor;
  const Vector2 old = Vector2(kWidth, kHeight) * 0.5f + Vector2(factory.x, factory.y) * scale;
  const Vector2 half = Vector2(factory.w, factory.h) * scale * 0.5f;
  EXPECT_LT(Changed({old - half, old + half}), 0.02) << "nothing is left at the factory place";
  for (const scenes::ControlPlace& s : scenes::TouchControlSet()) {
    if (s.name == factory.name) continue;
    const Vector2 at = Vector2(kWidth, kHeight) * 0.5f + Vector2(s.x, s.y) * scale;
    EXPECT_LT(glm::length(engine::ScreenRectOf(*Control(s.name)).Center() - at), 1.0f)
        << s.name << " stays at its factory place";
  }

  // With the pointer let go (Esc, Esc), the mouse is a finger on the drawn controls.
  Key(SDL_SCANCODE_ESCAPE);
  Key(SDL_SCANCODE_ESCAPE);
  ASSERT_FALSE(driver_->client().Events().Captured());
  kits::PlayerWeapons* weapons = App().Objects().FindObjectOfType<kits::PlayerWeapons>();
  ASSERT_TRUE(weapons && weapons->CurrentWeapon());
  const int bullets = weapons->CurrentWeapon()->bulletsLeft;
  MouseDrag(now.Center(), now.Center(), 0.3);
  EXPECT_LT(weapons->CurrentWeapon()->bulletsLeft, bullets) << "a click on the drawn Fire fires";
  EXPECT_FALSE(driver_->client().Events().Captured()) << "the click went to the control, not the view";

  const Vector3 start = hunter->fpsPlayer->transform().Position();
  const Vector2 stick = engine::ScreenRectOf(*Control("MoveJoystick")).Center();
  MouseDrag(stick, stick + Vector2(0, 100), 1.0);
  const Vector3 end = hunter->fpsPlayer->transform().Position();
  EXPECT_GT(glm::length(Vector3(end.x - start.x, 0, end.z - start.z)), 1.0f)
      << "the joystick dragged forward with the mouse walks";
}

}  // namespace
