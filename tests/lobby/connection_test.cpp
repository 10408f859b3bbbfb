// Connection, region and player name on one device with the App's own embedded server, and the
// offline start, all through the real menu scene.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "common/local_player.h"
#include "data/constants.h"
#include "lobby/create_custom_room.h"
#include "lobby/lobby_flows.h"
#include "lobby/room_listing_menu.h"
#include "platform/engine/ui/screen.h"

namespace {

using lobby::NetworkConnectionManager;
using menu_test::Device;
using menu_test::DeviceOptions;
using menu_test::ModeOf;

// Accepts "Player" followed by digits worth at most 998, the range from which defaults are drawn.
// The whole text has to match, and stoi runs only after a match, so it never sees text without
// digits.
bool IsDefaultName(const std::string& name) {
  std::smatch m;
  static const std::regex pattern("Player([0-9]+)");
  return std::regex_match(name, m, pattern) && std::stoi(m[1]) <= 998;
}

// Options for a device that starts with this name already stored.
DeviceOptions Named(const std::string& name) {
  DeviceOptions o;
  o.name = name;
  return o;
}

// --- name ----------------------------------------------------------------------------------

TEST(PlayerName, DefaultIsFreshOnEveryReadUntilANameIsStored) {
  DeviceOptions o;
  o.storedName = false;
  Device d(o);
  // PlayerName is static and takes no app, so the scope has to name the device's app first.
  engine::App::Scope scope(d.app());
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string name = NetworkConnectionManager::PlayerName();
    EXPECT_TRUE(IsDefaultName(name)) << name;
    seen.insert(name);
  }
  EXPECT_GT(seen.size(), 1u);
  EXPECT_FALSE(d.app().Settings().HasKey("playerName"));

  // A rejected name falls back to a default, still not stored.
  d.menu().playerNameText->SetText(" ab ");
  // Spaces at the ends do not count towards the length, so " ab " is two characters and too short.
  // With no stored name to return to, the field gets a default.
  d.ncm().changePlayerName();
  EXPECT_TRUE(IsDefaultName(d.menu().playerNameText->text())) << d.menu().playerNameText->text();
  EXPECT_FALSE(d.app().Settings().HasKey("playerName"));

  NetworkConnectionManager::SetPlayerName("Rex");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(NetworkConnectionManager::PlayerName(), "Rex");
}

struct RenameCase {
  const char* typed;
  bool accepted;
};

// Runs a rename on a connected device, where an accepted name has to reach the settings, the field
// and the client's nickname together.
class OnlineRename : public testing::TestWithParam<RenameCase> {};

TEST_P(OnlineRename, NameFieldAppliesTheRulesOnEnter) {
  const RenameCase& c = GetParam();
  Device d(Named("Rex"));
  menu_test::GoOnline(d);
  // Connecting takes time, so the clock is moved on before the field is used.
  d.Advance(0.5);
  menus::MenuManager& m = d.menu();
  ASSERT_TRUE(d.Shown(m.menu));
  EXPECT_EQ(m.playerNameText->text(), "Rex");
  d.Type(*m.playerNameText, c.typed);
  const std::string stored = d.app().Settings().GetString("playerName");
  // Length is judged on the trimmed text but the name is stored as typed: " abc " passes with
  // three characters and keeps its spaces.
  if (c.accepted) {
    EXPECT_EQ(stored, c.typed);  // untrimmed
    EXPECT_EQ(m.playerNameText->text(), c.typed);
    EXPECT_EQ(d.client().Nickname(), c.typed);
  } else {
    // A rejected name changes nothing in the settings, and the field goes back to the stored name.
    EXPECT_EQ(stored, "Rex");
    EXPECT_EQ(m.playerNameText->text(), "Rex");
    EXPECT_TRUE(d.Logged("small name play wrong input sound"));
  }
}

// The space inside "a b" counts, which makes three characters, while the outer spaces of "  ab  "
// do not and leave two.
INSTANTIATE_TEST_SUITE_P(Cases, OnlineRename,
                         testing::Values(RenameCase{"  ab  ", false}, RenameCase{" abc ", true},
                                         RenameCase{"ab", false}, RenameCase{"a b", true}));

