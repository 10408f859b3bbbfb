// Room creation and matchmaking between devices running the menu scene on one embedded server.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "common/local_player.h"
#include "data/constants.h"
#include "lobby/create_custom_room.h"
#include "lobby/lobby_flows.h"
#include "lobby/player_listning_menu.h"
#include "lobby/room_listing_menu.h"
#include "platform/engine/ui/rect_transform.h"

namespace {

using menu_test::Device;
using menu_test::DeviceOptions;
using menu_test::MenuNetwork;
using menu_test::ModeOf;

// Runs full menu scenes against one embedded server and checks how rooms get made, found, joined
// and left. A test taps its way online, lets the network run frames until a client reaches the
// state it waits for, then reads the room, the panels and the log. Bare clients without a scene
// play the other party where a device must not be the first in a room. The lobby has to be reached
// before a mode button is tapped, and code that calls into a device's app directly, rather than
// through its taps, first opens a scope on that app.
DeviceOptions Named(const std::string& name, uint64_t seed = 11) {
  DeviceOptions o;
  o.name = name;
  o.seed = seed;
  return o;
}

// An absent key and a value of another type both give "<missing>", so a wrong property fails the
// comparison with readable text instead of dereferencing null.
std::string StringProperty(const room::PropertyList& props, const char* key) {
  const room::Value* v = room::FindProperty(props, key);
  return v && v->If<std::string>() ? *v->If<std::string>() : "<missing>";
}
// Because -1 stands for absent or wrongly typed, a test that expects 4 also proves that the value
// is stored as an int32.
int IntProperty(const room::PropertyList& props, const char* key) {
  const room::Value* v = room::FindProperty(props, key);
  return v && v->If<int32_t>() ? *v->If<int32_t>() : -1;  // int32 exactly
}

class Matchmaking : public testing::Test {
 protected:
  // A device online, past the gun shop, on the online mode choice.
  Device& Online(const std::string& name, uint64_t seed = 11) {
    Device& d = net_.Add(Named(name, seed));
    menu_test::GoOnline(d);
    // This is EXPECT because gtest's ASSERT macros need a function returning void. After a timeout
    // the helper still goes on to the gun shop, and the device's name in the message tells which
    // one got stuck.
    EXPECT_TRUE(net_.Until([&] { return d.client().InLobby(); })) << name;
    menu_test::PickGun(d);
    return d;
  }
  // Despite its name this is a wait: it runs frames on the whole network until the client is in a
  // room, and gives false if that does not happen in time. Time has therefore moved on for the
  // other devices too.
  bool InRoom(Device& d) {
    return net_.Until([&] { return d.client().InRoom(); });
  }
  void TapMode(Device& d, const char* button) {
    d.Tap(std::string("OnlineMenu/ModeSelectionMultiplayer/") + button);
  }
  // Fills the custom room screen and taps Create.
  void CreateCustom(Device& d, const std::string& name, int mode, int maxPlayerEntry = 8) {
    // The mode and player arguments are positions in the drop-downs, not values: player entry 2,
    // for example, gives a room for 4. The screen is reached from the online mode choice, so a
    // caller that has already opened it must tap Back first.
    TapMode(d, "CreateRoom");
    lobby::CreateCustomRoom& screen =
        *d.menu().planalCreateRoom->GetComponent<lobby::CreateCustomRoom>();
    // A drop-down that already stands on the wanted entry is left alone, so its list is opened
    // just for a real change.
    if (screen.gameMode->value() != mode) menu_test::Choose(d, *screen.gameMode, mode);
    if (screen.maxPlayer->value() != maxPlayerEntry)
      menu_test::Choose(d, *screen.maxPlayer, maxPlayerEntry);
    d.Type(*screen.roomName, name);
    d.Tap("OnlineMenu/CreateRoom/Create");
  }

