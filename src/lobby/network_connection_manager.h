#pragma once
// The main menu's link to the room service: connection to the chosen region, the player's name
// and profile, the offline start, loading the scene of the selected mode, room creation and
// matchmaking. Lives on the menu object together with the room list (RoomListingMenu).
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/game_mode.h"
#include "common/records.h"
#include "common/seams.h"
#include "platform/engine/component.h"
#include "platform/engine/routine.h"
#include "platform/room/app_client.h"
#include "platform/room/client.h"

namespace lobby {

// Where each region's room server is, from the client's configuration. `connect_to` turns an
// address into a connector and is installed by the program that can reach real servers;
// while it is null the table is not used and the App keeps its own connector (by default its
// embedded server, which serves every region).
struct RegionServers {
  static constexpr const char* kEmbedded = "embedded";
  std::map<std::string, std::string> addresses;  // region code -> kEmbedded or "host:port"
  std::function<room::Connector(const std::string& address)> connect_to;

  static RegionServers& Of(engine::App& app);
};

class NetworkConnectionManager : public engine::Component,
                                 public room::ClientListener,
                                 public common::PlayerNameField {
 public:
  // Scene names of the four playable scenes, and the region codes in the order of the region
  // drop-down entries: configuration of the menu object.
  std::string gpLevels;
  std::string gpOpenWorld;
  std::string gpPropHunt;
  std::string gpCaptureFlag;
  std::vector<std::string> regionToken;
  common::GameMode _gamemode = common::GameMode::Level;  // the mode of the matchmaking attempt

  // Per-App statics.
  static common::ProfileData& myProfile();
  static NetworkConnectionManager* instance();
  // Stored "playerName", or a fresh default on every read while none is stored.
  static std::string PlayerName();
  static void SetPlayerName(const std::string& name);
  static int CurrentRegion();
  static void SetCurrentRegion(int region);

  // Connection, region and name.
  void ConnectToMaster();
  void DisconnectFromServer();
  void OnChangeRegion(int ddIndex);
  void changePlayerName();
  void UpdatePlayreName() override;
  void ModeSelection(int mode);
  void PlayGameOffLine();
  void SelectWeaponMultiplayer();
  void LoadGameScene();
  void VerifyUsername();

  // Room creation and matchmaking.
  void HuntingMode(int mode);
  void CreateRoom(const std::string& roomName, common::GameMode gameMode, int _maxPlayer,
                  int totalRounds, int totalTime);
  static void OnclickConnectToRoom(const std::string& roomName);
  void OnClickCancel();

  // Room service events.
  void OnConnectedToMaster() override;
  void OnDisconnected(room::DisconnectCause cause) override;
  void OnJoinedRoom() override;
  void OnJoinRandomFailed(room::ErrorCode code, const std::string& message) override;
  void OnCreateRoomFailed(room::ErrorCode code, const std::string& message) override;
  // Hides the joining panel and says why in the message popup.
  void OnJoinRoomFailed(room::ErrorCode code, const std::string& message) override;
  void OnPlayerEnteredRoom(const room::Player& player) override;

  void Awake() override;
  void Start() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  // Back on the master after the room's game server went away: shows the connection error
  // panel once for that room. False when there is nothing to tell.
  bool TellLostGameServer();
  engine::Routine OfflineStart();
  engine::Routine LoadSceneAfter(std::string scene, double seconds);
  void RequestOfflineRoom();
  // The profile name settled from the name field; also the nickname everyone sees.
  const std::string& SettledName();
  void RoomFullCheck();
  room::AppClientListening listening_;
};

}  // namespace lobby