TEST(PlayerName, ProfileTakesTheFieldUntrimmedOrTheStoredName) {
  Device d(Named("Rex"));
  engine::App::Scope scope(d.app());
  EXPECT_EQ(NetworkConnectionManager::myProfile().username, "Rex");
  EXPECT_EQ(NetworkConnectionManager::myProfile().level, 1);
  EXPECT_EQ(NetworkConnectionManager::myProfile().xp, 0);
  d.menu().playerNameText->SetText("  Zed ");
  // This call moves the field's text into the profile; until then the profile carries the stored
  // name. The spaces survive, as they do in the settings.
  d.ncm().VerifyUsername();
  EXPECT_EQ(NetworkConnectionManager::myProfile().username, "  Zed ");
  // Both functions must return the same object, so that a change made through one is seen through
  // the other.
  EXPECT_EQ(&NetworkConnectionManager::myProfile(), &common::myProfile());
}

// n counts copies of s, not bytes: 22 copies of a three-byte character make 66 bytes.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

struct LongName {
  std::string typed;
  std::string kept;  // what the field keeps: whole characters, at most 24 and 64 bytes
};

// Takes over-long names through both name fields, the first-run panel and the one in the menu, and
// connects under each result.
class LongNames : public testing::TestWithParam<LongName> {};

// Every name a field takes can be sent, so the player always gets online under it.
TEST_P(LongNames, NameFieldKeepsWhatCanBeSentAndTheClientConnects) {
  const LongName& c = GetParam();
  DeviceOptions first_run;
  // Without a stored name the device starts as on a first run, where the name panel is available
  // to type into.
  first_run.storedName = false;
  Device d(first_run);
  menus::MenuManager& m = d.menu();
  d.Type(*m.playerName, c.typed);
  EXPECT_EQ(m.playerName->text(), c.kept);
  d.Tap("GetPlayerName/Save");
  EXPECT_EQ(d.app().Settings().GetString("playerName"), c.kept);
  menu_test::GoOnline(d);
  d.Advance(0.5);
  EXPECT_TRUE(d.client().InLobby());
  EXPECT_EQ(d.client().Nickname(), c.kept);
  EXPECT_FALSE(d.Shown(m.LoadingConnectToMaster));

  // The leading "x" shifts the characters by one byte, so the cut falls elsewhere. With three-byte
  // characters 1 + 21 * 3 is exactly 64; with four-byte ones 1 + 15 * 4 is 61, and one more would
  // pass the limit.
  d.Type(*m.playerNameText, "x" + c.typed);
  EXPECT_LE(m.playerNameText->text().size(), 64u);
  EXPECT_EQ(d.app().Settings().GetString("playerName"), m.playerNameText->text());
  {
    engine::App::Scope scope(d.app());
    // Connecting again shows that the shifted name can be sent as well.
    d.ncm().ConnectToMaster();
  }
  d.Advance(0.5);
  EXPECT_TRUE(d.client().InLobby());
  EXPECT_EQ(d.client().Nickname(), m.playerNameText->text());
}

// Three cases are cut and one is not. 22 * 3 = 66 bytes is cut to 21 characters, or 63 bytes; 17 *
// 4 = 68 to 16 characters, exactly 64. The 30 letters meet the limit of 24 characters first. The
// last has 24 characters in 48 bytes and fits both limits.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongNames,
    testing::Values(LongName{Repeat("\xE3\x81\x82", 22), Repeat("\xE3\x81\x82", 21)},  // あ
                    LongName{Repeat("\xF0\x9F\x98\x80", 17), Repeat("\xF0\x9F\x98\x80", 16)},
                    LongName{Repeat("a", 30), Repeat("a", 24)},
                    LongName{Repeat("\xC3\xA9", 24), Repeat("\xC3\xA9", 24)}));  // é

TEST(PlayerName, AStoredNameTooLongToSendIsCutBetweenCharacters) {
  Device d(Named(Repeat("\xE3\x81\x82", 22)));  // stored by an older build
  menu_test::GoOnline(d);
  d.Advance(0.5);
  EXPECT_TRUE(d.client().InLobby());
  // This name was stored directly and never passed through a field, so the limit has to be applied
  // again when it is read: 66 bytes become 63, with no character split.
  EXPECT_EQ(d.client().Nickname(), Repeat("\xE3\x81\x82", 21));
  EXPECT_EQ(d.menu().playerNameText->text(), Repeat("\xE3\x81\x82", 21));
}

