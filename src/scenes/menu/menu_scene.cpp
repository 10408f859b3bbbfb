// Sections:
//   [helpers]     placing widgets, panels and buttons
//   [templates]   the room and player list rows
//   [shop]        one gun shop panel
//   [panels]      the main menu's panels, front to back in creation order
//   [scene]       BuildMenuScene, RegisterMenuScene, placeholders
#include "scenes/menu/menu_scene.h"

#include "scenes/level/level_scene.h"
#include "scenes/menu/level_list.h"
#include "scenes/menu/menu_backdrop.h"
#include "scenes/settings/control_layout.h"
#include "scenes/settings/settings_panel.h"

#include <functional>
#include <string>
#include <vector>

#include "common/bot_request.h"
#include "lobby/create_custom_room.h"
#include "lobby/network_connection_manager.h"
#include "lobby/player_listing_item.h"
#include "lobby/player_listning_menu.h"
#include "lobby/room_listing_item.h"
#include "lobby/room_listing_menu.h"
#include "menus/gun_rotate.h"
#include "menus/guns_selection.h"
#include "menus/menu_manager.h"
#include "menus/name_rules.h"
#include "menus/ui_rotate.h"
#include "platform/engine/app.h"
#include "platform/engine/audio.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/scene.h"
#include "platform/engine/ui/builders.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"