  // gtest builds a new fixture for each test, so no room or device carries over and a name such as
  // "Fort" is free again.
  MenuNetwork net_;
};

// The server starts with no rooms, so the random join has to fail before the fallback can create
// one.
TEST_F(Matchmaking, RandomJoinFallsBackToARoomOfTenPlayersFourRoundsOfThreeMinutes) {
  Device& a = Online("Ann");
  TapMode(a, "PropHunt");
  EXPECT_TRUE(a.Shown(a.menu().loadingJoinRoom));
  ASSERT_TRUE(InRoom(a));
  // This error line shows that a random join was tried and refused first; the room checks below
  // would also pass if the room had been created directly.
  EXPECT_TRUE(a.app().GetLog().Contains("Room not joined: ", engine::LogLevel::Error));
  const room::RoomInfo& room = *a.client().CurrentRoom();
  std::smatch m;
  // The match must cover the whole name. It has to be an ASSERT, since std::stoi on an empty
  // capture would throw.
  ASSERT_TRUE(std::regex_match(room.name, m, std::regex("Room: ([0-9]+)"))) << room.name;
  EXPECT_LE(std::stoi(m[1]), 999);
  EXPECT_EQ(room.options.max_players, 10);
  EXPECT_TRUE(room.options.visible);
  EXPECT_TRUE(room.options.open);
  EXPECT_TRUE(room.options.cleanup_cache_on_leave);
  EXPECT_TRUE(room.options.publish_user_id);
  EXPECT_EQ(StringProperty(room.properties, "GameMode"), "PropHunt");
  EXPECT_EQ(IntProperty(room.properties, "RoomTotalRounds"), 4);
  EXPECT_EQ(IntProperty(room.properties, "RoomRoundTime"), 3);
  EXPECT_EQ(IntProperty(room.properties, "RoomState"), 0);
  EXPECT_TRUE(a.client().IsMasterClient());
  EXPECT_EQ(ModeOf(a), common::GameMode::PropHunt);
}

TEST_F(Matchmaking, MasterLoadsTheMatchSceneAtOnceWithNoAdvert) {
  Device& a = Online("Ann");
  TapMode(a, "PropHunt");
  ASSERT_TRUE(InRoom(a));
  // The load is asked for in the frame of the join, at the same game time.
  const auto& lines = a.app().GetLog().Lines();
  // The two start values differ on purpose: if neither line is logged, -1 is compared with -2 and
  // the test fails instead of passing on equal defaults.
  double joined_at = -1, load_at = -2;
  for (const engine::LogLine& line : lines) {
    if (line.text.find("Master: True  |  Players in room: 1") != std::string::npos)
      joined_at = line.time;
    if (line.text.find("loading scene 'Prop Hunt'") != std::string::npos) load_at = line.time;
  }
  EXPECT_EQ(joined_at, load_at);
  // One more frame lets the requested load take effect before the active scene is read.
  a.Frame();
  EXPECT_EQ(a.app().Scenes().ActiveScene(), "Prop Hunt");
  // The master goes straight into the match; the delayed load of a client that is not the master
  // does request an advert.
  EXPECT_EQ(a.ads()->interstitialRequests(), 0);
}

TEST_F(Matchmaking, CaptureAreaRandomJoinNeverJoinsAPropHuntRoom) {
  Device& a = Online("Ann", 11);
  TapMode(a, "PropHunt");
  ASSERT_TRUE(InRoom(a));
  // The name is copied because it is compared again after two more devices have come online.
  const std::string prop_hunt_room = a.client().CurrentRoom()->name;

  Device& b = Online("Bob", 12);
  // Ann's room still has nine of its ten places free, so only the mode can keep Bob out of it. His
  // random join then falls back to a room of his own, which makes him master.
  TapMode(b, "CaptureArea");
  ASSERT_TRUE(InRoom(b));
  EXPECT_NE(b.client().CurrentRoom()->name, prop_hunt_room);
  EXPECT_EQ(StringProperty(b.client().CurrentRoom()->properties, "GameMode"), "CaptureArea");
  EXPECT_TRUE(b.client().IsMasterClient());
  EXPECT_EQ(b.app().Scenes().ActiveScene(), "Prop Capture");

  // Prop Hunt finds the room with free places.
  Device& c = Online("Cid", 13);
  TapMode(c, "PropHunt");
  ASSERT_TRUE(InRoom(c));
  EXPECT_EQ(c.client().CurrentRoom()->name, prop_hunt_room);
  EXPECT_FALSE(c.client().IsMasterClient());
  // Ann's and Bob's rooms make two; a third would mean that Cid had created one instead of
  // joining.
  EXPECT_EQ(net_.server().GetServer().Rooms().size(), 2u);
}

TEST_F(Matchmaking, LobbyListsTheThreeListedPropertiesOnly) {
  // The watcher stays in the lobby throughout, as the list reaches it there. Ann has to be a
  // second device, because she leaves the lobby for her room.
  Device& watcher = Online("Wat", 21);
  Device& a = Online("Ann", 22);
  CreateCustom(a, "Fort", 1);
  ASSERT_TRUE(InRoom(a));
  lobby::RoomListingMenu& list = *watcher.ncm().gameObject().GetComponent<lobby::RoomListingMenu>();
  ASSERT_TRUE(net_.Until([&] { return list.roomlistningItemList.size() == 1; }));
  const room::RoomListEntry& entry = list.roomlistningItemList[0]->roomInfo;
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry.properties) keys.push_back(key);
  const std::vector<std::string> expected = {"GameMode", "RoomTotalRounds", "RoomRoundTime"};
  // Comparing vectors checks the count and the order as well as the names. An extra key such as
  // RoomState, which a room made by the random-join fallback carries, would fail here.
  EXPECT_EQ(keys, expected);
}