// --- connection ----------------------------------------------------------------------------

// Refused by the client before sending (a region code longer than the service takes) or failed
// on the way (no link to the server): either way the error panel, and its Close leads back.
struct Refusal {
  std::string region;
  bool link;
};

// Both kinds of failure have to end in the same panel and the same way back, so one test body
// serves them.
class RefusedConnection : public testing::TestWithParam<Refusal> {};

TEST_P(RefusedConnection, ShowsTheErrorPanelWithAWayBack) {
  DeviceOptions o;
  // A connector that returns a null transport stands for a server that cannot be reached.
  if (!GetParam().link) o.connector = [] { return std::unique_ptr<room::ClientTransport>(); };
  Device d(o);
  menus::MenuManager& m = d.menu();
  // With no region chosen the first code is used, so this is the one to replace.
  d.ncm().regionToken[0] = GetParam().region;
  menu_test::GoOnline(d);
  d.Advance(0.5);
  EXPECT_FALSE(d.client().IsConnected());
  EXPECT_TRUE(d.Shown(m.ErrorInConnection));
  d.Tap("ErrorInConnection/Close");
  EXPECT_FALSE(d.Shown(m.ErrorInConnection));
  EXPECT_FALSE(d.Shown(m.LoadingConnectToMaster));
  EXPECT_TRUE(d.Shown(m.modeSlection_2));
  // Without a link a second attempt would fail the same way, so the recovery below applies only to
  // the rejected region code.
  if (!GetParam().link) return;
  d.ncm().regionToken[0] = "eu";
  // The same button must work again after a failure, now that the region code is acceptable.
  d.Tap("ModeSelection/Online");
  d.Advance(0.5);
  EXPECT_TRUE(d.client().InLobby());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedConnection,
                         testing::Values(Refusal{std::string(70, 'r'), true},
                                         Refusal{"eu", false}));

TEST(Connection, OnlineButtonConnectsThenTheGunShopLeadsToTheModeChoice) {
  Device d;
  menus::MenuManager& m = d.menu();
  menu_test::GoOnline(d);
  EXPECT_EQ(ModeOf(d), common::GameMode::PropHunt);
  // No time has passed since the button was pressed, so the loading panel is still up over the
  // menu.
  EXPECT_TRUE(d.Shown(m.LoadingConnectToMaster));
  EXPECT_TRUE(d.Shown(m.menu));
  EXPECT_FALSE(d.Shown(m.planalRooms));
  d.Advance(0.5);
  EXPECT_TRUE(d.client().InLobby());
  EXPECT_EQ(d.client().Settings().app_version, "v1");
  EXPECT_TRUE(d.client().Settings().automatically_sync_scene);
  EXPECT_EQ(d.client().Region(), "eu");
  EXPECT_FALSE(d.Shown(m.LoadingConnectToMaster));
  EXPECT_FALSE(d.Shown(m.modeSlection_2));
  // Reaching the lobby opens the gun shop, not the mode choice; that follows once a gun is picked.
  EXPECT_TRUE(d.Shown(m.GunSelectionMultiplayer));
  menu_test::PickGun(d);
  EXPECT_FALSE(d.Shown(m.GunSelectionMultiplayer));
  EXPECT_TRUE(d.Shown(m.ModeSelectionMultiplayer_3));
}

