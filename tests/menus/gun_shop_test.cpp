// The gun shop of the real menu scene (the offline shop panel, opened as the level list opens
// it) with the gun list of the assets folder, and the turning of the shown model.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/gtc/quaternion.hpp>

#include "support/menu_scene_fixture.h"
#include "support/recording_store.h"
#include "data/prefs_manager.h"
#include "menus/gun_rotate.h"
#include "menus/guns_selection.h"
#include "menus/ui_rotate.h"
#include "platform/engine/input.h"

namespace {

using menu_test::Device;

// Every test gets a fresh Device with its own settings, so cash and ownership from one test cannot
// leak into the next. The app scope stays entered for the whole test because calls such as
// PrefsManager::setTotalCash take no app argument.
class GunShop : public testing::Test {
 protected:
  GunShop() : scope_(d_.app()) {}

  // Activating the panel is not enough: the frame lets the shop do its per-frame work before a
  // test reads buttons or stored keys. The reference belongs to the scene loaded now, so call this
  // again after a scene load.
  menus::GunsSelection& Open() {
    d_.menu().GunSelection->SetActive(true);
    d_.Frame();
    return *shop();
  }
  // Looked up afresh on each call, so it follows a scene reload. It also works before the panel
  // has been opened.
  menus::GunsSelection* shop() {
    return d_.menu().GunSelection->GetComponent<menus::GunsSelection>();
  }
  void Close() { d_.menu().GunSelection->SetActive(false); }
  // The fallback of -1 is no shop position, so a key that was never written cannot pass for gun 0.
  int Stored(const std::string& key, int fallback = -1) {
    return d_.app().Settings().GetInt(key, fallback);
  }
  // Which gun models are shown, by shop position.
  std::vector<int> ShownModels() {
    std::vector<int> shown;
    // ActiveInHierarchy also needs the parents to be active. Comparing the whole list proves both
    // that the right model is shown and that no second one is.
    for (size_t i = 0; i < shop()->gunsSetting.size(); ++i)
      if (shop()->gunsSetting[i].GunModel->ActiveInHierarchy())
        shown.push_back(static_cast<int>(i));
    return shown;
  }
  bool Shown(const engine::Ref<engine::GameObject>& o) { return d_.Shown(o); }

