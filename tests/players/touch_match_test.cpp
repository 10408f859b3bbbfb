// The on-screen touch controls of the Prop Hunt scene pressed where they are drawn: each acts
// as its key does, for the hunter and for the prop.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "players/match_players_fixture.h"
#include "platform/engine/input.h"
#include "platform/engine/ui/event_system.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/kits/character_mover.h"
#include "platform/kits/mouse_look.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "players/player_hunter.h"
#include "players/player_prop.h"

namespace players::test {
namespace {

using engine::Vector2;
using engine::Vector3;

// Plays the match through pointer events at screen positions instead of calling the controls
// directly, so a control that is hidden, misplaced or covered makes a test fail. Events opens a
// client's app scope just for the pointer calls, while Step and Frame run outside it. ToPlay must
// come first, as it fills in the two clients and waits until the controls can be used.
class TouchMatchTest : public PlayersMatchTest {
 protected:
  // The centre of the shown control `name` of the match canvas's controls, on screen.
  Vector2 At(Client& c, const std::string& name) {
    engine::App::Scope scope(*c.app);
    engine::GameObject* canvas = c.app->Objects().Find("MatchCanvas");
    engine::Transform* controls = canvas ? canvas->transform().Find("ControllerButtons") : nullptr;
    engine::Transform* t = controls ? controls->Find(name) : nullptr;
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void. A
    // missing control therefore records a failure and yields the point (-1, -1), and the test goes
    // on.
    EXPECT_TRUE(t && t->gameObject().ActiveInHierarchy()) << name << " is not shown";
    return t ? engine::ScreenRectOf(t->gameObject()).Center() : Vector2(-1);
  }
  // A finger down on `name`, held for `seconds`, lifted.
  void Hold(Client& c, const std::string& name, double seconds) {
    // The position is looked up once, so the finger lifts exactly where it went down. The closing
    // Frame lets the game handle the release before the caller checks anything.
    const Vector2 at = At(c, name);
    Events(c, [&](engine::EventSystem& e) { e.PointerDown(at); });
    Step(seconds);
    Events(c, [&](engine::EventSystem& e) { e.PointerUp(at); });
    Frame();
  }
  // A finger down on `name`, dragged by `by` pixels, held there for `seconds`, lifted.
  void DragHold(Client& c, const std::string& name, Vector2 by, double seconds) {
    const Vector2 at = At(c, name);
    Events(c, [&](engine::EventSystem& e) {
      e.PointerDown(at);
      // The drag arrives as four equal moves, as a finger would send it: for 200 pixels these end
      // at 50, 100, 150 and 200. The last one is also where the finger is held and lifted.
      for (int i = 1; i <= 4; ++i) e.PointerMove(at + by * (i / 4.0f));
    });
    Step(seconds);
    Events(c, [&](engine::EventSystem& e) { e.PointerUp(at + by); });
    Frame();
  }
  template <class F>
  void Events(Client& c, F f) {
    engine::App::Scope scope(*c.app);
    f(engine::EventSystem::Of(*c.app));
  }
  // Distance on the ground plane only; height is dropped so that a jump or a settling body does
  // not count as walking.
  static float Flat(Vector3 a, Vector3 b) { return glm::length(Vector3(a.x - b.x, 0, a.z - b.z)); }