// Follows a region change from start to end: the index is stored and the old connection closed at
// once, then the client connects to the new region after some time has passed.
TEST(Connection, RegionChangeStoresTheIndexReconnectsAndSetsEveryDropdown) {
  Device d;
  menus::MenuManager& m = d.menu();
  ASSERT_EQ(m.regionDropdowns.size(), 2u);
  menu_test::GoOnline(d);
  d.Advance(0.5);
  menu_test::PickGun(d);
  ASSERT_TRUE(d.client().InLobby());
  menu_test::Choose(d, *m.regionDropdowns[0], 2);
  EXPECT_EQ(d.app().Settings().GetInt("region", -1), 2);
  // Closing the connection also takes the player out of the mode choice; the gun shop opens again
  // after the reconnect.
  EXPECT_FALSE(d.Shown(m.ModeSelectionMultiplayer_3));
  EXPECT_TRUE(d.Logged("on disconnected ClientRequest"));
  EXPECT_FALSE(d.Shown(m.ErrorInConnection));  // the client's own disconnect
  d.Advance(0.5);
  EXPECT_EQ(d.client().Region(), d.ncm().regionToken[2]);
  EXPECT_TRUE(d.client().InLobby());
  // The choice was made in one drop-down, but both have to show it.
  for (auto& dropdown : m.regionDropdowns) EXPECT_EQ(dropdown->value(), 2);
  EXPECT_TRUE(d.Shown(m.GunSelectionMultiplayer));

  // The other drop-down on the same index is the same region: nothing changes.
  d.app().GetLog().Clear();
  engine::App::Scope scope(d.app());
  // The argument selects the drop-down, not the region. Drop-down 1 already shows 2, the stored
  // index, so the connection is kept.
  d.ncm().OnChangeRegion(1);
  EXPECT_TRUE(d.Logged("user selected same region no thing needs to change"));
  EXPECT_FALSE(d.Logged("on disconnected"));
  EXPECT_TRUE(d.client().InLobby());
}

// An index beyond the list, here 99, must not be used to look up a code; the first region takes
// its place.
TEST(Connection, StoredRegionPastTheCodeListConnectsToTheFirst) {
  Device d;
  d.app().Settings().SetInt("region", 99);
  menu_test::GoOnline(d);
  d.Advance(0.5);
  EXPECT_TRUE(d.client().InLobby());
  EXPECT_EQ(d.client().Region(), d.ncm().regionToken[0]);
}

TEST(Connection, RegionTableChoosesTheServerOfTheRegion) {
  Device d;
  std::vector<std::string> addresses;
  {
    engine::App::Scope scope(d.app());
    // The table belongs to the app, so changes made here apply to the connections this device
    // opens later.
    lobby::RegionServers& servers = lobby::RegionServers::Of(d.app());
    // Every region is on the embedded server by default.
    for (const std::string& code : d.ncm().regionToken)
      EXPECT_EQ(servers.addresses[code], lobby::RegionServers::kEmbedded) << code;
    servers.addresses[d.ncm().regionToken[2]] = "region-two.test:5055";
    // Replacing connect_to records the address chosen for a connection without dialling it.
    servers.connect_to = [&](const std::string& address) {
      addresses.push_back(address);
      return room::Connector{};  // the App's own embedded server
    };
  }
  menu_test::GoOnline(d);
  d.Advance(0.5);
  menu_test::Choose(d, *d.menu().regionDropdowns[0], 2);
  d.Advance(0.5);
  // The list holds one entry per connection, in order: the first region on the embedded server,
  // then the address given to region 2. An extra connection attempt would add an entry and fail
  // the comparison.
  const std::vector<std::string> expected = {"embedded", "region-two.test:5055"};
  EXPECT_EQ(addresses, expected);
}

TEST(Connection, LostConnectionShowsTheErrorPanelAndRetryReconnects) {
  Device d;
  menus::MenuManager& m = d.menu();
  menu_test::GoOnline(d);
  d.Advance(0.5);
  menu_test::PickGun(d);
  ASSERT_NE(room::AppEmbeddedServer(d.app()), nullptr);
  // Shutting the server down makes the loss come from the other side. The reason is then
  // ServerRequest, not the ClientRequest of a disconnect the player asked for, and only the former
  // may raise the error panel.
  room::AppEmbeddedServer(d.app())->GetServer().Shutdown();
  d.Advance(0.5);
  EXPECT_TRUE(d.Logged("on disconnected ServerRequest"));
  EXPECT_TRUE(d.Logged("disconnected by some error show message retyr option "));
  EXPECT_TRUE(d.Shown(m.ErrorInConnection));
  EXPECT_FALSE(d.Shown(m.home_1));
  EXPECT_FALSE(d.Shown(m.ModeSelectionMultiplayer_3));
  EXPECT_FALSE(d.Shown(m.loadingSimpleGame));
  EXPECT_TRUE(d.Shown(m.modeSlection_2));
  // Retry closes the panel at once, before the result is known; the lobby and the gun shop follow
  // after time has passed.
  d.Tap("ErrorInConnection/Retry");
  EXPECT_FALSE(d.Shown(m.ErrorInConnection));
  d.Advance(0.5);
  EXPECT_TRUE(d.client().InLobby());
  EXPECT_TRUE(d.Shown(m.GunSelectionMultiplayer));
}