  // Must stay declared before scope_, which is built from it. Members are destroyed in reverse
  // order, so the scope is left before the device goes.
  Device d_;
  engine::App::Scope scope_;
};

// The other tests rest on these facts. At least three guns are needed for paging: with two,
// previous and next from gun 0 would both land on gun 1.
TEST_F(GunShop, ListFromAssetsHasSeveralGunsAndAFreeOne) {
  menus::GunsSelection& s = *shop();
  ASSERT_GE(s.gunsSetting.size(), 3u);
  int free = 0;
  for (const auto& g : s.gunsSetting) {
    free += g.Bought ? 1 : 0;
    EXPECT_FALSE(g.gunName.empty());
    EXPECT_TRUE(g.GunModel);
  }
  EXPECT_GE(free, 1);
}

TEST_F(GunShop, FreshInstallOpensOnTheFreeGunReadyToStart) {
  menus::GunsSelection& s = Open();
  ASSERT_TRUE(s.gunsSetting[0].Bought);
  EXPECT_EQ(s.currentGunNumer, 0);
  EXPECT_EQ(ShownModels(), std::vector<int>{0});
  EXPECT_TRUE(Shown(s.menuGUI.starGameBtn));
  EXPECT_FALSE(Shown(s.menuGUI.buyGunBtn));
  EXPECT_FALSE(Shown(s.menuGUI.purchaseObj));
  // Two keys describe the current gun: CurrentGunNumber holds its PlayerGunIndex, activeGun its
  // position in the shop list. The two numbers need not be equal.
  EXPECT_EQ(Stored("CurrentGunNumber"), s.gunsSetting[0].PlayerGunIndex);
  EXPECT_EQ(Stored("activeGun"), 0);
  EXPECT_EQ(s.menuGUI.haveCashText->text, "0");
}

TEST_F(GunShop, PagingWrapsAroundAtBothEnds) {
  menus::GunsSelection& s = Open();
  const int n = static_cast<int>(s.gunsSetting.size());
  // With three guns the positions run 0, 2 on this tap, 0 on the next, then 1, 2, 0 in the loop,
  // so both ends are crossed.
  d_.Tap("GunSelection/PreviousGun");
  EXPECT_EQ(s.currentGunNumer, n - 1);
  EXPECT_EQ(ShownModels(), std::vector<int>{n - 1});
  d_.Tap("GunSelection/NextGun");
  EXPECT_EQ(s.currentGunNumer, 0);
  for (int i = 1; i <= n; ++i) d_.Tap("GunSelection/NextGun");
  EXPECT_EQ(s.currentGunNumer, 0);
  EXPECT_EQ(ShownModels(), std::vector<int>{0});
}

// Looking at a gun and making it current are separate: paging changes the model at once, but the
// stored keys move only for an owned gun.
TEST_F(GunShop, AnUnownedGunShowsItsPriceAndKeepsTheLastOwnedOneCurrent) {
  menus::GunsSelection& s = Open();
  d_.Tap("GunSelection/NextGun");
  d_.Frame();
  ASSERT_FALSE(s.gunsSetting[1].Bought);
  EXPECT_TRUE(Shown(s.menuGUI.buyGunBtn));
  EXPECT_TRUE(Shown(s.menuGUI.purchaseObj));
  EXPECT_FALSE(Shown(s.menuGUI.starGameBtn));
  EXPECT_EQ(s.menuGUI.gunPurchaseText->text, std::to_string(s.gunsSetting[1].gunCashPrice));
  EXPECT_EQ(Stored("CurrentGunNumber"), s.gunsSetting[0].PlayerGunIndex);
  EXPECT_EQ(Stored("activeGun"), 0);
}

TEST_F(GunShop, BuyingWithExactlyThePriceLeavesNoCashAndOwnershipSurvivesReopening) {
  menus::GunsSelection& s = Open();
  const int price = s.gunsSetting[1].gunCashPrice;
  // Set after the shop has opened, so the purchase has to read the stored cash when the button is
  // tapped, not a value kept from opening.
  data::PrefsManager::setTotalCash(price);
  d_.Tap("GunSelection/NextGun");
  d_.Frame();
  d_.Tap("GunSelection/BuyGun");
  ASSERT_TRUE(Shown(s.menuGUI.buyGunCashPopUp));
  EXPECT_FALSE(Shown(s.menuGUI.LowCashPopUp));
  d_.Tap("GunSelection/BuyGunCashPopUp/Buy");
  EXPECT_FALSE(Shown(s.menuGUI.buyGunCashPopUp));
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 0);
  EXPECT_EQ(s.menuGUI.haveCashText->text, "0");
  // Checked before the next frame: ownership is stored by the purchase itself, while the current
  // gun follows a frame later.
  EXPECT_EQ(Stored("BoughtGun1"), 1);
  d_.Frame();  // the next frame switches the buttons and makes it current
  EXPECT_TRUE(Shown(s.menuGUI.starGameBtn));
  EXPECT_EQ(Stored("CurrentGunNumber"), s.gunsSetting[1].PlayerGunIndex);
  EXPECT_EQ(Stored("activeGun"), 1);

  // Reopened in a freshly loaded menu: the shop starts on the bought gun, owned.
  d_.app().Scenes().LoadSceneNow(scenes::menu::kSceneName);
  // The reference s belongs to the menu before the load and must not be used from here on.
  menus::GunsSelection& again = Open();
  EXPECT_EQ(again.currentGunNumer, 1);
  EXPECT_TRUE(again.gunsSetting[1].Bought);
  EXPECT_TRUE(Shown(again.menuGUI.starGameBtn));
}

TEST_F(GunShop, OneShortOfThePriceOpensTheLowCashPopupAndBuysNothing) {
  menus::GunsSelection& s = Open();
  const int price = s.gunsSetting[1].gunCashPrice;
  data::PrefsManager::setTotalCash(price - 1);
  d_.Tap("GunSelection/NextGun");
  d_.Frame();
  d_.Tap("GunSelection/BuyGun");
  EXPECT_TRUE(Shown(s.menuGUI.LowCashPopUp));
  EXPECT_FALSE(Shown(s.menuGUI.buyGunCashPopUp));
  // Called directly, past the popup that was never offered: the purchase checks the cash again by
  // itself.
  s.BuyGunWithCash();
  EXPECT_EQ(data::PrefsManager::getTotalCash(), price - 1);
  EXPECT_FALSE(s.gunsSetting[1].Bought);
  // Tests for the key, not its value, so even a stored 0 would fail.
  EXPECT_FALSE(d_.app().Settings().HasKey("BoughtGun1"));
}

