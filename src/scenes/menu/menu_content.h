#pragma once
// The menu scene's content, read from the assets folder:
//   regions.json  region codes and display names, in the order of the region drop-downs
//   client.json   the region-to-server-address table ("embedded" or "host:port")
//   guns.json     the gun shop list
//   menu.json     scene names of the playable modes, the custom room screen's entries, links
// The assets folder is engine::ContentDir(): $PROPHUNT_ASSETS, the installed folder or the
// source tree's.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace scenes::menu {

struct RegionEntry {
  std::string code;
  std::string name;
};

struct GunEntry {
  std::string gunName = "Tec-9";
  int PlayerGunIndex = 0;
  int gunCashPrice = 20000;
  bool free = false;  // owned from the start
  std::string model;  // display model (sprite) name
  float rotatespeed = 2.0f;
  bool gunrotation = false;
};

struct MenuContent {
  std::vector<RegionEntry> regions;
  std::map<std::string, std::string> servers;
  std::vector<GunEntry> guns;
  std::string gpLevels, gpOpenWorld, gpPropHunt, gpCaptureFlag;
  std::vector<std::string> customRoomModes, maxPlayers, rounds, roundMinutes;
  std::string moreGamesLink, privacyLink;
  std::vector<std::string> rewardedButtons;  // rewarded video types offered on the home screen
  int levelCount = 0;                        // buttons of the level-selection screen
};

struct LoadedContent {
  MenuContent content;
  std::vector<std::string> errors;  // one line per problem, naming the file; empty when sound
};

std::filesystem::path AssetsDir();

// Reads the four files of `dir`. A missing or malformed file, or a field of the wrong type,
// is an error line; what could be read is kept.
LoadedContent LoadMenuContent(const std::filesystem::path& dir);

}  // namespace scenes::menu