TEST_F(Matchmaking, CustomRoomIsCreatedUnderTheTrimmedNameWithTheChosenSettings) {
  Device& a = Online("Ann");
  lobby::CreateCustomRoom& screen =
      *a.menu().planalCreateRoom->GetComponent<lobby::CreateCustomRoom>();
  TapMode(a, "CreateRoom");
  // Entries count from zero and the rounds start at one, so entry 6 reads "7" and the room must
  // end up with 7 rounds, not 6.
  menu_test::Choose(a, *screen.totalRounds, 6);  // "7"
  menu_test::Choose(a, *screen.RoundTime, 4);    // "5"
  a.Tap("OnlineMenu/CreateRoom/Back");
  // The screen was closed with Back after rounds and time were chosen, and this call opens it
  // again. The checks for 7 rounds and 5 minutes therefore also prove that the choices outlive
  // closing the screen.
  CreateCustom(a, "  Fort  ", 2, 2);  // Capture Area, "4" players
  ASSERT_TRUE(InRoom(a));
  const room::RoomInfo& room = *a.client().CurrentRoom();
  EXPECT_EQ(room.name, "Fort");
  EXPECT_EQ(room.options.max_players, 4);
  EXPECT_EQ(StringProperty(room.properties, "GameMode"), "CaptureArea");
  EXPECT_EQ(IntProperty(room.properties, "RoomTotalRounds"), 7);
  EXPECT_EQ(IntProperty(room.properties, "RoomRoundTime"), 5);
  EXPECT_EQ(ModeOf(a), common::GameMode::CaptureArea);
}

TEST_F(Matchmaking, CustomRoomNeedsANameButBlanksPassAndTheServiceNamesTheRoom) {
  Device& a = Online("Ann");
  lobby::CreateCustomRoom& screen =
      *a.menu().planalCreateRoom->GetComponent<lobby::CreateCustomRoom>();
  CreateCustom(a, "", 1);
  EXPECT_EQ(screen.ErrorMessage->text, "Please Enter Room Name !");
  // Half a second leaves room for a request sent by mistake to be answered, so the two checks
  // below would notice a room that was created anyway.
  net_.Advance(0.5);
  EXPECT_FALSE(a.client().InRoom());
  EXPECT_EQ(a.client().State(), room::ClientState::ConnectedToMaster);

  // Reopening the screen clears the message.
  a.Tap("OnlineMenu/CreateRoom/Back");
  TapMode(a, "CreateRoom");
  EXPECT_EQ(screen.ErrorMessage->text, "");
  a.Tap("OnlineMenu/CreateRoom/Back");

  // Three blanks get past the check that stops an empty name, so no message appears and the room
  // is created.
  CreateCustom(a, "   ", 1);
  EXPECT_EQ(screen.ErrorMessage->text, "");
  ASSERT_TRUE(InRoom(a));
  EXPECT_FALSE(a.client().CurrentRoom()->name.empty());
}

