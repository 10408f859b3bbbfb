/*
 * Loads the menu's data from four JSON files in one directory into a single LoadedContent. Each
 * loader parses its file through ReadFile, then copies fields with Field or Required. Problems in
 * the files are gathered as text in the shared error list instead of being thrown, so one pass can
 * report several of them. Whatever could not be read keeps the value its struct started with,
 * which means content may be partial whenever errors is not empty.
 */
#include "scenes/menu/menu_content.h"

#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/engine/content_dir.h"

namespace scenes::menu {
namespace {

using nlohmann::json;

// Parses `dir/name`; null (with an error line) when it cannot.
json ReadFile(const std::filesystem::path& dir, const char* name,
              std::vector<std::string>& errors) {
  const std::filesystem::path path = dir / name;
  std::ifstream in(path);
  if (!in) {
    errors.push_back(fmt::format("{}: cannot be opened", name));
    return nullptr;
  }
  // With exceptions off, malformed text comes back as a discarded value, so it is tested below
  // together with valid JSON whose top level is not an object.
  json doc = json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded() || !doc.is_object()) {
    errors.push_back(fmt::format("{}: not a JSON object", name));
    return nullptr;
  }
  return doc;
}

// Reads an optional field of type T into `out`; a present field of another type is an error.
template <class T>
void Field(const json& object, const char* key, T& out, const char* file,
           std::vector<std::string>& errors) {
  // An absent key is silently skipped and `out` keeps its value; a key holding null counts as
  // present and goes on to the conversion.
  if (!object.is_object() || !object.contains(key)) return;
  try {
    // get throws before the assignment happens, so a field of the wrong type also leaves `out`
    // untouched.
    out = object.at(key).get<T>();
  } catch (const json::exception&) {
    errors.push_back(fmt::format("{}: field '{}' has the wrong type", file, key));
  }
}

// Like Field, but a missing key is an error too. A parent that is not an object counts as missing
// the key, and a wrong type is reported once, by Field.
template <class T>
void Required(const json& object, const char* key, T& out, const char* file,
              std::vector<std::string>& errors) {
  if (!object.is_object() || !object.contains(key)) {
    errors.push_back(fmt::format("{}: field '{}' is missing", file, key));
    return;
  }
  Field(object, key, out, file, errors);
}

void LoadRegions(const std::filesystem::path& dir, LoadedContent& out) {
  const json doc = ReadFile(dir, "regions.json", out.errors);
  if (doc.is_null()) return;
  // The contains test has to come first: operator[] on a const json object must not be given a key
  // that is absent.
  if (!doc.contains("regions") || !doc["regions"].is_array()) {
    out.errors.push_back("regions.json: 'regions' must be a list");
    return;
  }
  for (const json& r : doc["regions"]) {
    RegionEntry entry;
    Required(r, "code", entry.code, "regions.json", out.errors);
    Required(r, "name", entry.name, "regions.json", out.errors);
    // An entry with an empty code is dropped, while one lacking only its name is reported and
    // still kept.
    if (!entry.code.empty()) out.content.regions.push_back(entry);
  }
  // Also reached when every entry was dropped, not just when the list is empty.
  if (out.content.regions.empty()) out.errors.push_back("regions.json: no region");
}

void LoadClient(const std::filesystem::path& dir, LoadedContent& out) {
  const json doc = ReadFile(dir, "client.json", out.errors);
  if (doc.is_null()) return;
  // Optional: a client.json without "servers" is accepted, though a missing file is still an
  // error.
  Field(doc, "servers", out.content.servers, "client.json", out.errors);
}

void LoadGuns(const std::filesystem::path& dir, LoadedContent& out) {
  const json doc = ReadFile(dir, "guns.json", out.errors);
  if (doc.is_null()) return;
  if (!doc.contains("guns") || !doc["guns"].is_array()) {
    out.errors.push_back("guns.json: 'guns' must be a list");
    return;
  }
  for (const json& g : doc["guns"]) {
    GunEntry gun;
    Field(g, "gunName", gun.gunName, "guns.json", out.errors);
    Required(g, "PlayerGunIndex", gun.PlayerGunIndex, "guns.json", out.errors);
    Field(g, "gunCashPrice", gun.gunCashPrice, "guns.json", out.errors);
    Field(g, "free", gun.free, "guns.json", out.errors);
    Field(g, "model", gun.model, "guns.json", out.errors);
    Field(g, "rotatespeed", gun.rotatespeed, "guns.json", out.errors);
    Field(g, "gunrotation", gun.gunrotation, "guns.json", out.errors);
    // Appended even if fields failed, so entries match the file's list in number and order; a gun
    // without PlayerGunIndex is reported and keeps the default index. An empty list is no error
    // here, unlike for regions.
    out.content.guns.push_back(gun);
  }
}

void LoadMenu(const std::filesystem::path& dir, LoadedContent& out) {
  const json doc = ReadFile(dir, "menu.json", out.errors);
  if (doc.is_null()) return;
  MenuContent& c = out.content;
  // A missing section becomes an empty object, so each required field is reported by name: without
  // "scenes" there are four errors.
  const json scenes = doc.value("scenes", json::object());
  Required(scenes, "gpLevels", c.gpLevels, "menu.json", out.errors);
  Required(scenes, "gpOpenWorld", c.gpOpenWorld, "menu.json", out.errors);
  Required(scenes, "gpPropHunt", c.gpPropHunt, "menu.json", out.errors);
  Required(scenes, "gpCaptureFlag", c.gpCaptureFlag, "menu.json", out.errors);
  const json room = doc.value("customRoom", json::object());
  Required(room, "gameModes", c.customRoomModes, "menu.json", out.errors);
  Required(room, "maxPlayers", c.maxPlayers, "menu.json", out.errors);
  Required(room, "rounds", c.rounds, "menu.json", out.errors);
  Required(room, "roundMinutes", c.roundMinutes, "menu.json", out.errors);
  // Both links are optional, so leaving out the whole section reports nothing.
  const json links = doc.value("links", json::object());
  Field(links, "moreGames", c.moreGamesLink, "menu.json", out.errors);
  Field(links, "privacy", c.privacyLink, "menu.json", out.errors);
  Field(doc, "rewardedButtons", c.rewardedButtons, "menu.json", out.errors);
}

}  // namespace

std::filesystem::path AssetsDir() {
  return engine::ContentDir();
}

// The loaders do not depend on each other: a file that fails does not stop the next, and errors
// come out in the order of these calls.
LoadedContent LoadMenuContent(const std::filesystem::path& dir) {
  LoadedContent out;
  LoadRegions(dir, out);
  LoadClient(dir, out);
  LoadGuns(dir, out);
  LoadMenu(dir, out);
  return out;
}

}  // namespace scenes::menu