TEST(Connection, LeavingTheOnlineMenuDisconnectsWithoutAnError) {
  Device d;
  menus::MenuManager& m = d.menu();
  menu_test::GoOnline(d);
  d.Advance(0.5);
  d.Tap("OnlineMenu/Back");
  // Checked without advancing the clock: leaving the menu disconnects at once.
  EXPECT_EQ(d.client().State(), room::ClientState::Disconnected);
  EXPECT_TRUE(d.Logged("on disconnected ClientRequest"));
  // This fragment belongs to the message logged for a lost connection, so it must be absent when
  // the player leaves.
  EXPECT_FALSE(d.Logged("retyr"));
  EXPECT_FALSE(d.Shown(m.ErrorInConnection));
  EXPECT_TRUE(d.Shown(m.modeSlection_2));
  d.Tap("ModeSelection/Back");
  EXPECT_TRUE(d.Shown(m.home_1));
}

TEST(Connection, NewestConnectionManagerWins) {
  Device d;
  engine::App::Scope scope(d.app());
  // The menu keeps the screen awake.
  EXPECT_EQ(engine::Screen::Of(d.app()).sleepTimeout, engine::Screen::kNeverSleep);
  NetworkConnectionManager* old = &d.ncm();
  // A Ref turns false once its object is destroyed, so it can be tested after the frame, when the
  // raw pointer may no longer be used.
  engine::Ref<engine::GameObject> old_object(&old->gameObject());
  engine::Ref<engine::GameObject> second = d.app().Objects().Create("Second");
  NetworkConnectionManager& newer = second->AddComponent<NetworkConnectionManager>();
  // The newer manager takes over as soon as it is added, while the older object is gone by the end
  // of the next frame.
  EXPECT_EQ(NetworkConnectionManager::instance(), &newer);
  d.Frame();
  EXPECT_FALSE(old_object);
}

// --- offline and scene loading -------------------------------------------------------------

TEST(OfflineStart, OpenWorldMakesOneRoomOneSceneLoadAndOneInterstitial) {
  Device d;
  menus::MenuManager& m = d.menu();
  const std::string scene = d.ncm().gpOpenWorld;
  d.Tap("Home/Play");
  d.Tap("ModeSelection/OpenWorld");
  EXPECT_EQ(ModeOf(d), common::GameMode::HomeSmash);
  EXPECT_TRUE(d.Shown(m.loadingSimpleGame));
  EXPECT_FALSE(d.Shown(m.audioBG));
  EXPECT_FALSE(m.audioBG->GetComponent<engine::AudioSource>()->IsPlaying());
  // The start is delayed: at 2.9 seconds nothing has happened, and by 3.2 the room, the scene and
  // the ad request are all there.
  d.Advance(2.9);
  EXPECT_FALSE(d.client().OfflineMode());
  EXPECT_EQ(d.ads()->interstitialRequests(), 0);
  d.Advance(0.3);
  EXPECT_EQ(d.app().Scenes().ActiveScene(), scene);
  EXPECT_TRUE(d.client().OfflineMode());
  ASSERT_TRUE(d.client().InRoom());
  // The offline room is for this player alone: no name, hidden, closed to others and with one
  // seat. InRoom is asserted first because CurrentRoom is dereferenced.
  const room::RoomInfo& room = *d.client().CurrentRoom();
  EXPECT_EQ(room.name, "");
  EXPECT_FALSE(room.options.visible);
  EXPECT_FALSE(room.options.open);
  EXPECT_EQ(room.options.max_players, 1);
  EXPECT_TRUE(room.properties.empty());
  EXPECT_EQ(d.LogCount("created room"), 1u);
  EXPECT_FALSE(d.Logged("create room refused"));  // one request, so nobody refuses one
  // Counting the log lines, not just finding one, catches a start that runs twice.
  EXPECT_EQ(d.LogCount("loading scene '" + scene + "'"), 1u);
  EXPECT_EQ(d.ads()->interstitialRequests(), 1);
  EXPECT_TRUE(d.Logged("Master: True  |  Players in room: 1"));
}