// Entry zero leaves the choice of mode to the game, so one room proves nothing and the test
// collects the modes of ten. If both modes were equally likely, ten independent picks would all
// agree in 2 of 1024 runs.
TEST_F(Matchmaking, CustomRoomWithModeEntryZeroGivesBothModesOverTries) {
  Device& a = Online("Ann");
  std::set<std::string> modes;
  for (int i = 0; i < 10; ++i) {
    // Numbered names, Try0 to Try9, keep one try from failing because an earlier name is still
    // taken.
    CreateCustom(a, "Try" + std::to_string(i), 0);
    ASSERT_TRUE(InRoom(a)) << i;
    // The mode has to be read here, while the client is still in the room; the tap on Home below
    // leaves it.
    modes.insert(StringProperty(a.client().CurrentRoom()->properties, "GameMode"));
    // Home from the match scene (its placeholder), then online again.
    ASSERT_TRUE(net_.Until([&] { return a.app().Objects().Find("PlaceholderCanvas") != nullptr; }));
    a.Tap(menu_test::Child(*a.app().Objects().Find("PlaceholderCanvas"), "Home"));
    ASSERT_TRUE(
        net_.Until([&] { return a.app().Scenes().ActiveScene() == scenes::menu::kSceneName; }));
    // Going home ends the online session's screens, so the whole way through lobby and gun shop is
    // walked again before the next try.
    menu_test::GoOnline(a);
    ASSERT_TRUE(net_.Until([&] { return a.client().InLobby(); }));
    menu_test::PickGun(a);
  }
  const std::set<std::string> both = {"PropHunt", "CaptureArea"};
  // Equal sets mean that both modes came up at least once and nothing else did, "<missing>"
  // included.
  EXPECT_EQ(modes, both);
}

TEST_F(Matchmaking, TakenNameShowsTheCreationFailurePanel) {
  // Ann stays in her room for the whole test, which keeps the name "Fort" taken when Bob asks for
  // it.
  Device& a = Online("Ann", 31);
  CreateCustom(a, "Fort", 1);
  ASSERT_TRUE(InRoom(a));
  Device& b = Online("Bob", 32);
  CreateCustom(b, "Fort", 1);
  ASSERT_TRUE(net_.Until([&] { return b.Shown(b.menu().failRoomCreation); }));
  EXPECT_FALSE(b.client().InRoom());
  EXPECT_TRUE(b.app().GetLog().Contains("Room creation failed : ", engine::LogLevel::Error));
  EXPECT_TRUE(b.Logged("Room avaiable try to change name"));
  b.Tap("FailRoomCreation/Close");
  EXPECT_FALSE(b.Shown(b.menu().failRoomCreation));
  // The joining panel must be gone too, or closing the failure panel would leave Bob behind a wait
  // for a room that never comes.
  EXPECT_FALSE(b.Shown(b.menu().loadingJoinRoom));
}

