/*
 * Drives the menu's link to the room service, from the choice of region to the load of a scene.
 * ConnectToMaster sends the settings; the answers arrive in the listener handlers, which switch
 * menu panels and start the next step. Offline start and online creation both lead to
 * OnJoinedRoom, where the master client loads the scene chosen by Constants::currentGameMode, so
 * ModeSelection or CreateRoom must have set that mode before the room is joined. Listening runs
 * from OnEnable to OnDisable, and the live instance is held per App.
 */
#include "lobby/network_connection_manager.h"

#include <algorithm>
#include <iterator>

#include "common/local_player.h"
#include "data/constants.h"
#include "data/stored_keys.h"
#include "lobby/room_listing_menu.h"
#include "lobby/room_scene_loader.h"
#include "menus/menu_manager.h"
#include "menus/name_rules.h"
#include "platform/engine/app.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/object_helpers.h"
#include "platform/engine/ui/screen.h"
#include "platform/engine/world.h"
#include "platform/room/app_client.h"

namespace lobby {
namespace {

using menus::MenuManager;

// PlayerName cuts to kMaxNameBytes, so this equality is what lets a stored name go out as a
// nickname without a second cut.
static_assert(menus::kMaxNameBytes == room::kMaxShortString, "a player name must fit a nickname");

// Held in the App's state rather than in globals, so two Apps in one process share neither the
// instance nor the flag.
struct LobbyStatics {
  engine::Ref<NetworkConnectionManager> instance;
  bool room_loss_told = false;  // the game server's loss of the last room was shown
};

LobbyStatics& Statics() {
  return engine::App::Current().State<LobbyStatics>();
}

// Shows or hides a panel of the live menu; nothing when there is no menu.
void Panel(engine::Ref<engine::GameObject> MenuManager::*panel, bool shown) {
  if (MenuManager* menu = MenuManager::instance()) engine::SetActive(menu->*panel, shown);
}

// The room properties shown to the lobby. HuntingMode filters on GameMode, so that key has to stay
// here; RoomState is set on the room but is not listed.
const char* kLobbyProperties[] = {"GameMode", "RoomTotalRounds", "RoomRoundTime"};

}  // namespace

RegionServers& RegionServers::Of(engine::App& app) {
  return app.State<RegionServers>();
}

// --- statics -------------------------------------------------------------------------------

common::ProfileData& NetworkConnectionManager::myProfile() {
  return common::myProfile();
}

// Unlike Statics(), this accepts that there is no current App and returns null. It is also null
// before Awake has run and after the menu object is destroyed, so callers have to check.
NetworkConnectionManager* NetworkConnectionManager::instance() {
  engine::App* app = engine::App::CurrentOrNull();
  return app ? app->State<LobbyStatics>().instance.Get() : nullptr;
}

std::string NetworkConnectionManager::PlayerName() {
  // A name stored longer than a nickname can be (by an older build) is read cut to fit.
  return std::string(menus::CutToBytes(data::keys::ReadPlayerName(engine::App::Current()),
                                       menus::kMaxNameBytes));
}

void NetworkConnectionManager::SetPlayerName(const std::string& name) {
  engine::App::Current().Settings().SetString(data::keys::playerName, name);
}

// The region is stored as an index into the drop-down entries, 0 when none is stored. It is not
// range-checked here; ConnectToMaster does that before using it.
int NetworkConnectionManager::CurrentRegion() {
  return engine::App::Current().Settings().GetInt(data::keys::region, 0);
}

void NetworkConnectionManager::SetCurrentRegion(int region) {
  engine::App::Current().Settings().SetInt(data::keys::region, region);
}

// --- lifecycle -----------------------------------------------------------------------------

void NetworkConnectionManager::Awake() {
  engine::Screen::Of(app()).sleepTimeout = engine::Screen::kNeverSleep;
  VerifyUsername();
  // With no stored name every read draws a new default: the field's refill settles the profile
  // again on the one the field shows.
  UpdatePlayreName();
  InstallRoomSceneLoader(app());
  common::Provide<common::PlayerNameField>(*this);
  LobbyStatics& statics = Statics();
  // The newest menu object wins: an earlier one is destroyed with its whole game object, and
  // instance() then returns this one. The comparison with this keeps the object from destroying
  // itself.
  if (NetworkConnectionManager* other = statics.instance.Get(); other && other != this)
    engine::Destroy(&other->gameObject());
  statics.instance = this;
}

void NetworkConnectionManager::Start() {
  // A loss that happened before this object existed brought it no event, so it is looked up here
  // once.
  TellLostGameServer();
}

bool NetworkConnectionManager::TellLostGameServer() {
  room::Client& client = room::AppClient(app());
  LobbyStatics& statics = Statics();
  // The cause alone cannot tell whether the player has heard of it, and both Start and
  // OnConnectedToMaster ask. The flag keeps the second call from showing the same loss again, and
  // OnJoinedRoom resets it for the next room.
  if (client.OfflineMode() || client.InRoom() || statics.room_loss_told ||
      client.RoomLeftCause() != room::DisconnectCause::GameServerLost)
    return false;
  // The match is gone but the master's link is not: the player hears of it as of any lost
  // connection, once, and Retry connects afresh.
  statics.room_loss_told = true;
  OnDisconnected(room::DisconnectCause::GameServerLost);
  return true;
}

void NetworkConnectionManager::OnEnable() {
  listening_.Start(app(), this);
}

void NetworkConnectionManager::OnDisable() {
  listening_.Stop(app(), this);
}

// --- name ----------------------------------------------------------------------------------

void NetworkConnectionManager::VerifyUsername() {
  MenuManager* menu = MenuManager::instance();
  const bool empty = !menu || !menu->playerNameText || menu->playerNameText->text().empty();
  // The text in the field wins, even when it has not been stored yet. The stored or default name
  // is used only when there is no menu, no field or no text in it.
  myProfile().username = empty ? PlayerName() : menu->playerNameText->text();
}

void NetworkConnectionManager::UpdatePlayreName() {
  MenuManager* menu = MenuManager::instance();
  if (menu && menu->playerNameText) menu->playerNameText->SetText(PlayerName());
  VerifyUsername();
}

// The result refers to the shared profile, so a later VerifyUsername changes what a holder of the
// reference sees; copy it to keep it.
const std::string& NetworkConnectionManager::SettledName() {
  VerifyUsername();
  return myProfile().username;
}

void NetworkConnectionManager::changePlayerName() {
  MenuManager* menu = MenuManager::instance();
  if (!menu || !menu->playerNameText) return;
  const std::string typed = menu->playerNameText->text();
  // A name that is too short is not stored, and the field goes back to the stored one. An accepted
  // name is stored first and then sent to the client at once, without a reconnect.
  if (menus::IsNameTooShort(typed)) {
    engine::LogInfo("small name play wrong input sound");
    menu->playerNameText->SetText(PlayerName());
    return;
  }
  SetPlayerName(typed);
  room::AppClient(app()).SetNickname(SettledName());
}

// --- connection ----------------------------------------------------------------------------

void NetworkConnectionManager::ConnectToMaster() {
  MenuManager* menu = MenuManager::instance();
  if (menu) {
    engine::SetActive(menu->LoadingConnectToMaster, true);
    engine::SetActive(menu->planalRooms, false);
    engine::SetActive(menu->menu, true);
    // Without notifying: the drop-downs only follow the stored region here.
    for (auto& dropdown : menu->regionDropdowns)
      if (dropdown) dropdown->SetValueWithoutNotify(CurrentRegion());
  }
  room::Client& client = room::AppClient(app());
  // An earlier session, online or offline, is ended before the settings below change, so that they
  // apply to a new connection and not to one already running.
  if (client.State() != room::ClientState::Disconnected || client.OfflineMode())
    client.Disconnect();
  // The rooms listed so far came from the old connection and would otherwise stand among those of
  // the new region.
  if (RoomListingMenu* list = gameObject().GetComponent<RoomListingMenu>())
    list->ClearRoomListining();

  client.SetOfflineMode(false);
  room::ClientSettings& settings = client.Settings();
  settings.nickname = SettledName();
  settings.automatically_sync_scene = true;
  settings.app_version = "v1";
  int region = CurrentRegion();
  // A stored index past the configured codes would read outside the list.
  if (region < 0 || region >= static_cast<int>(regionToken.size())) region = 0;
  // With three codes, a stored index of 5 has become 0 by now and picks the first code. With no
  // codes the index is not used at all, which is why the list is tested for being empty here.
  settings.region = regionToken.empty() ? std::string() : regionToken[region];
  if (const RegionServers& servers = RegionServers::Of(app()); servers.connect_to) {
    // The lookup reads settings.region, so it has to follow the assignment above. A region that is
    // not in the table gets the embedded server instead of failing.
    auto it = servers.addresses.find(settings.region);
    room::SetAppConnector(
        app(),
        servers.connect_to(it != servers.addresses.end() ? it->second : RegionServers::kEmbedded));
    // A master server hands rooms over to game servers at addresses of their own.
    client.SetAddressConnector([connect = servers.connect_to](const std::string& address) {
      // The lambda holds its own copy of connect_to, so later changes to the table do not affect
      // it. An address that gives no connector results in null.
      room::Connector connector = connect(address);
      return connector ? connector() : nullptr;
    });
  }

  // Hidden before the attempt, because hiding it afterwards would also remove an error shown by
  // the attempt itself.
  Panel(&MenuManager::ErrorInConnection, false);
  if (!client.ConnectUsingSettings() && client.State() == room::ClientState::Disconnected) {
    // Refused before anything was sent: no disconnect follows, so say it here.
    engine::LogError("could not connect to the room service");
    Panel(&MenuManager::LoadingConnectToMaster, false);
    Panel(&MenuManager::ErrorInConnection, true);
  }
}

void NetworkConnectionManager::DisconnectFromServer() {
  room::Client& client = room::AppClient(app());
  if (client.State() != room::ClientState::Disconnected || client.OfflineMode())
    client.Disconnect();
}

void NetworkConnectionManager::OnConnectedToMaster() {
  Panel(&MenuManager::ErrorInConnection, false);
  Panel(&MenuManager::LoadingConnectToMaster, false);
  room::Client& client = room::AppClient(app());
  client.JoinLobby();
  // This handler also runs when offline mode is switched on. That path only needs its private room
  // and returns before the online panels are touched.
  if (client.OfflineMode()) {
    RequestOfflineRoom();
    return;
  }
  // TellLostGameServer ends by showing the mode selection panel, which the next line would hide
  // again, hence the return.
  if (TellLostGameServer()) return;  // lost while the menu was still up
  Panel(&MenuManager::modeSlection_2, false);
  Panel(&MenuManager::GunSelectionMultiplayer, true);
}

// Each cause takes the menu back to mode selection, but the error panel appears only when the
// client did not ask for the disconnect itself. TellLostGameServer calls this directly while the
// master link is still up, so nothing here may assume a closed connection.
void NetworkConnectionManager::OnDisconnected(room::DisconnectCause cause) {
  engine::LogInfo("on disconnected {}", room::ToString(cause));
  Panel(&MenuManager::loadingSimpleGame, false);
  if (cause != room::DisconnectCause::ClientRequest) {
    Panel(&MenuManager::ErrorInConnection, true);
    engine::LogInfo("disconnected by some error show message retyr option ");
  }
  Panel(&MenuManager::home_1, false);
  Panel(&MenuManager::ModeSelectionMultiplayer_3, false);
  Panel(&MenuManager::modeSlection_2, true);
}

void NetworkConnectionManager::OnChangeRegion(int ddIndex) {
  MenuManager* menu = MenuManager::instance();
  if (!menu || ddIndex < 0 || ddIndex >= static_cast<int>(menu->regionDropdowns.size()) ||
      !menu->regionDropdowns[ddIndex])
    return;
  // ddIndex tells which of the menu's drop-downs was changed; the region is that drop-down's
  // value. Choosing the current region returns early and keeps the connection. Otherwise the value
  // is stored before ConnectToMaster runs, since that reads it back and copies it to the other
  // drop-downs.
  const int value = menu->regionDropdowns[ddIndex]->value();
  if (value == CurrentRegion()) {
    engine::LogInfo("user selected same region no thing needs to change");
    return;
  }
  SetCurrentRegion(value);
  engine::SetActive(menu->ModeSelectionMultiplayer_3, false);
  ConnectToMaster();
}

// --- modes and scenes ----------------------------------------------------------------------

void NetworkConnectionManager::ModeSelection(int mode) {
  // Stored for every mode, even when nothing starts here, because LoadGameScene reads it once a
  // room is joined. Level only opens its selection screen, HomeSmash starts offline at once, and
  // other modes wait for a room.
  data::Constants::currentGameMode() = static_cast<common::GameMode>(mode);
  if (mode == static_cast<int>(common::GameMode::Level)) {
    Panel(&MenuManager::levelSelectionScreen, true);
    Panel(&MenuManager::home_1, false);
  } else if (mode == static_cast<int>(common::GameMode::HomeSmash)) {
    PlayGameOffLine();
  }
}

void NetworkConnectionManager::PlayGameOffLine() {
  StartCoroutine(OfflineStart());
}

engine::Routine NetworkConnectionManager::OfflineStart() {
  Panel(&MenuManager::loadingSimpleGame, true);
  Panel(&MenuManager::audioBG, false);
  // The rest runs three seconds later, so the client's state is read after the wait and not before
  // it.
  co_await engine::Seconds(3);
  room::Client& client = room::AppClient(app());
  // Offline mode can only start from a disconnected client; an online connection left open
  // would otherwise take the offline room request as an online room.
  if (!client.OfflineMode() && client.State() != room::ClientState::Disconnected) {
    client.Disconnect();
    // OnDisconnected hides the loading panel, so it is switched on again after the disconnect.
    Panel(&MenuManager::loadingSimpleGame, true);
  }
  // Switching it on reports the master connection, whose handler requests the room; a client
  // already offline (back from an offline scene) reports nothing, so the room is asked here.
  client.SetOfflineMode(true);
  // When the handler's request has already been answered inside SetOfflineMode, the client is in
  // its room, and asking again would request a second one.
  if (!client.InRoom()) RequestOfflineRoom();
}

// The room is hidden, closed and sized for one, so nobody else can enter. It carries no mode
// property; the scene follows from currentGameMode alone.
void NetworkConnectionManager::RequestOfflineRoom() {
  room::RoomOptions options;
  options.visible = false;
  options.open = false;
  options.max_players = 1;
  room::AppClient(app()).CreateRoom("", options);
}

void NetworkConnectionManager::SelectWeaponMultiplayer() {
  Panel(&MenuManager::GunSelectionMultiplayer, false);
  Panel(&MenuManager::ModeSelectionMultiplayer_3, true);
}

void NetworkConnectionManager::OnJoinedRoom() {
  room::Client& client = room::AppClient(app());
  Statics().room_loss_told = false;
  const room::RoomInfo* room = client.CurrentRoom();
  engine::LogInfo("Master: {}  |  Players in room: {}", client.IsMasterClient() ? "True" : "False",
                  room ? room->players.size() : 0);
  // Every client, not only the master: the records take the profile name of each player.
  client.SetNickname(SettledName());
  // Other clients start no load here; ConnectToMaster has asked for scene syncing through
  // automatically_sync_scene.
  if (client.IsMasterClient()) LoadGameScene();
  RoomFullCheck();
}

void NetworkConnectionManager::OnPlayerEnteredRoom(const room::Player&) {
  RoomFullCheck();
}

void NetworkConnectionManager::RoomFullCheck() {
  const room::RoomInfo* room = room::AppClient(app()).CurrentRoom();
  // A limit of 0 stands for no limit, so such a room never counts as full. A full room is only
  // logged and starts nothing.
  if (room && room->options.max_players != 0 && room->players.size() == room->options.max_players)
    engine::LogInfo("Room Full Lets Start The Gameeee ");
}

void NetworkConnectionManager::LoadGameScene() {
  VerifyUsername();
  const bool master = room::AppClient(app()).IsMasterClient();
  auto advert = [this] {
    if (auto* ads = common::Provided<common::Adverts>(app())) ads->ShowAdds();
  };
  switch (data::Constants::currentGameMode()) {
    case common::GameMode::Level:
      StartCoroutine(LoadSceneAfter(gpLevels, 0));
      advert();
      break;
    case common::GameMode::HomeSmash:
      StartCoroutine(LoadSceneAfter(gpOpenWorld, 0));
      advert();
      break;
    case common::GameMode::PropHunt:
      // The master loads at once and sees no advert, while another client would wait three seconds
      // with the advert showing. The two modes above load without delay and show the advert to
      // everyone.
      StartCoroutine(LoadSceneAfter(gpPropHunt, master ? 0 : 3));
      if (!master) advert();
      break;
    case common::GameMode::CaptureArea:
      StartCoroutine(LoadSceneAfter(gpCaptureFlag, master ? 0 : 3));
      if (!master) advert();
      break;
    default:
      break;
  }
}

// The scene name is taken by value because the routine can outlive the caller's string while it
// waits. With 0 seconds it does not wait at all.
engine::Routine NetworkConnectionManager::LoadSceneAfter(std::string scene, double seconds) {
  if (seconds > 0) co_await engine::Seconds(seconds);
  room::Client& client = room::AppClient(app());
  // Settled again after the wait, so a name edited in the meantime is the one that goes into the
  // scene.
  client.SetNickname(SettledName());
  client.LoadScene(scene);
}

// --- rooms ---------------------------------------------------------------------------------

void NetworkConnectionManager::HuntingMode(int mode) {
  // A value other than 1 or 2 keeps the mode of the previous attempt. The mode is kept in the
  // member because OnJoinRandomFailed needs it later to create a matching room.
  if (mode == 1) _gamemode = common::GameMode::PropHunt;
  if (mode == 2) _gamemode = common::GameMode::CaptureArea;
  Panel(&MenuManager::loadingJoinRoom, true);
  // The filter has to use the same key and the same ToString text that CreateRoom writes, or rooms
  // made there would not be found.
  const room::PropertyList expected = {{"GameMode", room::Value(common::ToString(_gamemode))}};
  room::AppClient(app()).JoinRandomRoom(expected, 0);
}

void NetworkConnectionManager::OnJoinRandomFailed(room::ErrorCode, const std::string& message) {
  engine::LogError("Room not joined: {}", message);
  // When no room could be joined, the player opens one of the same mode for 10 players, with 4
  // rounds of 3 minutes. The name looks like "Room: 417"; if creation fails, OnCreateRoomFailed
  // takes over.
  const std::string name = "Room: " + std::to_string(app().RandomInt(0, 1000));
  CreateRoom(name, _gamemode, 10, 4, 3);
}

void NetworkConnectionManager::CreateRoom(const std::string& roomName, common::GameMode gameMode,
                                          int _maxPlayer, int totalRounds, int totalTime) {
  Panel(&MenuManager::loadingJoinRoom, true);
  room::PropertyList properties = {
      {"GameMode", room::Value(common::ToString(gameMode))},
      {"RoomTotalRounds", room::Value(int32_t{totalRounds})},
      {"RoomRoundTime", room::Value(int32_t{totalTime})},
      {"RoomState", room::Value(int32_t{0})},
  };
  // Set before the request goes out, because OnJoinedRoom picks the scene from it.
  data::Constants::currentGameMode() = gameMode;
  room::RoomOptions options;
  // The service counts players in a byte; 0 would mean no limit.
  options.max_players = static_cast<uint8_t>(std::clamp(_maxPlayer, 1, 255));
  options.visible = true;
  options.open = true;
  options.cleanup_cache_on_leave = true;
  options.publish_user_id = true;
  options.lobby_properties.assign(std::begin(kLobbyProperties), std::end(kLobbyProperties));
  room::AppClient(app()).CreateRoom(roomName, options, properties);
}

void NetworkConnectionManager::OnCreateRoomFailed(room::ErrorCode, const std::string& message) {
  engine::LogError("Room creation failed : {}", message);
  engine::LogInfo("Room avaiable try to change name");
  Panel(&MenuManager::failRoomCreation, true);
}

void NetworkConnectionManager::OnJoinRoomFailed(room::ErrorCode, const std::string& message) {
  engine::LogError("Room join failed : {}", message);
  Panel(&MenuManager::loadingJoinRoom, false);
  if (MenuManager* menu = MenuManager::instance())
    menu->showMessagePopUp("Room not joined", message);
}

void NetworkConnectionManager::OnclickConnectToRoom(const std::string& roomName) {
  room::Client& client = room::CurrentClient();
  // Checked before the joining panel is shown, because without a request no answer would come to
  // hide it. The method is static and has no app() of its own, so it uses the current client.
  if (!client.IsConnected()) {
    engine::LogError("player not connected, need connection ");
    return;
  }
  Panel(&MenuManager::loadingJoinRoom, true);
  client.JoinRoom(roomName);
}

void NetworkConnectionManager::OnClickCancel() {
  room::Client& client = room::AppClient(app());
  if (!client.InRoom()) return;
  engine::LogInfo("I left room and");
  client.LeaveRoom();
}

}  // namespace lobby
