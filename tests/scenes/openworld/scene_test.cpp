// The open-world scene as the game loads it: the town, its items, the run's HUD, and a shot on
// an item reaching the item, the gun progression and the damage numbers.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/test_adverts.h"
#include "common/local_player.h"
#include "data/stored_keys.h"
#include "offline/explod_object.h"
#include "offline/hints.h"
#include "offline/openworld/openworld_manager.h"
#include "offline/openworld_level.h"
#include "offline/ui_manager.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/canvas.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/ui/selectable.h"
#include "platform/engine/world.h"
#include "platform/kits/floating_text.h"
#include "platform/kits/hud_navigation_element.h"
#include "platform/kits/player_weapons.h"
#include "platform/kits/weapon_behavior.h"
#include "platform/physics/collider.h"
#include "platform/room/app_client.h"
#include "players/player_hunter.h"
#include "scenes/openworld/openworld_map.h"
#include "scenes/openworld/openworld_scene.h"
#include "support/app_fixture.h"
#include "support/on_screen.h"
#include "support/touch_fire.h"
#include "platform/kits/ai_patrol.h"

namespace scenes::openworld {
namespace {

// Every test starts with the built-in town loaded, one frame run, and the run still waiting for
// StartGame. Tests call StartGame themselves, because some check the state before it.
class OpenWorldSceneTest : public testing_support::AppFixture {
 protected:
  void SetUp() override {
    room::Client& room = room::AppClient(app());
    // The order matters: offline mode is set before the room is made, and the room, the profile
    // and the adverts are in place before the scene loads and its components can ask for them.
    room.SetOfflineMode(true);
    // A failed ASSERT in SetUp keeps the test body from running, so the tests can rely on the room
    // and the manager.
    ASSERT_TRUE(room.CreateRoom("solo", room::RoomOptions{}));
    common::myProfile() = common::ProfileData{"Eve", 1, 0};
    Create("Ads")->AddComponent<test_support::TestAdverts>();
    Register(app());
    app().Scenes().LoadSceneNow(kSceneName);
    Frame(0.05);
    // instance() is typed as the base manager. The cast gives null if another kind of manager is
    // in charge, and the next line catches that.
    manager = dynamic_cast<offline::OpenWorldManager*>(offline::GameManager::instance());
    ASSERT_NE(manager, nullptr);
  }
  // Null when there is no local player or it is not a hunter. It is looked up at each call, so it
  // stays right after the scene is loaded again.
  players::PlayerHunter* Player() {
    return dynamic_cast<players::PlayerHunter*>(offline::GameManager::myNetworkPlayer().Get());
  }
  // Searches anew at each call, so items destroyed or created in between are accounted for.
  // Pointers from an earlier call may be out of date.
  std::vector<offline::ExplodObject*> Items() {
    return app().Objects().FindObjectsOfType<offline::ExplodObject>();
  }
  // Belongs to the loaded scene. A test that loads the scene again must fetch it again.
  offline::OpenWorldManager* manager = nullptr;
};

TEST_F(OpenWorldSceneTest, LoadsTheTownItsItemsAndTheRunWaitingForStart) {
  EXPECT_FALSE(Logged("openworld map:")) << "the built-in map has no errors";
  const SceneCounts counts = LastBuild(app());
  // Three numbers have to agree: the items in the map, the builder's own count, and the objects
  // found in the running scene.
  EXPECT_EQ(counts.items, static_cast<int>(BuiltInMap().items.size()));
  EXPECT_EQ(static_cast<int>(Items().size()), counts.items);
  EXPECT_GT(counts.colliders, 20);
  offline::UIManager* ui = offline::UIManager::instance();
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->totalItem->text, std::to_string(BuiltInMap().run.totalProps));
  EXPECT_EQ(ui->objectiveText->text, BuiltInMap().run.StartObjective);
  EXPECT_TRUE(ui->objectiveLevel->ActiveSelf());
  ASSERT_NE(Player(), nullptr);
  auto* weapons = Player()->fpsWeapons->GetComponent<kits::PlayerWeapons>();
  EXPECT_EQ(weapons->CurrentSlot(), 9) << "the open world's own starting gun";
  // Every kind on the map is on the objective list, counted once per item.
  int listed = 0;
  // The rows group items by kind, so the sum of their counts must reach the number of items. A
  // kind left off the list would make it smaller.
  for (const data::itemInfo& row : manager->Items()) listed += row.itemCount;
  EXPECT_EQ(listed, counts.items);
  ASSERT_NE(offline::OpenworldLevel::Instance(), nullptr);
  // The gun progression has one step for each gun entry of the map.
  EXPECT_EQ(offline::OpenworldLevel::Instance()->gungame.size(), BuiltInMap().guns.size());
}

TEST_F(OpenWorldSceneTest, AShotOnAnItemDamagesItAdvancesTheGunsAndShowsTheNumber) {
  manager->StartGame();
  Frame(0.05);
  auto* weapons = Player()->fpsWeapons->GetComponent<kits::PlayerWeapons>();
  kits::WeaponBehavior* gun = weapons->CurrentWeapon();
  ASSERT_NE(gun, nullptr);
  // The nearest item to the player, shot straight at its middle.
  const engine::Vector3 eye = weapons->AimPosition();
  offline::ExplodObject* target = nullptr;
  // Starts above any distance in the town, so the first item that qualifies is taken.
  float best = 1e9f;
  for (auto* item : Items()) {
    const float d = glm::length(item->transform().Position() - eye);
    // Keeps the nearest item more than 2 away, and sets the distance and the item together.
    if (d < best && d > 2) best = d, target = item;
  }
  ASSERT_NE(target, nullptr);
  // Stand a few metres from it with nothing in between.
  Player()->fpsPlayer->transform().SetPosition(target->transform().Position() +
                                               engine::Vector3(0, 0, -3));
  // A frame passes after the move, and the aim position is then read again. The eye position from
  // before the move would give a wrong direction.
  Frame(0.05);
  auto* box = target->gameObject().GetComponent<engine::BoxCollider>();
  // The collider's centre is an offset from the item's position, so the two are added to get a
  // point in the world.
  const engine::Vector3 middle = target->transform().Position() + box->center;
  const engine::Vector3 from = weapons->AimPosition();
  // Taken before the shot, because the item's starting health differs by item and only the loss is
  // checked.
  const float health = target->health;
  ASSERT_TRUE(weapons->CastShot(*gun, glm::normalize(middle - from), 50, 12, false));
  EXPECT_FLOAT_EQ(target->health, health - 12);
  // The gun progress counts damage done, so the same 12 that left the item's health must appear on
  // its slider.
  EXPECT_FLOAT_EQ(offline::OpenworldLevel::Instance()->gunslider->value(), 12);
  auto* text = dynamic_cast<kits::FloatingTextManager*>(offline::UIManager::instance()->textManager.Get());
  ASSERT_NE(text, nullptr);
  // The damage number is created as a child of the text manager, so at least one child shows that
  // it appeared.
  EXPECT_GE(text->transform().ChildCount(), 1);
}

TEST_F(OpenWorldSceneTest, AHintShowsAMarkerOnEveryStandingItemForThirtySeconds) {
  manager->StartGame();
  auto* hints = app().Objects().FindObjectOfType<offline::Hints>();
  ASSERT_NE(hints, nullptr);
  // Far more damage than the item has health, so the hint has to cope with an item that is gone.
  offline::ApplyItemDamage(Items().front()->gameObject(), 1000);  // one item gone
  hints->ShowHints();
  Frame(0.05);
  int shown = 0, items = 0;
  for (auto* item : Items()) {
    ++items;
    if (item->offScreenIndicator && item->offScreenIndicator->ActiveSelf()) ++shown;
  }
  // One marker fewer is allowed, for the destroyed item in case the search still finds it.
  EXPECT_GE(shown, items - 1);
  // Sixty steps of half a second cover the whole time of the hint, after which the flag and the
  // countdown must both be off.
  Advance(30.0, 0.5);
  EXPECT_FALSE(offline::GameManager::isShowIndicator());
  EXPECT_FALSE(hints->loadingTime->ActiveSelf());
  Frame(0.05);  // the items follow the flag in their next update
  for (auto* item : Items()) {
    // An item without an indicator has nothing to hide and is passed over.
    if (item->offScreenIndicator) {
      EXPECT_FALSE(item->offScreenIndicator->ActiveSelf()) << item->gameObject().name();
    }
  }
}

// On the smallest phone-like window the hint's markers stand out as the other scenes' do, and
// where many items lie in one direction their distance labels do not pile on each other.
TEST_F(OpenWorldSceneTest, AHintsMarkersAreLargeOnASmallWindowAndTheirLabelsApart) {
  engine::SetScreenSize(app(), 800, 450);
  manager->StartGame();
  auto* hints = app().Objects().FindObjectOfType<offline::Hints>();
  ASSERT_NE(hints, nullptr);
  hints->ShowHints();
  // Two frames run before measuring: the items switch their indicators on in an update, and the
  // markers are read only after one more.
  Frame(0.05);
  Frame(0.05);
  std::vector<engine::Rect> plates;
  int markers = 0;
  for (auto* item : Items()) {
    // Stays null for an item without an indicator, so the next check can skip such items together
    // with those whose marker is off.
    auto* element = item->offScreenIndicator
                        ? item->offScreenIndicator->GetComponent<kits::HUDNavigationElement>()
                        : nullptr;
    if (!element || !element->Marker() || !element->Marker()->ActiveInHierarchy()) continue;
    ++markers;
    const engine::Rect icon = engine::ScreenRectOf(*element->Marker());
    EXPECT_GE(icon.Width(), 22) << item->gameObject().name() << ": marker px";
    engine::Transform* plate = element->Marker()->transform().Find("DistancePlate");
    ASSERT_NE(plate, nullptr);
    // A label can be hidden while its marker stays. Hidden ones cannot cover anything, so they are
    // left out of the list.
    if (!plate->gameObject().ActiveSelf()) continue;
    const engine::Rect r = engine::ScreenRectOf(plate->gameObject());
    // Compares with the labels already collected, so each pair is tested once. Two rectangles
    // overlap only if their ranges cross in both x and y, and a shared edge does not count: with x
    // from 10 to 50 and from 50 to 90, 50 < 50 is false.
    for (const engine::Rect& other : plates)
      EXPECT_FALSE(r.min.x < other.max.x && other.min.x < r.max.x && r.min.y < other.max.y &&
                   other.min.y < r.max.y)
          << item->gameObject().name() << "'s distance lies over another's";
    plates.push_back(r);
  }
  // The lower bounds keep the test from passing with nothing shown. The last bound demands that
  // some labels were really dropped in the crowd.
  EXPECT_GT(markers, 20) << "the town's standing items";
  EXPECT_GT(plates.size(), 3u) << "some labels are kept";
  EXPECT_LT(plates.size(), static_cast<size_t>(markers)) << "a crowd keeps only some labels";
}

// The objective list on the smallest phone-like window: every row legible, in a place of its
// own, on screen and clear of the controls (the joystick below it, the buttons).
TEST_F(OpenWorldSceneTest, TheObjectiveListIsLegibleAndClearOfTheControlsOnASmallWindow) {
  engine::SetScreenSize(app(), 800, 450);
  manager->StartGame();
  Frame(0.05);
  manager->ObjectiveShow();
  // Half a second passes after the call, so the list is measured once it is up.
  Advance(0.5, 0.05);
  engine::GameObject* canvas = app().Objects().Find("OpenWorldCanvas");
  ASSERT_NE(canvas, nullptr);
  // Turns font sizes from canvas units into pixels. At a factor of 0.5, for example, a size of 20
  // gives 10 pixels and just passes.
  const float scale = canvas->GetComponent<engine::Canvas>()->scaleFactor;
  // True when the rectangles miss each other in x or in y. Touching edges count as apart.
  const auto apart = [](const engine::Rect& a, const engine::Rect& b) {
    return !(a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y);
  };
  std::vector<engine::Rect> rows, controls;
  // The lambda calls itself for the children, which needs a named std::function captured by
  // reference.
  std::function<void(engine::GameObject&)> visit = [&](engine::GameObject& o) {
    // An object that is off hides everything under it, so the whole branch is skipped and only
    // visible controls count.
    if (!o.ActiveInHierarchy()) return;
    if (o.GetComponent<engine::Selectable>()) controls.push_back(engine::ScreenRectOf(o));
    for (engine::Transform* child : o.transform().Children()) visit(child->gameObject());
  };
  // The controls have to be collected before the rows are checked against them.
  visit(*canvas);
  engine::Transform* list = canvas->transform().Find("ObjectivePanel");
  ASSERT_NE(list, nullptr);
  for (engine::Transform* row : list->Children()) {
    if (!row->gameObject().ActiveInHierarchy()) continue;
    const auto* name = row->Find("Name")->gameObject().GetComponent<engine::Text>();
    EXPECT_GE(name->fontSize * scale, 10) << name->text << " in small type";
    const engine::Rect r = engine::ScreenRectOf(row->gameObject());
    EXPECT_GE(r.min.x, 0) << name->text;
    EXPECT_LE(r.max.x, 800) << name->text;
    EXPECT_LE(r.max.y, 450) << name->text;
    // Only earlier rows are in the list, so a row is never compared with itself.
    for (const engine::Rect& other : rows) EXPECT_TRUE(apart(r, other)) << name->text;
    for (const engine::Rect& c : controls) EXPECT_TRUE(apart(r, c)) << name->text << " lies over a control";
    rows.push_back(r);
  }
  // Also catches a panel with no active rows, for which the loop above would check nothing.
  EXPECT_EQ(rows.size(), manager->Items().size()) << "a row for every kind";
}

TEST_F(OpenWorldSceneTest, TheNeighbourPatrolsItsRouteOnceTheRunStarts) {
  engine::GameObject* neighbour = manager->Neighbour();
  ASSERT_NE(neighbour, nullptr);
  // The neighbour exists from the start but is switched off until StartGame.
  EXPECT_FALSE(neighbour->ActiveSelf());
  manager->StartGame();
  engine::Vector3 last = neighbour->transform().Position();
  float walked = 0;
  // Adds up the distance covered in each of 60 seconds. The distance from start to end would not
  // do, since a patrol can come back to where it began.
  for (int i = 0; i < 60; ++i) {
    Advance(1.0, 0.05);
    walked += glm::length(neighbour->transform().Position() - last);
    last = neighbour->transform().Position();
  }
  // The log must be free of complaints about the navigation mesh, so the walk is known to stay on
  // it.
  for (const auto& line : app().GetLog().Lines())
    EXPECT_EQ(line.text.find("off the navigation mesh"), std::string::npos) << line.text;
  // More than 30 in 60 seconds asks for an average of only 0.5 a second, which leaves room for
  // pauses on the way.
  EXPECT_GT(walked, 30.0f) << "a minute on its route";
}

TEST_F(OpenWorldSceneTest, InPlayEveryControlAndTextIsOnScreenAboveTheAdvertBanner) {
  engine::SetScreenSize(app(), 1920, 1080);
  manager->StartGame();
  Advance(1.0, 0.05);
  engine::GameObject* canvas = app().Objects().Find("OpenWorldCanvas");
  ASSERT_NE(canvas, nullptr);
  // The minimum keeps an empty or hidden canvas from passing.
  EXPECT_GT(test_support::ExpectShownUiOnScreenAboveTheBanner(*canvas, 1920, 1080), 5);
}

TEST_F(OpenWorldSceneTest, TheSavedLayoutReachesTheTouchControlsAndAShotOnScreenIsHeard) {
  // The layout is stored before the scene loads: load it again to read it at its start.
  test_support::StoreFireLayout(app(), engine::Vector2(300, -250), 0.8f, 0.5f);
  // Loading again replaces the scene from SetUp, so the old manager pointer must not be used
  // before it is fetched again below.
  app().Scenes().LoadSceneNow(kSceneName);
  Frame(0.05);
  manager = dynamic_cast<offline::OpenWorldManager*>(offline::GameManager::instance());
  ASSERT_NE(manager, nullptr);
  manager->StartGame();
  Frame(0.05);
  engine::RectTransform* fire = test_support::FireButton(app(), "OpenWorldCanvas");
  ASSERT_TRUE(fire && fire->gameObject().ActiveInHierarchy());
  // The button must have the position, size and opacity stored above, which differ for each
  // property so that mixed-up values show.
  EXPECT_EQ(fire->anchoredPosition, engine::Vector2(300, -250));
  EXPECT_FLOAT_EQ(fire->localScale().x, 0.8f);
  EXPECT_FLOAT_EQ(test_support::ControlAlpha(*fire), 0.5f);

  // The player a few metres behind the neighbour, out of its sight: only the shot tells it.
  engine::GameObject* neighbour = manager->Neighbour();
  ASSERT_NE(neighbour, nullptr);
  auto* patrol = neighbour->GetComponent<kits::AIPatrol>();
  ASSERT_NE(patrol, nullptr);
  Frame(0.05);
  const engine::Vector3 at = neighbour->transform().Position();
  // The opposite of where the neighbour faces, so the point 5 along it is behind its back.
  const engine::Vector3 back = -neighbour->transform().Forward();
  Player()->fpsPlayer->transform().SetPosition(at + back * 5.0f);
  Frame(0.05);
  // The neighbour must still be on patrol with the player in place. Otherwise the last check could
  // pass without any shot being heard.
  ASSERT_EQ(patrol->State(), kits::AIState::Patrol);
  auto* weapons = Player()->fpsWeapons->GetComponent<kits::PlayerWeapons>();
  // Read just before the press, because only the change counts.
  const int bullets = weapons->CurrentWeapon()->bulletsLeft;
  test_support::HoldOnScreen(app(), *fire, 2, 0.05);
  // Any drop in the count is enough, since holding the button may fire more than once.
  EXPECT_LT(weapons->CurrentWeapon()->bulletsLeft, bullets) << "Fire on screen fires";
  // Any state other than Patrol passes. The test does not fix what the neighbour does about the
  // noise.
  EXPECT_NE(patrol->State(), kits::AIState::Patrol) << "the neighbour heard the shot";
}

}  // namespace
}  // namespace scenes::openworld