// A room made by a device outside the menu: it has no scene, so joiners stay in the menu.
class RoomOfAnother : public Matchmaking {
 protected:
  // The host creates the room and so is its master, which leaves a device that joins later as an
  // ordinary client. Three property names are listed for the lobby but just GameMode is given a
  // value. The client must be connected and ready before it asks for the room.
  room::Client& Host(const std::string& room_name, uint8_t max_players) {
    room::Client& host = net_.AddRawClient("host");
    EXPECT_TRUE(net_.Until([&] { return host.IsConnectedAndReady(); }));
    room::RoomOptions options;
    options.max_players = max_players;
    options.lobby_properties = {"GameMode", "RoomTotalRounds", "RoomRoundTime"};
    host.CreateRoom(room_name, options, {{"GameMode", room::Value("PropHunt")}});
    EXPECT_TRUE(net_.Until([&] { return host.InRoom(); }));
    return host;
  }
  // Taps the room's row in the device's room list.
  void JoinFromList(Device& d) {
    TapMode(d, "Rooms");
    lobby::RoomListingMenu& list = *d.ncm().gameObject().GetComponent<lobby::RoomListingMenu>();
    // A failed ASSERT returns from this helper alone, not from the test; the caller's own wait for
    // the room then stops it.
    ASSERT_TRUE(net_.Until([&] { return !list.roomlistningItemList.empty(); }));
    d.Tap(&list.roomlistningItemList[0]->gameObject());
  }
};

TEST_F(RoomOfAnother, PlayerListShowsTheStartButtonToTheNewMasterOnTheNextFrame) {
  room::Client& host = Host("Hall", 10);
  Device& b = Online("Bob");
  JoinFromList(b);
  EXPECT_TRUE(b.Logged("join room clicked "));
  EXPECT_TRUE(b.Shown(b.menu().loadingJoinRoom));
  ASSERT_TRUE(InRoom(b));
  EXPECT_TRUE(b.Logged("Master: False  |  Players in room: 2"));
  EXPECT_EQ(b.app().Scenes().ActiveScene(), scenes::menu::kSceneName);

  menus::MenuManager& m = b.menu();
  {
    // Panels are switched directly here, not by a tap, so the app has to be made current first.
    // The joining panel would otherwise stay up, as the host never starts a match.
    engine::App::Scope scope(b.app());
    m.loadingJoinRoom->SetActive(false);
    m.panalPlayer->SetActive(true);
  }
  b.Frame();
  lobby::PlayerListningMenu& list = *m.panalPlayer->GetComponent<lobby::PlayerListningMenu>();
  ASSERT_EQ(list.playerlistningItemList.size(), 2u);
  EXPECT_EQ(list.playerlistningItemList[0]->playerName->text, "host");
  EXPECT_EQ(list.playerlistningItemList[1]->playerName->text, "Bob");
  // The rectangle is computed afresh on each call, so the same row index can be measured before
  // and after others leave.
  const auto place = [&](size_t row) {
    engine::App::Scope scope(b.app());
    return engine::ScreenRectOf(list.playerlistningItemList[row]->gameObject());
  };
  const engine::Rect top = place(0);
  // Screen y grows upwards, so the upper row's lower edge must not lie below the next row's upper
  // edge; one unit of overlap is tolerated.
  EXPECT_GT(top.min.y, place(1).max.y - 1);  // later rows sit below, each tappable on its own
  EXPECT_FALSE(b.Shown(m.startButton));
  EXPECT_TRUE(b.Shown(m.w8tingMsg));

  room::Client& third = net_.AddRawClient("third");
  ASSERT_TRUE(net_.Until([&] { return third.IsConnectedAndReady(); }));
  third.JoinRoom("Hall");
  ASSERT_TRUE(net_.Until([&] { return list.playerlistningItemList.size() == 3; }));
  EXPECT_TRUE(b.Logged("PLAYER ENTERED IN ROOM third"));
  third.LeaveRoom();
  ASSERT_TRUE(net_.Until([&] { return list.playerlistningItemList.size() == 2; }));
  EXPECT_TRUE(b.Logged("2   player leave roof third"));

  // Once third has gone, Bob is the one player left to inherit the master role when the host
  // leaves.
  host.LeaveRoom();
  ASSERT_TRUE(net_.Until([&] { return b.client().IsMasterClient(); }));
  // The frame that brought the master change has already run the list's Update.
  EXPECT_TRUE(b.Shown(m.startButton));
  EXPECT_FALSE(b.Shown(m.w8tingMsg));
  // The row's removal gets its own wait, since the master change may be seen before the list has
  // shrunk.
  ASSERT_TRUE(net_.Until([&] { return list.playerlistningItemList.size() == 1; }));
  EXPECT_EQ(list.playerlistningItemList[0]->playerName->text, "Bob");
  // The row left behind moves up into the top place.
  EXPECT_EQ(place(0).min.y, top.min.y);
  EXPECT_EQ(place(0).max.y, top.max.y);
}

