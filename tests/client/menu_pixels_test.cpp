// The menu's screens drawn by the real client in a hidden window, checked from the pixels:
// each title's ink inside its rectangle and not around it, the house behind the home screen,
// the gun shop's picture and the region list that covers none of the shop's controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/render/render_settings.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "support/client_session.h"
#include "support/scene_pixels.h"

namespace {

using test_support::ClientSession;
using test_support::Picture;
using test_support::Rgb;

engine::Rect RectOf(ClientSession& s, const std::string& path) {
  engine::GameObject* o = s.Find(path);
  EXPECT_TRUE(o) << path;
  return o ? engine::ScreenRectOf(*o) : engine::Rect{};
}

// The label at `path` shows its ink inside its rectangle and, unless a control stands next to
// it, next to none outside it.
void ExpectTextDrawn(ClientSession& s, const Picture& p, const std::string& path,
                     bool alone = true) {
  engine::GameObject* o = s.Find(path);
  ASSERT_TRUE(o && sim::Hands::Shown(o)) << path << " is not shown";
  const engine::Text* text = o->GetComponent<engine::Text>();
  ASSERT_TRUE(text) << path;
  const test_support::Ink ink = test_support::TextInk(p, *text, 40);
  EXPECT_GT(ink.inside, 15) << path << ": no glyph pixels in its rectangle";
  // It reads: its colour stands out from what lies behind it (a corner of its rectangle).
  const engine::Rect r = engine::ScreenRectOf(*o);
  const Rgb ground = p.AtUi(r.min.x + 1, r.min.y + 1);
  EXPECT_GT(test_support::Distance(test_support::ToRgb(text->color), ground), 200)
      << path << ": " << test_support::ToRgb(text->color).str() << " on " << ground.str();
  if (alone) {
    EXPECT_LE(ink.around, ink.inside / 20) << path << ": ink outside its rectangle";
  }
}

TEST(MenuPixels, TheFirstRunsConsentPopupReadsOnItsDarkPanel) {
  auto s = ClientSession::Start("consent", 0, 960, 540, /*firstScene=*/true);
  ASSERT_TRUE(s);
  ASSERT_TRUE(s->Until(
      [&] { return s->hands().Shown("ConsentCanvas", "adsConcentPopup/RejectConsent"); }, 5));
  const Picture p = s->Shot();
  for (const char* path : {"adsConcentPopup/Heading", "adsConcentPopup/Text"}) {
    SCOPED_TRACE(path);
    engine::GameObject* o = s->hands().Find("ConsentCanvas", path);
    ASSERT_TRUE(o && o->GetComponent<engine::Text>());
    const engine::Text& text = *o->GetComponent<engine::Text>();
    EXPECT_GT(test_support::TextInk(p, text, 40).inside, 15) << "no glyph pixels";
    const engine::Rect r = engine::ScreenRectOf(*o);
    EXPECT_GT(test_support::Distance(test_support::ToRgb(text.color), p.AtUi(r.min.x + 1, r.min.y + 1)),
              200)
        << "the text stands out from the panel";
  }
}

TEST(MenuPixels, EachScreenShowsItsTitleAndControls) {
  auto s = ClientSession::Start("titles", 0);
  ASSERT_TRUE(s);
  struct Screen {
    const char* shown;  // the panel that must be up
    const char* title;  // its title label
    const char* button;  // one of its buttons, drawn as a light face
    const char* next;   // tapped to reach the next screen
    const char* label = nullptr;  // another text that must read on the panel
  };
  const std::vector<Screen> screens = {
      {"GetPlayerName", "GetPlayerName/Title", "GetPlayerName/Save", nullptr},
      {"Home", "Home/Logo", "Home/Play", "Home/Settings"},
      {"Settings", "Settings/Title", "Settings/Back", "Settings/Back"},
      {"Home", "Home/Logo", "Home/Quit", "Home/Play"},
      {"ModeSelection", "ModeSelection/Title", "ModeSelection/Online", "ModeSelection/Online"},
      {"OnlineMenu/GunSelectionMultiplayer", "OnlineMenu/GunSelectionMultiplayer/Title",
       "OnlineMenu/GunSelectionMultiplayer/StartGame", "OnlineMenu/GunSelectionMultiplayer/StartGame"},
      {"OnlineMenu/ModeSelectionMultiplayer", "OnlineMenu/ModeSelectionMultiplayer/Title",
       "OnlineMenu/ModeSelectionMultiplayer/PropHunt", nullptr,
       "OnlineMenu/ModeSelectionMultiplayer/PlayWithBots/Label"},
  };
  for (const Screen& screen : screens) {
    SCOPED_TRACE(screen.shown);
    ASSERT_TRUE(s->Until([&] { return s->Shown(screen.shown) && s->Shown(screen.button); }, 10));
    const Picture p = s->Shot();
    ExpectTextDrawn(*s, p, screen.title);
    if (screen.label) ExpectTextDrawn(*s, p, screen.label, /*alone=*/false);
    const engine::Rect face = RectOf(*s, screen.button);
    EXPECT_GT(p.CountNear(face, Rgb{255, 255, 255}, 12), face.Width() * face.Height() / 2)
        << "the button's light face";
    if (std::string(screen.shown) == "GetPlayerName") {
      s->hands().Type(s->Find("GetPlayerName/PlayerName"), "Robin");
      s->Tap("GetPlayerName/Save");
    } else if (screen.next) {
      ASSERT_TRUE(s->Tap(screen.next)) << screen.next;
    }
  }
}

TEST(MenuPixels, TheHouseShowsBehindTheHomeScreen) {
  auto s = ClientSession::Start("home", 0);
  ASSERT_TRUE(s);
  s->hands().Type(s->Find("GetPlayerName/PlayerName"), "Robin");
  s->Tap("GetPlayerName/Save");
  ASSERT_TRUE(s->Until([&] { return s->Shown("Home/Play"); }, 10));
  const Picture p = s->Shot();
  const engine::Image* tint = s->Find("Home")->GetComponent<engine::Image>();
  ASSERT_TRUE(tint);
  EXPECT_LT(tint->color.a, 0.8f) << "the home screen is a tint, not a wall";

  // The sky above the house, seen through the tint: the clear colour blended with it.
  const engine::Color sky = s->app().State<engine::RenderSettings>().skyColor;
  const float a = tint->color.a;
  const Rgb through = test_support::ToRgb(engine::Color(sky.r * (1 - a) + tint->color.r * a,
                                                        sky.g * (1 - a) + tint->color.g * a,
                                                        sky.b * (1 - a) + tint->color.b * a, 1));
  const Rgb seen = p.At(p.width / 10, p.height / 12);
  EXPECT_LT(test_support::Distance(seen, through), 24) << seen.str() << " vs " << through.str();

  // Below the buttons, left of the middle: the house and its yard, not one flat colour.
  const engine::Rect yard{{p.width * 0.05f, p.height * 0.2f}, {p.width * 0.2f, p.height * 0.45f}};
  EXPECT_GE(p.Variety(yard), 6) << "a flat panel where the backdrop should show";
  ExpectTextDrawn(*s, p, "Home/Logo");
}

TEST(MenuPixels, TheGunShopShowsTheGunAndTheRegionListCoversNoShopControl) {
  auto s = ClientSession::Start("shop", 0);
  ASSERT_TRUE(s);
  const char* shop = "OnlineMenu/GunSelectionMultiplayer";
  const std::string start = std::string(shop) + "/StartGame";
  for (int step = 0; step < 10 && !s->Shown(start); ++step) {
    s->Until([&] { return s->Shown("GetPlayerName") || s->Shown("Home/Play") ||
                          s->Shown("ModeSelection/Online") || s->Shown(start); }, 10);
    if (s->Shown("GetPlayerName")) {
      s->hands().Type(s->Find("GetPlayerName/PlayerName"), "Robin");
      s->Tap("GetPlayerName/Save");
    } else if (s->Shown("ModeSelection/Online")) {
      s->Tap("ModeSelection/Online");
    } else if (s->Shown("Home/Play") && !s->Shown(shop)) {
      s->Tap("Home/Play");
    }
  }
  ASSERT_TRUE(s->Until([&] { return s->Shown(start); }, 10)) << "no gun shop";
  const Picture closed = s->Shot();

  // The picture is the gun: dark metal on a light showcase, not an empty white box.
  const engine::Rect gun = RectOf(*s, std::string(shop) + "/Weapon/Tec-9");
  const float area = gun.Width() * gun.Height();
  EXPECT_GT(closed.CountNear(gun, Rgb{30, 30, 32}, 60), area * 0.04f) << "no dark gun pixels";
  EXPECT_LT(closed.CountNear(gun, Rgb{255, 255, 255}, 15), area * 0.1f) << "a white box";
  EXPECT_GE(closed.Variety(gun), 6);

  engine::GameObject* region = s->Find("OnlineMenu/Region");
  ASSERT_TRUE(region && s->hands().Tap(region));
  s->Frame();
  auto* dropdown = region->GetComponent<engine::Dropdown>();
  ASSERT_TRUE(dropdown && dropdown->IsExpanded());
  const Picture open = s->Shot();

  // The list hangs below the drop-down and is drawn there.
  const engine::Rect field = engine::ScreenRectOf(*region);
  const engine::Rect list = engine::ScreenRectOf(*dropdown->List());
  EXPECT_LE(list.max.y, field.min.y + 2) << "the list opens below the drop-down";
  EXPECT_GT(list.Height(), field.Height() * 4);
  const engine::Rect below{{field.min.x + 4, list.min.y + 4}, {field.max.x - 4, field.min.y - 4}};
  EXPECT_GT(open.CountNear(below, Rgb{255, 255, 255}, 60), below.Width() * below.Height() / 2)
      << "the open list's light entries";

  // Everything the shop shows looks as it did with the list closed.
  for (const char* part : {"Title", "HaveCash", "Weapon/Tec-9", "NextGun", "PreviousGun", "Back"}) {
    const engine::Rect r = RectOf(*s, std::string(shop) + "/" + part);
    EXPECT_LT(test_support::Distance(open.Mean(r), closed.Mean(r)), 4)
        << part << " is covered by the open list";
  }
  ExpectTextDrawn(*s, open, std::string(shop) + "/Title");
}

}  // namespace