TEST(OfflineStart, LevelModeShowsTheLevelListThenTheShopStartsTheLevelScene) {
  Device d;
  menus::MenuManager& m = d.menu();
  const std::string scene = d.ncm().gpLevels;
  d.Tap("Home/Play");
  d.Tap("ModeSelection/LevelMode");
  EXPECT_EQ(ModeOf(d), common::GameMode::Level);
  EXPECT_TRUE(d.Shown(m.levelSelectionScreen));
  EXPECT_FALSE(d.Shown(m.home_1));
  // The level list opens the offline shop once a level is chosen.
  {
    engine::App::Scope scope(d.app());
    // Stands in for choosing a level, which would open this shop.
    m.GunSelection->SetActive(true);
  }
  // One frame lets the newly activated panel take effect before its button is tapped.
  d.Frame();
  d.Tap("GunSelection/StartGame");
  d.Advance(3.2);
  EXPECT_EQ(d.app().Scenes().ActiveScene(), scene);
  EXPECT_EQ(d.ads()->interstitialRequests(), 1);
}

TEST(OfflineStart, AnOpenOnlineConnectionIsClosedFirst) {
  Device d;
  const std::string scene = d.ncm().gpOpenWorld;
  menu_test::GoOnline(d);
  d.Advance(0.5);
  ASSERT_TRUE(d.client().InLobby());
  {
    engine::App::Scope scope(d.app());
    // The mode buttons are bypassed here, so the mode that decides which scene loads has to be set
    // by hand before the start.
    data::Constants::currentGameMode() = common::GameMode::HomeSmash;
    d.ncm().PlayGameOffLine();
  }
  d.Advance(3.2);
  EXPECT_TRUE(d.client().OfflineMode());
  EXPECT_EQ(d.app().Scenes().ActiveScene(), scene);
  ASSERT_NE(room::AppEmbeddedServer(d.app()), nullptr);
  // The player's room lives in the client's offline mode, so the embedded server must hold none.
  EXPECT_EQ(room::AppEmbeddedServer(d.app())->GetServer().Counters().rooms, 0u);
}

TEST(SceneLoading, AModeWithoutASceneLoadsNothing) {
  Device d;
  engine::App::Scope scope(d.app());
  data::Constants::currentGameMode() = common::GameMode::neutral;
  d.ncm().LoadGameScene();
  // Four seconds is longer than the start delay, so a load that was merely postponed would show up
  // here.
  d.Advance(4.0);
  EXPECT_EQ(d.app().Scenes().ActiveScene(), scenes::menu::kSceneName);
  EXPECT_FALSE(d.Logged("loading scene"));
  EXPECT_EQ(d.ads()->interstitialRequests(), 0);
}

TEST(SceneLoading, PlaceholderSceneLeadsBackToTheMenu) {
  Device d;
  const std::string scene = d.ncm().gpOpenWorld;
  d.Tap("Home/Play");
  d.Tap("ModeSelection/OpenWorld");
  d.Advance(3.2);
  ASSERT_EQ(d.app().Scenes().ActiveScene(), scene);
  // The canvas belongs to the loaded scene, so it can be looked up only after the start delay has
  // passed.
  engine::GameObject* canvas = d.app().Objects().Find("PlaceholderCanvas");
  ASSERT_NE(canvas, nullptr);
  d.Tap(menu_test::Child(*canvas, "Home"));
  // The scene change is complete after one more frame.
  d.Frame();
  EXPECT_EQ(d.app().Scenes().ActiveScene(), scenes::menu::kSceneName);
  EXPECT_FALSE(d.client().InRoom());

  // Still in offline mode: a second start makes its one room and one load again.
  d.app().GetLog().Clear();
  d.Tap("Home/Play");
  d.Tap("ModeSelection/OpenWorld");
  d.Advance(3.2);
  EXPECT_EQ(d.app().Scenes().ActiveScene(), scene);
  EXPECT_EQ(d.LogCount("created room"), 1u);
  EXPECT_FALSE(d.Logged("create room refused"));
  EXPECT_EQ(d.LogCount("loading scene '" + scene + "'"), 1u);
  // The log was cleared but the ad counter was not, so this is the total of both starts.
  EXPECT_EQ(d.ads()->interstitialRequests(), 2);
}

}  // namespace