// The profile name goes into the match records; it must be the name typed, also for a client
// that joins (only the master loads the scene from the menu).
TEST_F(RoomOfAnother, AJoinerPlaysUnderTheNameItTyped) {
  room::Client& host = Host("Hall", 10);
  DeviceOptions first_run = Named("Bob");
  // Without a stored name the device starts as on a first run and asks for one, which is what the
  // Save tap below answers.
  first_run.storedName = false;
  Device& b = net_.Add(first_run);
  b.Type(*b.menu().playerName, "Rex");
  b.Tap("GetPlayerName/Save");
  {
    engine::App::Scope scope(b.app());
    EXPECT_EQ(common::myProfile().username, "Rex");
  }
  menu_test::GoOnline(b);
  ASSERT_TRUE(net_.Until([&] { return b.client().InLobby(); }));
  menu_test::PickGun(b);
  // A second, different name is typed just before joining. The checks can then tell the three
  // apart: "Bob" from the device options, "Rex" saved at first run and "Rexy", which must win.
  b.Type(*b.menu().playerNameText, "Rexy");
  JoinFromList(b);
  ASSERT_TRUE(InRoom(b));
  {
    engine::App::Scope scope(b.app());
    EXPECT_EQ(common::myProfile().username, "Rexy");
  }
  EXPECT_EQ(b.client().Nickname(), "Rexy");
  // The host learns the nickname over the network, so its view is waited for. The size check comes
  // first because it guards the access to players[1].
  ASSERT_TRUE(net_.Until([&] {
    const room::RoomInfo* room = host.CurrentRoom();
    return room && room->players.size() == 2 && room->players[1].nickname == "Rexy";
  }));
}

// Several first-run players join within one round trip; the truth is the host's room: every
// player in it carries the name typed on its device, and so does each device's profile.
class JoinerNames : public testing::TestWithParam<double> {};

TEST_P(JoinerNames, EveryJoinerIsNamedAsTypedAtAnyLatency) {
  room::LoopbackOptions link;
  link.latency = GetParam();
  MenuNetwork net(link);
  // The time limit grows with the latency, because each step needs several trips: 5 s at no
  // latency, 8 s at 0.15 and 13 s at 0.4.
  const double wait = 5.0 + 20 * link.latency;
  room::Client& host = net.AddRawClient("host");
  ASSERT_TRUE(net.Until([&] { return host.IsConnectedAndReady(); }, wait));
  room::RoomOptions options;
  options.max_players = 10;
  host.CreateRoom("Hall", options, {{"GameMode", room::Value("PropHunt")}});
  ASSERT_TRUE(net.Until([&] { return host.InRoom(); }, wait));

  const std::vector<std::string> names = {"Ana", "Ben", "Cid"};
  std::vector<Device*> devices;
  for (size_t i = 0; i < names.size(); ++i) {
    DeviceOptions o = Named("device" + std::to_string(i), 20 + i);
    o.storedName = false;
    Device& d = net.Add(o);
    d.Type(*d.menu().playerName, names[i]);
    d.Tap("GetPlayerName/Save");
    menu_test::GoOnline(d);
    devices.push_back(&d);
  }
  // All three must be in the lobby before the first one joins, so that their joins can go out
  // together.
  ASSERT_TRUE(net.Until([&] {
    return std::all_of(devices.begin(), devices.end(), [](Device* d) { return d->client().InLobby(); });
  }, wait));
  // No frame runs between these calls, so the three requests are under way at once and the joins
  // overlap. The join function is static and works on the current app, hence the scope for each
  // device.
  for (Device* d : devices) {
    engine::App::Scope scope(d->app());
    lobby::NetworkConnectionManager::OnclickConnectToRoom("Hall");
  }
  ASSERT_TRUE(net.Until([&] {
    const room::RoomInfo* room = host.CurrentRoom();
    // Four is the host plus the three joiners.
    return room && room->players.size() == 4;
  }, wait));
  // Being counted in the room does not prove that the final name has arrived, so two more round
  // trips and half a second pass first: 2.1 s at a latency of 0.4.
  net.Advance(4 * link.latency + 0.5);
  // A multiset ignores the order in which the joins landed but still shows a name that appears
  // twice, as when one joiner's name is given to another.
  std::multiset<std::string> seen;
  for (const room::Player& p : host.CurrentRoom()->players) seen.insert(p.nickname);
  EXPECT_EQ(seen, (std::multiset<std::string>{"host", "Ana", "Ben", "Cid"}));
  for (size_t i = 0; i < devices.size(); ++i) {
    engine::App::Scope scope(devices[i]->app());
    EXPECT_EQ(common::myProfile().username, names[i]);
  }
}

