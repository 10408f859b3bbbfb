/*
 * Checks what happens when breakable items take damage: the hit that uses up the health demolishes
 * the item, lowers the scene's prop count once and reports it to the manager. A recording manager
 * stands in for the real one, so the order of its calls can be compared as a list of strings. The
 * tests create an item, step a frame so that it registers, and then damage it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app_fixture.h"
#include "offline/destruction.h"
#include "offline/ecplode_car.h"
#include "offline/explod_object.h"
#include "offline/game_manager.h"
#include "offline/ui_manager.h"
#include "platform/engine/render/mesh_renderer.h"
#include "platform/engine/ui/text.h"
#include "platform/physics/rigidbody.h"

namespace {

using engine::GameObject;
using engine::Ref;
using offline::ExplodObject;

// A scene manager that writes down the calls the items make, and what the list showed then.
struct RecordingManager : offline::GameManager {
  std::vector<std::string> calls;
  // Copied during the check, because the text at the end of the test could not tell whether the
  // list was updated before or after it.
  std::string totalItemAtCheck;
  void InitialiseItem(data::ItemId id) override {
    calls.push_back("init " + std::to_string(static_cast<int>(id)));
  }
  void checkIsLevelComplete() override {
    // Writes down the count at the moment of the call, so "check 1" shows that it had already gone
    // from 2 to 1.
    calls.push_back("check " + std::to_string(totalProps));
    totalItemAtCheck = offline::UIManager::instance()->totalItem->text;
  }
  void ItemDestroyed(data::ItemId id) override {
    calls.push_back("destroyed " + std::to_string(static_cast<int>(id)));
  }
};

class ItemsTest : public testing_support::AppFixture {
 protected:
  ItemsTest() {
    auto ui_obj = Create("UI");
    ui_ = &ui_obj->AddComponent<offline::UIManager>();
    ui_->totalItem = &Create("TotalItem")->AddComponent<engine::Text>();
    manager_ = &Create("Manager")->AddComponent<RecordingManager>();
    // One more than the tests create, so the count after a demolition is 1 and not 0.
    manager_->totalProps = 2;
  }

  // The returned reference is to an object owned by the scene. The item has not registered yet; a
  // Frame must follow before its calls appear in the manager's list.
  GameObject& Item(float health, data::ItemId id = data::ItemId::books) {
    Ref<GameObject> o = Create("Item");
    o->AddComponent<engine::MeshRenderer>();
    o->AddComponent<ExplodObject>().health = health;
    o->AddComponent<offline::destruction>().itemsId = id;
    return *o;
  }

  offline::UIManager* ui_ = nullptr;
  RecordingManager* manager_ = nullptr;
};

TEST_F(ItemsTest, DemolishedByTheHitThatEndsItsHealthAndCountedOnce) {
  int bursts = 0;
  // Replaces the burst effect with a counter. It captures a local by reference, so it is valid
  // only while this test's body runs.
  offline::Effects(app()).explode = [&](GameObject&) { ++bursts; };
  GameObject& item = Item(50);
  Frame();
  ASSERT_EQ(manager_->calls, std::vector<std::string>{"init 3"});
  auto& e = *item.GetComponent<ExplodObject>();
  // 50 - 20 - 20 leaves 10, so the item is still whole. The next hit of exactly 10 brings it to 0,
  // which is enough to demolish it.
  for (float d : {20.0f, 20.0f}) e.ApplyWeaponDamage(d);
  EXPECT_FALSE(e.IsDead());
  EXPECT_EQ(bursts, 0);
  e.ApplyWeaponDamage(10);
  EXPECT_TRUE(e.IsDead());
  EXPECT_EQ(bursts, 1);
  e.ApplyWeaponDamage(5);
  // Health goes on falling below zero after the end, so it is no proof of a new demolition; the
  // burst count and the call list are.
  EXPECT_FLOAT_EQ(e.health, -5);
  EXPECT_EQ(bursts, 1);
  // The count falls and shows before the check, the list is told after it.
  EXPECT_EQ(manager_->calls, (std::vector<std::string>{"init 3", "check 1", "destroyed 3"}));
  EXPECT_EQ(manager_->totalItemAtCheck, "1");
}

TEST_F(ItemsTest, WithoutABurstTheItemVanishesFromSightAndShots) {
  GameObject& item = Item(10);
  Frame();
  // No burst effect is set here, so hiding the renderer is what takes the item out of sight.
  EXPECT_TRUE(offline::ApplyItemDamage(item, 10));
  EXPECT_FALSE(item.GetComponent<engine::MeshRenderer>()->Enabled());
}

TEST_F(ItemsTest, CarBurnsAtOnceAndDropsItsTyresLater) {
  GameObject& car = Item(30, data::ItemId::sedan);
  car.GetComponent<ExplodObject>()->isCar = true;
  auto& burn = car.AddComponent<offline::EcplodeCar>();
  burn.explodeFire = Create("Fire");
  burn.explodeFire->SetActive(false);
  burn.explodeMaterial.color = engine::Color(0.1f, 0.1f, 0.1f, 1);
  std::vector<GameObject*> tyres;
  // Three tyres a side, one more than the car drops, so the count at the end shows the limit.
  for (auto* side : {&burn.leftTyre, &burn.rightTyre})
    for (int i = 0; i < 3; ++i) {
      Ref<GameObject> t = Create("Tyre");
      t->transform().SetParent(&car.transform());
      side->push_back(t);
      tyres.push_back(t.Get());
    }
  Frame();
  EXPECT_TRUE(offline::ApplyItemDamage(car, 40));
  EXPECT_TRUE(burn.explodeFire->ActiveSelf());
  // The fire is on at once, but the body comes later: still absent after 0.3 s and present after
  // 0.5 s.
  EXPECT_EQ(car.GetComponent<engine::Rigidbody>(), nullptr);
  // The burnt shell takes no more hits and is counted once.
  EXPECT_FALSE(offline::ApplyItemDamage(car, 40));
  Advance(0.3);
  EXPECT_EQ(car.GetComponent<engine::Rigidbody>(), nullptr);
  Advance(0.2);
  ASSERT_NE(car.GetComponent<engine::Rigidbody>(), nullptr);
  EXPECT_FLOAT_EQ(car.GetComponent<engine::Rigidbody>()->mass(), 1000);
  EXPECT_EQ(car.GetComponent<engine::MeshRenderer>()->material.color, burn.explodeMaterial.color);
  int bodies = 0;
  for (GameObject* t : tyres) bodies += t->GetComponent<engine::Rigidbody>() ? 1 : 0;
  EXPECT_EQ(bodies, 4);  // two a side, whatever the arrays hold
  EXPECT_EQ(manager_->calls,
            (std::vector<std::string>{"init 19", "check 1", "destroyed 19"}));
}

TEST_F(ItemsTest, MarkerFollowsTheHintFlag) {
  // An empty template is enough: the item needs something to create under this name, and the test
  // looks at its parent and active flag.
  app().Objects().RegisterTemplate("Marker", [](GameObject&) {});
  manager_->OffScreenIndicator = "Marker";
  GameObject& item = Item(50);
  Frame();
  Ref<GameObject> marker = item.GetComponent<ExplodObject>()->offScreenIndicator;
  ASSERT_TRUE(marker);
  EXPECT_EQ(&marker->transform().Parent()->gameObject(), &item);
  EXPECT_FALSE(marker->ActiveSelf());
  // A static flag shared by the scene's items; the marker follows it on the next frame.
  offline::GameManager::isShowIndicator() = true;
  Frame();
  EXPECT_TRUE(marker->ActiveSelf());
}

}  // namespace
