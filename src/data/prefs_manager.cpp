/*
 * Reads and writes the player's progress in the current App's settings store, one key per value or
 * per level index. Getters supply a default for most missing keys, and nothing is cached, so a
 * read reflects the latest write. Setters go through two helpers that set the value and then save
 * the store.
 */
#include "data/prefs_manager.h"

#include "data/stored_keys.h"
#include "platform/engine/app.h"

namespace data {

namespace {
engine::SettingsStore& Store() {
  return engine::App::Current().Settings();
}
// The save must follow the set, or it would write out the old value.
void SetIntAndSave(const std::string& key, int value) {
  Store().SetInt(key, value);
  Store().Save();
}
void SetStringAndSave(const std::string& key, const std::string& value) {
  Store().SetString(key, value);
  Store().Save();
}
}  // namespace

int PrefsManager::getTotalCash() {
  return Store().GetInt(keys::PlayerTotalCash, 0);
}
// Adds to the stored balance instead of replacing it: with 100 stored, passing -30 writes 70.
// Passing a finished total would count the old balance twice.
void PrefsManager::setTotalCash(int amount) {
  SetIntAndSave(keys::PlayerTotalCash, SaturatingAdd(getTotalCash(), amount));
}
int PrefsManager::getCurrentLevel() {
  return Store().GetInt(keys::CurrentLevel, 0);
}
void PrefsManager::setCurrentLevel(int index) {
  SetIntAndSave(keys::CurrentLevel, index);
}
// A missing status is the word "Null", not an empty string, so callers must compare against that
// word.
std::string PrefsManager::getLevelCompleteStatus(int index) {
  return Store().GetString(keys::LevelCompleteStatus(index), "Null");
}
void PrefsManager::setLevelCompleteStatus(int index, const std::string& status) {
  SetStringAndSave(keys::LevelCompleteStatus(index), status);
}
int PrefsManager::getLevelBestTime(int level) {
  return Store().GetInt(keys::LevelBestTime(level), 0);
}
// Overwrites whatever is stored without comparing times; keeping the better one is up to the
// caller. Stars and the open-world best time work the same way.
void PrefsManager::setLevelBestTime(int level, int second) {
  SetIntAndSave(keys::LevelBestTime(level), second);
}
int PrefsManager::getLevelsStars(int level) {
  return Store().GetInt(keys::LevelStars(level), 0);
}
void PrefsManager::setLevelsStars(int level, int stars) {
  SetIntAndSave(keys::LevelStars(level), stars);
}
int PrefsManager::getBestTime() {
  return Store().GetInt(keys::BestTimeOpenworld, keys::kDefaultBestTimeOpenworld);
}
void PrefsManager::setBestTime(int second) {
  SetIntAndSave(keys::BestTimeOpenworld, second);
}
std::string PrefsManager::getFirstTimePlay() {
  return Store().GetString(keys::FirstTimePlayer);
}
void PrefsManager::setFirstTimePlay(const std::string& status) {
  SetStringAndSave(keys::FirstTimePlayer, status);
}
std::string PrefsManager::getCurrentLevelStatus(int index) {
  return Store().GetString(keys::CurrentLevelStatus(index));
}
void PrefsManager::setCurrentLevelStatus(int index, const std::string& status) {
  SetStringAndSave(keys::CurrentLevelStatus(index), status);
}

}  // namespace data