  // Ann (the master: a prop in round 1) and Bob (a hunter), once the props' hiding time is over
  // and nothing covers the controls.
  void ToPlay() {
    // The join order decides the roles: the first to join is the master and hides in round 1, the
    // second hunts.
    ann_ = &Join("Ann");
    bob_ = &Join("Bob");
    ASSERT_TRUE(StepUntil(
        [&] {
          // Both clients must be in the Playing state with the waiting panel gone, since each app
          // reaches that point on its own. The poll gives up after 90 seconds.
          for (Client* c : {ann_, bob_}) {
            engine::App::Scope scope(*c->app);
            if (c->m().state != common::GameState::Playing ||
                c->app->Objects().Find("WaitForPropsHidingPanel"))
              return false;
          }
          return true;
        },
        90));
    Step(0.5);
  }
  Client* ann_ = nullptr;
  Client* bob_ = nullptr;
};

TEST_F(TouchMatchTest, TheHuntersControlsFireReloadZoomJumpMoveAndLook) {
  ToPlay();
  Client& bob = *bob_;
  PlayerHunter* hunter = nullptr;
  kits::PlayerWeapons* weapons = nullptr;
  kits::MouseLook* look = nullptr;
  {
    engine::App::Scope scope(*bob.app);
    hunter = Local(bob)->GetComponent<PlayerHunter>();
    ASSERT_NE(hunter, nullptr) << "Bob hunts in round 1";
    weapons = bob.app->Objects().FindObjectOfType<kits::PlayerWeapons>();
    look = hunter->fpsCamera->GetComponent<kits::MouseLook>();
    ASSERT_TRUE(weapons && weapons->CurrentWeapon() && look);
    ASSERT_TRUE(look->inputAllowed);
  }
  kits::WeaponBehavior& gun = *weapons->CurrentWeapon();

  // Firing comes before reloading on purpose: the reload check needs a magazine that is no longer
  // full.
  const int bullets = gun.bulletsLeft;
  Hold(bob, "FireButton", 0.3);
  EXPECT_LT(gun.bulletsLeft, bullets) << "Fire shoots";
  EXPECT_FALSE(bob.app->GetInput().GetButton("Fire")) << "and lets go with the finger";

  // A short press, so the reload is still running when it is checked. The 5 seconds after it let
  // the reload finish before the zoom is tried.
  Hold(bob, "ReloadButton", 0.05);
  EXPECT_TRUE(gun.IsReloading()) << "Reload reloads a used magazine";
  Step(5);
  ASSERT_FALSE(gun.IsReloading());

  // Pressed and lifted in separate steps instead of through Hold, because the zoom has to be
  // checked while the finger is still down.
  const Vector2 zoom = At(bob, "ZoomButton");
  Events(bob, [&](engine::EventSystem& e) { e.PointerDown(zoom); });
  Step(0.3);
  EXPECT_TRUE(weapons->IsZoomed()) << "Zoom zooms while held";
  Events(bob, [&](engine::EventSystem& e) { e.PointerUp(zoom); });
  Step(0.3);
  EXPECT_FALSE(weapons->IsZoomed());

  const float floor = hunter->fpsPlayer->transform().Position().y;
  const Vector2 jump = At(bob, "JumpButton");
  Events(bob, [&](engine::EventSystem& e) { e.PointerDown(jump); });
  float top = floor;
  // Samples the height on each of ten frames and keeps the highest, so the check does not depend
  // on which frame the peak falls in.
  for (int i = 0; i < 10; ++i) {
    Frame();
    top = std::max(top, hunter->fpsPlayer->transform().Position().y);
  }
  Events(bob, [&](engine::EventSystem& e) { e.PointerUp(jump); });
  EXPECT_GT(top - floor, 0.2f) << "Jump jumps";
  // Time to land again, so that the walk is measured from the ground.
  Step(1.5);

  const Vector3 from = hunter->fpsPlayer->transform().Position();
  DragHold(bob, "MoveJoystick", Vector2(0, 200), 1.0);
  EXPECT_GT(Flat(hunter->fpsPlayer->transform().Position(), from), 1.0f)
      << "the joystick pushed forward walks";
  EXPECT_EQ(bob.app->GetInput().GetAxis("Vertical"), 0) << "released, it stops";

  // The difference is signed: a drag to the right must raise the yaw, so a view turning the other
  // way fails too.
  const float yaw = look->Yaw();
  DragHold(bob, "LookArea", Vector2(300, 0), 0.1);
  EXPECT_GT(look->Yaw() - yaw, 1.0f) << "a drag across the view turns it";
}

TEST_F(TouchMatchTest, ThePropsJoystickMovesItAndItsJumpButtonJumps) {
  ToPlay();
  Client& ann = *ann_;
  engine::Ref<engine::GameObject> prop = Local(ann);
  kits::CharacterMover* mover = nullptr;
  {
    engine::App::Scope scope(*ann.app);
    ASSERT_TRUE(prop && prop->GetComponent<PlayerProp>()) << "Ann hides in round 1";
    mover = prop->GetComponent<PlayerProp>()->mover.Get();
    ASSERT_NE(mover, nullptr);
  }
  // These lookups must come back empty for a prop, while the joystick and jump button used below
  // are shown to both roles.
  for (const char* hidden : {"FireButton", "ReloadButton", "ZoomButton"}) {
    engine::App::Scope scope(*ann.app);
    EXPECT_FALSE(ann.app->Objects().Find(hidden)) << hidden << " is a hunter's control";
  }
  // Measures a second without input first. With drift held under 0.01, the 0.25 required after the
  // drag can only come from the joystick.
  const Vector3 still = mover->transform().Position();
  Step(1.0);
  const Vector3 from = mover->transform().Position();
  ASSERT_LT(Flat(from, still), 0.01f) << "untouched, the prop stands";
  DragHold(ann, "MoveJoystick", Vector2(200, 0), 1.0);
  EXPECT_GT(Flat(mover->transform().Position(), from), 0.25f) << "the joystick moves the prop";

  // Read after the walk, because the prop may now stand at another height than where it began.
  const float floor = mover->transform().Position().y;
  const Vector2 jump = At(ann, "JumpButton");
  Events(ann, [&](engine::EventSystem& e) { e.PointerDown(jump); });
  float top = floor;
  for (int i = 0; i < 10; ++i) {
    Frame();
    top = std::max(top, mover->transform().Position().y);
  }
  Events(ann, [&](engine::EventSystem& e) { e.PointerUp(jump); });
  EXPECT_GT(top - floor, 0.2f) << "Jump jumps the prop";
}

}  // namespace
}  // namespace players::test