TEST_F(GunShop, AnOwnedGunCannotBeBoughtAgain) {
  menus::GunsSelection& s = Open();
  data::PrefsManager::setTotalCash(1000000);
  EXPECT_FALSE(Shown(s.menuGUI.buyGunBtn));
  // The buy button is hidden for an owned gun, so the handlers are called directly. The low cash
  // popup serves as the refusal here too, although the cash is plentiful.
  s.BuyGunWithCashPopUp();
  EXPECT_TRUE(Shown(s.menuGUI.LowCashPopUp));
  s.BuyGunWithCash();
  EXPECT_EQ(data::PrefsManager::getTotalCash(), 1000000);
}

TEST_F(GunShop, StoredPositionPastTheListOpensOnTheFirstGun) {
  // Written before opening, since the shop takes its starting position from this key. An unchecked
  // 99 would index past the end of the gun list.
  d_.app().Settings().SetInt("activeGun", 99);
  menus::GunsSelection& s = Open();
  EXPECT_EQ(s.currentGunNumer, 0);
  EXPECT_EQ(ShownModels(), std::vector<int>{0});
}

TEST_F(GunShop, DisplayRootFollowsThePanel) {
  menus::GunsSelection& s = Open();
  // ActiveSelf reads the object's own switch, so the test sees the shop setting it and not a
  // parent hiding it.
  EXPECT_TRUE(s.menuGUI.Weapon->ActiveSelf());
  Close();
  EXPECT_FALSE(s.menuGUI.Weapon->ActiveSelf());
}

// The middle Euler angle comes from an arcsine and stays within -90 to 90 degrees: a turn of 100
// would read as 80. Keep the angles used in these tests inside that range.
float YawDegrees(const engine::Quaternion& q) {
  return glm::degrees(glm::eulerAngles(q).y);
}

TEST_F(GunShop, DraggingTurnsTheModelAboutTheVerticalAxisAndReleaseRestoresItsPosition) {
  menus::GunsSelection& s = Open();
  engine::GameObject& model = *s.gunsSetting[0].GunModel;
  menus::GunRotate& rotate = *model.GetComponent<menus::GunRotate>();
  const engine::Vector3 rest = model.transform().Position();
  d_.app().GetInput().SetAxis("Mouse X", 5.0f);
  engine::PointerEventData data;
  engine::SendPointerDown(model, data);
  engine::SendDrag(model, data);
  EXPECT_TRUE(rotate.Dragging());
  // The turn is the mouse movement times rotatespeed with the sign reversed: a speed of 2 would
  // give -10 degrees, logged in radians as -0.1745329.
  EXPECT_NEAR(YawDegrees(model.transform().Rotation()), -5.0f * rotate.rotatespeed, 1e-3);
  EXPECT_TRUE(d_.Logged(fmt::format("{:.7g}", glm::radians(-5.0f * rotate.rotatespeed))));
  model.transform().SetPosition(rest + engine::Vector3(3, 0, 0));  // knocked aside while held
  engine::SendPointerUp(model, data);
  EXPECT_FALSE(rotate.Dragging());
  EXPECT_EQ(model.transform().Position(), rest);
}

TEST_F(GunShop, ReleasedModelSwingsBackWhenConfiguredTo) {
  menus::GunsSelection& s = Open();
  engine::GameObject& model = *s.gunsSetting[0].GunModel;
  menus::GunRotate& rotate = *model.GetComponent<menus::GunRotate>();
  ASSERT_TRUE(rotate.gunrotation);  // configured so in the gun list
  model.transform().SetRotation(engine::Euler(0, 60, 0));
  d_.Frame(0.05);
  // One slerp step of 2 x 0.05: a tenth of the way back.
  EXPECT_NEAR(YawDegrees(model.transform().Rotation()), 54.0f, 0.01f);
  // Each step leaves a share of 1 - 2 x dt of the angle, so after 5 s the 54 degrees have shrunk
  // by at least e^-10, to under 0.003.
  d_.Advance(5.0);
  EXPECT_NEAR(YawDegrees(model.transform().Rotation()), 0.0f, 0.01f);

  rotate.gunrotation = false;
  model.transform().SetRotation(engine::Euler(0, 60, 0));
  // Were the swing still on, one second would bring 60 degrees down to about 8.
  d_.Advance(1.0);
  EXPECT_NEAR(YawDegrees(model.transform().Rotation()), 60.0f, 1e-3);
}