// The values are seconds one way, so the slowest run has a round trip of 0.8 s.
INSTANTIATE_TEST_SUITE_P(OneWayLatency, JoinerNames, testing::Values(0.0, 0.15, 0.4));

TEST_F(RoomOfAnother, JoiningTheLastPlaceLogsTheRoomFullLine) {
  // With two places, the host and Bob fill the room, so it is Bob's own join that must log the
  // line.
  Host("Duo", 2);
  Device& b = Online("Bob");
  JoinFromList(b);
  ASSERT_TRUE(InRoom(b));
  EXPECT_TRUE(b.Logged("Room Full Lets Start The Gameeee "));
}

TEST_F(RoomOfAnother, CancelLeavesTheRoom) {
  Host("Hall", 10);
  Device& b = Online("Bob");
  JoinFromList(b);
  ASSERT_TRUE(InRoom(b));
  b.Tap("LoadingJoinRoom/Cancel");
  EXPECT_TRUE(b.Logged("I left room and"));
  EXPECT_FALSE(b.Shown(b.menu().loadingJoinRoom));
  // The panel closes at once, but leaving needs the server's answer, so the room is checked after
  // half a second.
  net_.Advance(0.5);
  EXPECT_FALSE(b.client().InRoom());
}

TEST_F(RoomOfAnother, AnotherClientLoadsTheMatchSceneAfterThreeSecondsWithAnAdvert) {
  Host("Hall", 10);
  Device& b = Online("Bob");
  JoinFromList(b);
  ASSERT_TRUE(InRoom(b));
  {
    engine::App::Scope scope(b.app());
    // The mode is set by hand because it decides which scene LoadGameScene picks, and nothing here
    // has started a match.
    data::Constants::currentGameMode() = common::GameMode::PropHunt;
    b.ncm().LoadGameScene();
  }
  EXPECT_EQ(b.ads()->interstitialRequests(), 1);
  // The two steps bracket the three-second delay: at 2.9 s the menu must still be active, and at
  // 3.2 s the match scene must be loaded.
  net_.Advance(2.9);
  EXPECT_EQ(b.app().Scenes().ActiveScene(), scenes::menu::kSceneName);
  net_.Advance(0.3);
  EXPECT_EQ(b.app().Scenes().ActiveScene(), "Prop Hunt");
}

TEST(JoinByName, NotConnectedLogsAndDoesNothingElse) {
  // This device has no network behind it, so the call meets a client that never connected. The
  // joining panel must stay hidden, since no answer would come to close it.
  Device d;
  engine::App::Scope scope(d.app());
  lobby::NetworkConnectionManager::OnclickConnectToRoom("Hall");
  EXPECT_TRUE(
      d.app().GetLog().Contains("player not connected, need connection ", engine::LogLevel::Error));
  EXPECT_FALSE(d.Shown(d.menu().loadingJoinRoom));
}

}  // namespace