namespace scenes::menu {
namespace {

using engine::GameObject;
using engine::Ref;
using engine::Vector2;
using lobby::NetworkConnectionManager;
using menus::MenuManager;

// --- [helpers] -----------------------------------------------------------------------------

// What every button of the menu reaches: the menu (for its click sound) and the connection
// manager. Both are built before any button.
struct Wiring {
  // These are handles copied into each listener, so a click checks whether its target still
  // exists. Listeners must copy them and never capture a Wiring by reference, because the Wiring
  // itself is a local of BuildMenuScene and is gone once the menu is built.
  Ref<MenuManager> menu;
  Ref<NetworkConnectionManager> ncm;
};

const engine::Color kPanelTextColor(0.92f, 0.93f, 0.95f, 1.0f);

// Writes the position and size offsets only; the anchors stay as the builder that created the
// object left them. On a rect with stretched anchors, w and h would therefore be added to the
// parent's size instead of setting it.
engine::RectTransform& Place(GameObject& object, float x, float y, float w, float h) {
  engine::RectTransform& rt = engine::RectTransform::Of(object);
  rt.anchoredPosition = Vector2(x, y);
  rt.sizeDelta = Vector2(w, h);
  return rt;
}

// A full-size opaque panel; inactive panels are deactivated before anything is added to them,
// so their components wake only once their fields are filled.
GameObject& Panel(GameObject& parent, const std::string& name, bool active,
                  engine::Color color = engine::Color(0.12f, 0.14f, 0.18f, 1.0f)) {
  engine::Image& image = engine::CreatePanel(parent, name);
  image.color = color;
  image.gameObject().SetActive(active);
  return image.gameObject();
}

// A panel of the online menu: everything below the menu's top bar (name, region, back).
GameObject& SubPanel(GameObject& online, const std::string& name) {
  GameObject& panel = Panel(online, name, false);
  engine::RectTransform& rt = engine::RectTransform::Of(panel);
  // The anchors stretch with the parent, so this is a size difference: 140 units shorter, then
  // moved down by half of that so the whole gap is at the top. In a parent 1080 high the panel is
  // 940 high and spans -540 to 400. Changing one of the two numbers without the other uncovers the
  // bottom edge or overlaps the top bar.
  rt.sizeDelta = Vector2(0, -140);
  rt.anchoredPosition = Vector2(0, -70);
  return panel;
}

engine::Text& Label(GameObject& parent, const std::string& name, const std::string& text, float x,
                    float y, float w = 600, float h = 50) {
  // The colour choice below looks for a Button on the direct parent at the moment of the call. A
  // parent that is to count as a button must have that component before its labels are made, as in
  // the room row template.
  engine::Text& t = engine::CreateText(parent, name, text);
  t.alignment = engine::TextAnchor::MiddleCenter;
  t.fontSize = 28;
  // A button's face is light and keeps the dark label; everything else sits on a dark panel.
  if (!parent.GetComponent<engine::Button>()) t.color = kPanelTextColor;
  Place(t.gameObject(), x, y, w, h);
  return t;
}

// A button that plays the menu's click sound, then runs `action`.
engine::Button& AddButton(const Wiring& w, GameObject& parent, const std::string& name,
                          const std::string& label, float x, float y, std::function<void()> action,
                          float width = 320) {
  engine::Button& button = engine::CreateButton(parent, name, label);
  Place(button.gameObject(), x, y, width, 64);
  // Copied out because the listener outlives the Wiring reference it was passed through.
  const Ref<MenuManager> menu = w.menu;
  // The sound comes first, since the action may hide the button or leave the scene. An empty
  // action is allowed and leaves just the click. Listeners add up, which is how Play and the
  // offline shop's Back get their real action later.
  button.onClick.AddListener([menu, action = std::move(action)] {
    if (menu) menu->ButtonClickSFX();
    if (action) action();
  });
  return button;
}

// Nothing changes until the returned function is called, but the object is bound right here. A
// panel must therefore exist before a button that shows or hides it is given its action, and this
// decides much of the build order below.
std::function<void()> Show(Ref<GameObject> object, bool shown) {
  return [object, shown] {
    engine::SetActive(object, shown);
  };
}

// Runs a, then b, without checking either, so neither may be empty. Longer sequences are made by
// nesting, as in the Back button of the mode selection.
std::function<void()> Both(std::function<void()> a, std::function<void()> b) {
  return [a = std::move(a), b = std::move(b)] {
    a();
    b();
  };
}

// Calls a member of the connection manager when it still exists.
template <class F>
std::function<void()> OnNcm(const Wiring& w, F f) {
  // The handle is resolved at each click rather than now, and f gets a reference only when that
  // succeeds, so the callbacks passed in need no null check of their own.
  const Ref<NetworkConnectionManager> ncm = w.ncm;
  return [ncm, f] {
    if (NetworkConnectionManager* m = ncm.Get()) f(*m);
  };
}

template <class F>
std::function<void()> OnMenu(const Wiring& w, F f) {
  // The counterpart of OnNcm for the menu manager, with the same check at the time of the click.
  const Ref<MenuManager> menu = w.menu;
  return [menu, f] {
    if (MenuManager* m = menu.Get()) f(*m);
  };
}

engine::Dropdown& AddDropdown(GameObject& parent, const std::string& name,
                              const std::vector<std::string>& options, float x, float y) {
  engine::Dropdown& d = engine::CreateDropdown(parent, name, options);
  Place(d.gameObject(), x, y, 320, 56);
  return d;
}

engine::InputField& AddField(GameObject& parent, const std::string& name,
                             const std::string& placeholder, float x, float y) {
  engine::InputField& f = engine::CreateInputField(parent, name, placeholder);
  // This limit counts characters; AddNameField adds one in bytes. Room names get the character
  // limit alone.
  f.characterLimit = 24;
  Place(f.gameObject(), x, y, 420, 56);
  return f;
}

// A name field: whatever it accepts can be sent as the player's nickname.
engine::InputField& AddNameField(GameObject& parent, const std::string& name, float x, float y) {
  engine::InputField& f = AddField(parent, name, "Your name", x, y);
  // Needed beside the character limit because a character can take several bytes: 24 characters of
  // four UTF-8 bytes each would come to 96 bytes.
  f.byteLimit = static_cast<int>(menus::kMaxNameBytes);
  return f;
}

// Keeps the order of the content's regions. BuildMenuScene fills regionToken from the same list in
// the same order, so option i and token i describe the same region. Sorting or filtering one of
// them alone would break that match.
std::vector<std::string> RegionNames(const MenuContent& c) {
  std::vector<std::string> names;
  for (const RegionEntry& r : c.regions) names.push_back(r.name);
  return names;
}

// A scroll view "List" under `parent`; rows stack from the top of its "Content", which is
// returned (a long room list scrolls by wheel or drag and shows only inside the view).
GameObject& ListContent(GameObject& parent) {
  engine::ScrollRect& view = engine::CreateScrollView(parent, "List");
  Place(view.gameObject(), 0, 0, 900, 600);
  return view.content->gameObject();
}

// --- [templates] ---------------------------------------------------------------------------

void RegisterRowTemplates(engine::App& app) {
  // The function runs for a row object handed to it and captures nothing, so it does not depend on
  // the menu that registered it. The listing components are given the template's name and not an
  // object.
  app.Objects().RegisterTemplate(kRoomRowTemplate, [](GameObject& row) {
    engine::RectTransform::Of(row).sizeDelta = Vector2(900, 40);
    engine::Image& image = row.AddComponent<engine::Image>();
    image.color = engine::Color(0.9f, 0.9f, 0.9f, 1);
    // Added before the labels on purpose: Label finds it on the row and leaves the text dark,
    // which the light row background needs.
    engine::Button& button = row.AddComponent<engine::Button>();
    button.targetGraphic = &image;
    lobby::RoomListingItem& item = row.AddComponent<lobby::RoomListingItem>();
    item.thisButton = &button;
    // The columns are given by centre and width and must not overlap within the 900 wide row. Name
    // covers -440 to -160, players -100 to 20, mode 40 to 240 and the full marker 250 to 430,
    // inside the row's -450 to 450.
    item.roomName = &Label(row, "RoomName", "", -300, 0, 280, 36);
    item.playersInRoom = &Label(row, "PlayersInRoom", "", -40, 0, 120, 36);
    item.gameMode = &Label(row, "GameMode", "", 140, 0, 200, 36);
    item.roomFulText = &Label(row, "RoomFull", "", 340, 0, 180, 36);
  });
  app.Objects().RegisterTemplate(kPlayerRowTemplate, [](GameObject& row) {
    engine::RectTransform::Of(row).sizeDelta = Vector2(900, 40);
    row.AddComponent<engine::Image>().color = engine::Color(0.9f, 0.9f, 0.9f, 1);
    lobby::PlayerListingItem& item = row.AddComponent<lobby::PlayerListingItem>();
    item.playerName = &Label(row, "PlayerName", "", 0, 0, 600, 36);
  });
}

// --- [shop] --------------------------------------------------------------------------------

// A gun shop panel: the shown model, paging, price, cash, buy and start buttons, popups.
menus::GunsSelection& BuildGunShop(const Wiring& w, GameObject& parent, const std::string& name,
                                   const MenuContent& content, std::function<void()> start,
                                   std::function<void()> back, bool sub_panel) {
  // As a sub-panel the shop leaves the online menu's name, region and back controls visible;
  // otherwise it covers the whole canvas. Both kinds start inactive, so the component added below
  // wakes only after its guns and widgets are filled in.
  GameObject& panel = sub_panel ? SubPanel(parent, name) : Panel(parent, name, false);
  Label(panel, "Title", "Gun Shop", 0, 400);
  menus::GunsSelection& shop = panel.AddComponent<menus::GunsSelection>();
  const Ref<menus::GunsSelection> ref(&shop);
  // A reference into the component, so the assignments below fill the shop's own fields and not a
  // copy.
  menus::GunsSelection::MenuGUI& gui = shop.menuGUI;

  GameObject& weapon = engine::CreateRect(panel, "Weapon").gameObject();
  Place(weapon, 0, 120, 700, 400);
  gui.Weapon = &weapon;
  // Every model is placed at the same spot inside Weapon, so they would overlap if shown together.
  // The loop hides none of them; it records each model in its setting for the shop to work with.
  // The order of the content list becomes the order of gunsSetting.
  for (const GunEntry& entry : content.guns) {
    engine::Image& model = engine::CreateImage(weapon, entry.gunName, engine::Sprite{entry.model});
    Place(model.gameObject(), 0, 0, 600, 300);
    menus::GunRotate& rotate = model.gameObject().AddComponent<menus::GunRotate>();
    rotate.rotatespeed = entry.rotatespeed;
    rotate.gunrotation = entry.gunrotation;
    // A child of the model, so the name is shown and hidden together with its gun.
    Label(model.gameObject(), "GunName", entry.gunName, 0, -180, 400, 40);
    menus::GunsSelection::GunsSetting setting;
    setting.PlayerGunIndex = entry.PlayerGunIndex;
    setting.gunName = entry.gunName;
    setting.gunCashPrice = entry.gunCashPrice;
    setting.GunModel = &model.gameObject();
    // Free guns start out as bought; the others start unbought at this point.
    setting.Bought = entry.free;
    shop.gunsSetting.push_back(setting);
  }

  gui.haveCashText = &Label(panel, "HaveCash", "0", 700, 400, 300, 50);
  // An object of its own around the price, so that the price can be switched on and off as a
  // whole.
  GameObject& purchase = engine::CreateRect(panel, "Purchase").gameObject();
  Place(purchase, 0, -160, 400, 60);
  gui.purchaseObj = &purchase;
  gui.gunPurchaseText = &Label(purchase, "Price", "", 0, 0, 400, 50);

  AddButton(
      w, panel, "PreviousGun", "<", -500, 120,
      [ref] {
        if (ref) ref->PreviousGun();
      },
      120);
  AddButton(
      w, panel, "NextGun", ">", 500, 120,
      [ref] {
        if (ref) ref->NextGun();
      },
      120);
  // Buy and Start occupy the same place, so only one of them should be active at a time. The shop
  // gets both objects for that purpose.
  gui.buyGunBtn = &AddButton(w, panel, "BuyGun", "Buy", 0, -260, [ref] {
                     if (ref) ref->BuyGunWithCashPopUp();
                   }).gameObject();
  // What Start does is up to the caller: the offline shop starts an offline game, the online one
  // passes the chosen weapon to the connection manager.
  gui.starGameBtn =
      &AddButton(w, panel, "StartGame", "Start", 0, -260, std::move(start)).gameObject();
  AddButton(w, panel, "Back", "Back", -700, 400, std::move(back), 200);

  GameObject& buy = Panel(panel, "BuyGunCashPopUp", false, engine::Color(0, 0, 0, 0.85f));
  gui.buyGunCashPopUp = &buy;
  Label(buy, "Question", "Buy this gun?", 0, 80);
  const Ref<GameObject> buy_ref(&buy);
  // The purchase runs first and the popup closes afterwards whatever the result. The low cash
  // message is a separate panel, so closing this one does not hide it.
  AddButton(w, buy, "Buy", "Buy", -200, -40,
            Both(
                [ref] {
                  if (ref) ref->BuyGunWithCash();
                },
                Show(buy_ref, false)));
  AddButton(w, buy, "Cancel", "Cancel", 200, -40, Show(buy_ref, false));

  GameObject& low = Panel(panel, "LowCashPopUp", false, engine::Color(0, 0, 0, 0.85f));
  gui.LowCashPopUp = &low;
  Label(low, "Message", "Not enough cash", 0, 80);
  AddButton(w, low, "Close", "OK", 0, -40, Show(Ref<GameObject>(&low), false));

  GameObject& loading = Panel(panel, "LoadingPanel", false, engine::Color(0, 0, 0, 0.85f));
  gui.loadingPanel = &loading;
  Label(loading, "Text", "Loading...", 0, 0);
  return shop;
}

// --- [panels] ------------------------------------------------------------------------------

GameObject& Overlay(GameObject& canvas, const std::string& name, const std::string& text) {
  // Partly transparent, so the screen underneath stays recognisable. The text sits at 60 to leave
  // room for the buttons that callers put at -100.
  GameObject& overlay = Panel(canvas, name, false, engine::Color(0, 0, 0, 0.8f));
  Label(overlay, "Text", text, 0, 60);
  return overlay;
}

void BuildHome(const Wiring& w, GameObject& canvas, const MenuContent& c, MenuManager& m) {
  // The one panel created active, and so the screen the menu opens with. It has to be built first:
  // later builders read home_1 for their Back actions and for the controls editor.
  GameObject& home = Panel(canvas, "Home", true);
  m.home_1 = &home;
  Label(home, "Logo", "PROP HUNT", 0, 420, 800, 80);
  m.cashText = &Label(home, "Cash", "0", 700, 470, 300, 50);
  // BuildMenuScene finds this button by the name "Play" to add its action. If the name changes,
  // the lookup fails without a message and the button does nothing but click.
  AddButton(w, home, "Play", "Play", 0, 200, [] {});  // wired once modeSlection_2 exists
  AddButton(w, home, "Settings", "Settings", 0, 110,
            OnMenu(w, [](MenuManager& mm) { mm.GameSettings(true); }));
  // Rewarded buttons go down in steps of 90: 20, -70, -160 and so on. Five fit, the fifth at -340;
  // a sixth at -430 would lie over the Privacy button at -420.
  float y = 20;
  for (const std::string& type : c.rewardedButtons) {
    AddButton(w, home, "Reward_" + type, "Free " + type, 0, y,
              OnMenu(w, [type](MenuManager& mm) { mm.ShowRewaredAd(type); }));
    y -= 90;
  }
  // Copies for the listeners to own, so they do not hold on to the content reference.
  const std::string more = c.moreGamesLink, privacy = c.privacyLink;
  AddButton(w, home, "MoreGames", "More Games", -400, -420,
            OnMenu(w, [more](MenuManager& mm) { mm.MoreGame(more); }));
  AddButton(w, home, "Privacy", "Privacy", 0, -420,
            OnMenu(w, [privacy](MenuManager& mm) { mm.Privacy(privacy); }));
  AddButton(w, home, "Quit", "Quit", 400, -420, OnMenu(w, [](MenuManager& mm) { mm.QuitGame(); }));
}

void BuildOnlineMenu(const Wiring& w, GameObject& canvas, const MenuContent& c, MenuManager& m) {
  GameObject& online = Panel(canvas, "OnlineMenu", false);
  m.menu = &online;
  engine::InputField& name = AddNameField(online, "PlayerNameText", -600, 470);
  m.playerNameText = &name;
  // The edited text is not passed on; the call only tells the connection manager that the name has
  // changed.
  name.onEndEdit.AddListener([ncm = w.ncm](const std::string&) {
    if (ncm) ncm->changePlayerName();
  });
  engine::Dropdown& region = AddDropdown(online, "Region", RegionNames(c), 300, 470);
  // The first region drop-down, index 0 in the list. The number passed to OnChangeRegion below
  // says which drop-down changed, not which option was picked, so the order of the push_back calls
  // must match those numbers.
  m.regionDropdowns.push_back(&region);
  region.onValueChanged.AddListener([ncm = w.ncm](int) {
    if (ncm) ncm->OnChangeRegion(0);
  });
  const Ref<GameObject> online_ref(&online);
  AddButton(w, online, "Back", "Back", 750, 470,
            Both(Show(online_ref, false),
                 OnNcm(w, [](NetworkConnectionManager& n) { n.DisconnectFromServer(); })),
            200);

  // The online gun shop: the gun picked here is the one the match starts with.
  m.GunSelectionMultiplayer =
      &BuildGunShop(w, online, "GunSelectionMultiplayer", c,
                    OnNcm(w, [](NetworkConnectionManager& n) { n.SelectWeaponMultiplayer(); }),
                    Both(Show(online_ref, false),
                         OnNcm(w, [](NetworkConnectionManager& n) { n.DisconnectFromServer(); })),
                    /*sub_panel=*/true)
           .gameObject();

  // Like the other sub-panels it starts hidden. The room list, room creation and player list open
  // over it without hiding it, so their Back buttons only have to hide themselves.
  GameObject& modes = SubPanel(online, "ModeSelectionMultiplayer");
  m.ModeSelectionMultiplayer_3 = &modes;
  Label(modes, "Title", "Online", 0, 360);
  AddButton(w, modes, "PropHunt", "Prop Hunt", 0, 220,
            OnNcm(w, [](NetworkConnectionManager& n) { n.HuntingMode(1); }));
  AddButton(w, modes, "CaptureArea", "Capture Area", 0, 130,
            OnNcm(w, [](NetworkConnectionManager& n) { n.HuntingMode(2); }));

  GameObject& rooms = SubPanel(online, "RoomList");
  m.planalRooms = &rooms;
  Label(rooms, "Title", "Rooms", 0, 420);
  // Kept for the end of this function, where it is handed to the room listing component on the
  // connection manager's object.
  GameObject& room_content = ListContent(rooms);
  AddButton(w, rooms, "Back", "Back", -700, 420, Show(Ref<GameObject>(&rooms), false), 200);

  GameObject& create = SubPanel(online, "CreateRoom");
  m.planalCreateRoom = &create;
  Label(create, "Title", "Create Room", 0, 420);
  // Added while the panel is inactive, so the field pointers set below are in place before it
  // wakes.
  lobby::CreateCustomRoom& custom = create.AddComponent<lobby::CreateCustomRoom>();
  custom.roomName = &AddField(create, "RoomName", "Room name", 0, 300);
  custom.gameMode = &AddDropdown(create, "GameMode", c.customRoomModes, -400, 180);
  custom.maxPlayer = &AddDropdown(create, "MaxPlayer", c.maxPlayers, 0, 180);
  custom.region = &AddDropdown(create, "Region", RegionNames(c), 400, 180);
  custom.totalRounds = &AddDropdown(create, "TotalRounds", c.rounds, -200, 60);
  custom.RoundTime = &AddDropdown(create, "RoundTime", c.roundMinutes, 200, 60);
  custom.ErrorMessage = &Label(create, "ErrorMessage", "", 0, -60);
  // The second region drop-down, hence the 1 in the listener below. It must be added after the one
  // in the top bar.
  m.regionDropdowns.push_back(custom.region);
  custom.region->onValueChanged.AddListener([ncm = w.ncm](int) {
    if (ncm) ncm->OnChangeRegion(1);
  });
  const Ref<lobby::CreateCustomRoom> custom_ref(&custom);
  AddButton(w, create, "Create", "Create", 0, -180, [custom_ref] {
    if (custom_ref) custom_ref->createRoom();
  });
  AddButton(w, create, "Back", "Back", -700, 420, Show(Ref<GameObject>(&create), false), 200);

  GameObject& players = SubPanel(online, "PlayerList");
  m.panalPlayer = &players;
  Label(players, "Title", "Players", 0, 420);
  lobby::PlayerListningMenu& list = players.AddComponent<lobby::PlayerListningMenu>();
  list.Content = &ListContent(players);
  list._playerListingItem = kPlayerRowTemplate;
  // Shares its place with the waiting message below. The menu holds both objects so that either
  // can be shown without the other.
  m.startButton = &AddButton(w, players, "Start", "Start", 0, -400,
                             OnNcm(w, [](NetworkConnectionManager& n) { n.LoadGameScene(); }))
                       .gameObject();
  m.w8tingMsg = &Label(players, "Waiting", "Waiting for the master client", 0, -400).gameObject();
  AddButton(w, players, "Back", "Back", -700, 420, Show(Ref<GameObject>(&players), false), 200);

  // These three buttons belong to the mode panel but are added only now, because their actions
  // need the rooms, create and players panels to exist. They continue the column of mode buttons
  // at the same spacing of 90.
  AddButton(w, modes, "Rooms", "Room List", 0, 40, Show(Ref<GameObject>(&rooms), true));
  AddButton(w, modes, "CreateRoom", "Create Room", 0, -50, Show(Ref<GameObject>(&create), true));
  AddButton(w, modes, "Players", "Players", 0, -140, Show(Ref<GameObject>(&players), true));
  // Alone: bots fill the room the next mode choice joins (the desktop client brings them).
  engine::Toggle& withBots = engine::CreateToggle(modes, "PlayWithBots", "Play with bots", false);
  Place(withBots.gameObject(), 0, -230, 400, 70);
  // The choice goes into the app's shared state and not into a menu field, so code outside this
  // scene can read it. Nothing is written until the toggle changes.
  withBots.onValueChanged.AddListener(
      [](bool on) { engine::App::Current().State<common::BotRequest>().fillRoom = on; });

  // BuildMenuScene adds this component before the panels are built and while its object is
  // inactive, so it gets its list and row template before it wakes. Without the component the room
  // list is simply not wired.
  if (lobby::RoomListingMenu* rl = w.ncm->gameObject().GetComponent<lobby::RoomListingMenu>()) {
    rl->Content = &room_content;
    rl->_roomListingItem = kRoomRowTemplate;
  }
}

void BuildModeSelection(const Wiring& w, GameObject& canvas, MenuManager& m) {
  GameObject& modes = Panel(canvas, "ModeSelection", false);
  m.modeSlection_2 = &modes;
  Label(modes, "Title", "Choose a Mode", 0, 360);
  AddButton(w, modes, "LevelMode", "Level Mode", 0, 220,
            OnNcm(w, [](NetworkConnectionManager& n) { n.ModeSelection(0); }));
  AddButton(w, modes, "OpenWorld", "Open World", 0, 130,
            OnNcm(w, [](NetworkConnectionManager& n) { n.ModeSelection(1); }));
  // The mode is set before the connection starts, so it is already known when connecting begins.
  AddButton(w, modes, "Online", "Online", 0, 40, OnNcm(w, [](NetworkConnectionManager& n) {
              n.ModeSelection(2);
              n.ConnectToMaster();
            }));
  // Both home_1 and menu must be set by now, so this builder has to run after BuildHome and
  // BuildOnlineMenu.
  const Ref<GameObject> modes_ref(&modes), home(m.home_1), online(m.menu);
  AddButton(w, modes, "Back", "Back", -700, 420,
            Both(Both(Show(modes_ref, false), Show(online, false)), Show(home, true)), 200);
}

void BuildOfflinePanels(const Wiring& w, GameObject& canvas, const MenuContent& c, MenuManager& m) {
  GameObject& levels = Panel(canvas, "LevelSelection", false);
  m.levelSelectionScreen = &levels;
  Label(levels, "Title", "Levels", 0, 420);
  // The count comes from the level list, filled in by RegisterMenuScene, not from a fixed number
  // here.
  BuildLevelButtons(levels, c.levelCount);
  const Ref<GameObject> levels_ref(&levels), home(m.home_1);
  AddButton(w, levels, "Back", "Back", -700, 420, Both(Show(levels_ref, false), Show(home, true)),
            200);

  // The back action is empty for now because it has to hide the shop, which does not exist until
  // this call returns. The real one is added below by looking up the child named "Back", so that
  // name must stay the same.
  m.GunSelection = &BuildGunShop(
                        w, canvas, "GunSelection", c,
                        OnNcm(w, [](NetworkConnectionManager& n) { n.PlayGameOffLine(); }), [] {},
                        /*sub_panel=*/false)
                        .gameObject();
  const Ref<GameObject> shop(m.GunSelection);
  // Back from the offline shop returns to the level list.
  if (engine::Transform* back = shop->transform().Find("Back"))
    back->gameObject().GetComponent<engine::Button>()->onClick.AddListener(
        Both(Show(shop, false), Show(levels_ref, true)));

  GameObject& settings = Panel(canvas, "Settings", false);
  m.Settings = &settings;
  Label(settings, "Title", "Settings", 0, 420);
  AddButton(w, settings, "Back", "Back", -700, 420,
            OnMenu(w, [](MenuManager& mm) { mm.GameSettings(false); }), 200);
  // Takes the music source from audioBG, so the music object must be assigned to the menu before
  // this runs. Without it the settings panel is built with a null source.
  scenes::BuildSettingsPanel(settings, m.audioBG ? m.audioBG->GetComponent<engine::AudioSource>()
                                                 : nullptr);
}

void BuildNamePanel(const Wiring& w, GameObject& canvas, MenuManager& m) {
  GameObject& panel = Panel(canvas, "GetPlayerName", false);
  m.GetPlayerNamePanel = &panel;
  Label(panel, "Title", "Enter your name", 0, 200);
  // A separate field from the one in the online menu's top bar, with the same limits, so a name
  // accepted here also fits there.
  m.playerName = &AddNameField(panel, "PlayerName", 0, 80);
  m.ErrorMessage = &Label(panel, "ErrorMessage", "", 0, 0);
  AddButton(w, panel, "Save", "Save", 0, -100,
            OnMenu(w, [](MenuManager& mm) { mm.SavePlayerName(); }));
}

void BuildOverlays(const Wiring& w, GameObject& canvas, MenuManager& m) {
  GameObject& connecting = Overlay(canvas, "LoadingConnectToMaster", "Connecting...");
  m.LoadingConnectToMaster = &connecting;
  // A label of its own, so the rotation turns just the star and not the "Connecting..." text
  // beside it.
  Label(connecting, "Spinner", "*", 0, -40, 60, 60)
      .gameObject()
      .AddComponent<menus::UI_Rotate>()
      .zForceDirection = -4;

  GameObject& joining = Overlay(canvas, "LoadingJoinRoom", "Joining a room...");
  m.loadingJoinRoom = &joining;
  // Used by Cancel here and again by the room failure overlay, which is why this overlay is built
  // before that one.
  const Ref<GameObject> joining_ref(&joining);
  AddButton(w, joining, "Cancel", "Cancel", 0, -100,
            Both(OnNcm(w, [](NetworkConnectionManager& n) { n.OnClickCancel(); }),
                 Show(joining_ref, false)));

  // Has no button, so the player cannot dismiss it; code has to hide it or leave the scene.
  m.loadingSimpleGame = &Overlay(canvas, "LoadingSimpleGame", "Loading...");

  GameObject& failed =
      Overlay(canvas, "FailRoomCreation", "Room creation failed, try another name");
  m.failRoomCreation = &failed;
  // Closes the joining overlay as well, which would otherwise stay up and cover the menu after a
  // failed attempt.
  AddButton(w, failed, "Close", "OK", 0, -100,
            Both(Show(Ref<GameObject>(&failed), false), Show(joining_ref, false)));

  GameObject& error = Overlay(canvas, "ErrorInConnection", "Connection lost");
  m.ErrorInConnection = &error;
  AddButton(w, error, "Retry", "Retry", -200, -100,
            OnNcm(w, [](NetworkConnectionManager& n) { n.ConnectToMaster(); }));
  // Hides the connecting overlay too, so giving up does not leave the player behind it.
  AddButton(w, error, "Close", "Close", 200, -100,
            Both(Show(Ref<GameObject>(&error), false), Show(Ref<GameObject>(&connecting), false)));

  // One reusable message box: the heading and description are empty here and the menu fills them
  // in for each message.
  GameObject& message = Overlay(canvas, "MessagePanel", "");
  m.messagePanel = &message;
  m.messageHeading = &Label(message, "Heading", "", 0, 140);
  m.messageDesc = &Label(message, "Description", "", 0, 40, 1000, 80);
  AddButton(w, message, "Close", "OK", 0, -100, Show(Ref<GameObject>(&message), false));
}

// --- [scene] -------------------------------------------------------------------------------

void RegisterPlaceholder(engine::App& app, const std::string& scene) {
  // A scene that is already registered wins, so real scenes must be registered before the menu to
  // take the place of these. The check also covers two modes that share a scene name: the second
  // call does nothing. An empty name, as after a failed content read, is skipped.
  if (scene.empty() || app.Scenes().Has(scene)) return;
  app.Scenes().Register(scene, [scene](engine::App& a) {
    engine::LogInfo("placeholder scene '{}'", scene);
    engine::Canvas& canvas = engine::CreateCanvas(a, "PlaceholderCanvas");
    Label(canvas.gameObject(), "Title", scene, 0, 100);
    engine::Button& home = engine::CreateButton(canvas.gameObject(), "Home", "Home");
    Place(home.gameObject(), 0, -100, 320, 64);
    // A pointer to the app, which is there for as long as its scenes are; the listener runs long
    // after this function has returned.
    engine::App* owner = &a;
    home.onClick.AddListener([owner] {
      room::Client& client = room::AppClient(*owner);
      // Leaves the room before loading the menu, so the player does not return to it while still a
      // member of a match.
      if (client.InRoom()) client.LeaveRoom();
      owner->Scenes().LoadScene(kSceneName);
    });
  });
}

}  // namespace

void BuildMenuScene(engine::App& app, const MenuContent& content) {
  RegisterRowTemplates(app);

  // Both managers are built inactive and woken once every field is filled, the menu first:
  // the connection manager reads the menu's name field when it wakes.
  Ref<GameObject> menu_object = app.Objects().Create("MenuManager");
  menu_object->SetActive(false);
  MenuManager& menu = menu_object->AddComponent<MenuManager>();
  menu.audioSource = &menu_object->AddComponent<engine::AudioSource>();
  menu.clickSound = engine::AudioClip{"click", 0.2f};

  Ref<GameObject> ncm_object = app.Objects().Create("NetworkConnectionManager");
  ncm_object->SetActive(false);
  NetworkConnectionManager& ncm = ncm_object->AddComponent<NetworkConnectionManager>();
  // Must be here before BuildOnlineMenu, which looks it up on this object to fill in its list.
  ncm_object->AddComponent<lobby::RoomListingMenu>();
  ncm.gpLevels = content.gpLevels;
  ncm.gpOpenWorld = content.gpOpenWorld;
  ncm.gpPropHunt = content.gpPropHunt;
  ncm.gpCaptureFlag = content.gpCaptureFlag;
  for (const RegionEntry& r : content.regions) ncm.regionToken.push_back(r.code);

  Ref<GameObject> music = app.Objects().Create("AudioBG");
  engine::AudioSource& source = music->AddComponent<engine::AudioSource>();
  source.clip = engine::AudioClip{"menu_music", 120.0f};
  source.loop = true;
  source.Play();
  // Set before the panels are built, because the settings panel picks up the music source through
  // it.
  menu.audioBG = music;

  // Panels are built from here on in a fixed order, since each builder reads menu fields set by
  // the ones before it: home, then online, then mode selection, then the offline panels.
  const Wiring w{&menu, &ncm};
  engine::Canvas& canvas = engine::CreateCanvas(app, "MenuCanvas");
  canvas.uiScaleMode = engine::Canvas::ScaleMode::ScaleWithScreenSize;
  // The whole reference layout stays on screen from 4:3 to 21:9.
  canvas.screenMatchMode = engine::Canvas::ScreenMatchMode::Expand;
  GameObject& root = canvas.gameObject();
  BuildHome(w, root, content, menu);
  BuildOnlineMenu(w, root, content, menu);
  BuildModeSelection(w, root, menu);
  // Play gets its action here, now that the mode panel exists. Home is not hidden; the mode panel
  // opens over it.
  const Ref<GameObject> modes(menu.modeSlection_2);
  if (engine::Transform* play = menu.home_1->transform().Find("Play"))
    play->gameObject().GetComponent<engine::Button>()->onClick.AddListener(Show(modes, true));
  BuildOfflinePanels(w, root, content, menu);
  BuildNamePanel(w, root, menu);
  BuildOverlays(w, root, menu);
  // The layout editor works on a hidden copy of the playable scenes' controls.
  GameObject& preview = engine::CreateRect(root, "ControlsPreview").gameObject();
  preview.SetActive(false);
  // Comes after BuildHome because it is given the home panel. The returned editor is then opened
  // from a button on that same panel.
  data::UICustomization& editor = scenes::AddControlLayoutEditor(app, preview, *menu.home_1);
  const Ref<data::UICustomization> editor_ref(&editor);
  AddButton(w, *menu.home_1, "Controls", "Controls", -400, 110, [editor_ref] {
    if (editor_ref) editor_ref->CustomizeControll();
  });

  menu_object->SetActive(true);
  ncm_object->SetActive(true);
}

void RegisterMenuScene(engine::App& app, const std::filesystem::path& assets) {
  LoadedContent loaded = LoadMenuContent(assets);
  // Problems are logged and do not stop the start: the menu is registered with whatever could be
  // read.
  for (const std::string& error : loaded.errors)
    app.GetLog().Write(engine::LogLevel::Error, "menu content: " + error, app.Time());
  // Stored in the app for the lobby code. This copy and the level count below must come before the
  // content is moved away.
  lobby::RegionServers::Of(app).addresses = loaded.content.servers;
  // Counted from the level list itself, so the number of buttons follows the levels that exist.
  loaded.content.levelCount = static_cast<int>(scenes::level::Levels(assets).levels.size());
  const MenuContent content = std::move(loaded.content);
  // The scene function keeps its own copy of the content, so returning to the menu rebuilds it
  // from the same data without reading the files again. Edits to the files take effect only when
  // this function runs again.
  app.Scenes().Register(kSceneName, [content](engine::App& a) {
    BuildMenuScene(a, content);
    BuildMenuBackdrop(a);
  });
  // Until the offline modes and the Capture Area match have their scenes.
  for (const std::string* scene :
       {&content.gpLevels, &content.gpOpenWorld, &content.gpPropHunt, &content.gpCaptureFlag})
    RegisterPlaceholder(app, *scene);
}

}  // namespace scenes::menu