TEST(UiRotate, TurnsByFixedDegreesPerFrameWhateverTheFrameTime) {
  Device d;
  engine::App::Scope scope(d.app());
  engine::Ref<engine::GameObject> o = d.app().Objects().Create("Spinner");
  menus::UI_Rotate& r = o->AddComponent<menus::UI_Rotate>();
  r.yForceDirection = 3.0f;
  r.speedMultiplier = 2.0f;
  d.Frame(0.01);
  // Two frames of 3 x 2 degrees make 12. Scaling by the 0.51 s passed would give about 3.
  d.Frame(0.5);
  EXPECT_NEAR(YawDegrees(o->transform().localRotation), 12.0f, 1e-3);
}

TEST(UiRotate, WorldPivotTurnsAboutTheWorldAxesOfATiltedObject) {
  Device d;
  engine::App::Scope scope(d.app());
  engine::Ref<engine::GameObject> own = d.app().Objects().Create("Own");
  engine::Ref<engine::GameObject> world = d.app().Objects().Create("World");
  // Both start with the same tilt, which lays their own up axis flat, so worldPivote is the only
  // difference. Turning 10 degrees about that flat axis lifts the forward vector by sin 10, about
  // 0.17, hence the 0.1 limit below.
  for (auto* o : {own.Get(), world.Get()}) o->transform().localRotation = engine::Euler(0, 0, 90);
  own->AddComponent<menus::UI_Rotate>().yForceDirection = 10.0f;
  menus::UI_Rotate& w = world->AddComponent<menus::UI_Rotate>();
  w.yForceDirection = 10.0f;
  w.worldPivote = true;
  d.Frame();
  // A world-axis turn leaves the world up axis where it was; an own-axis turn of a tilted
  // object does not turn about world up.
  const engine::Vector3 up(0, 1, 0);
  const engine::Vector3 forward_world = world->transform().Rotation() * engine::Vector3(0, 0, 1);
  const engine::Vector3 forward_own = own->transform().Rotation() * engine::Vector3(0, 0, 1);
  EXPECT_NEAR(glm::dot(forward_world, up), 0.0f, 1e-4);
  EXPECT_GT(std::abs(glm::dot(forward_own, up)), 0.1f);
}

// The shown gun's keys are written when they change, not on every frame the shop is open.
TEST(GunShopWrites, AnOpenShopWritesNothingWhileTheShownGunStays) {
  testing_support::StoreLog log;
  menu_test::DeviceOptions o;
  // The store keeps writing to log through the reference, so log is declared before the device and
  // outlives it.
  o.settings = [&log] { return std::make_unique<testing_support::RecordingStore>(log); };
  Device d(o);
  engine::App::Scope scope(d.app());
  d.menu().GunSelection->SetActive(true);
  d.Frame();
  menus::GunsSelection& shop = *d.menu().GunSelection->GetComponent<menus::GunsSelection>();
  // Only an owned gun is stored as current, so without this the checks below would mean nothing.
  ASSERT_TRUE(shop.gunsSetting[shop.currentGunNumer].Bought);
  EXPECT_EQ(d.app().Settings().GetInt("activeGun", -1), shop.currentGunNumer);
  // Drops the writes made while opening, leaving only those of an idle shop.
  log = {};
  d.Advance(2.0);
  EXPECT_EQ(log.writes, 0);
  // The shop has to compare with the stored value itself; remembering what it last wrote would
  // miss this change.
  d.app().Settings().SetInt("activeGun", 99);  // someone else's write is put right
  d.Frame();
  EXPECT_EQ(d.app().Settings().GetInt("activeGun", -1), shop.currentGunNumer);
}

}  // namespace
