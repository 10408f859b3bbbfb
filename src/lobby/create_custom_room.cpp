/*
 * Turns the custom room form into one room request: a missing name stops it with a message on
 * screen, the mode comes from the drop-down, and three number entries are parsed before
 * NetworkConnectionManager gets them. Nothing is requested unless all three parse, and that
 * failure goes only to the log. Enabling the screen clears a message left from the last visit.
 */
#include "lobby/create_custom_room.h"

#include <charconv>
#include <optional>
#include <string>

#include "common/game_mode.h"
#include "lobby/network_connection_manager.h"
#include "menus/name_rules.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"

namespace lobby {
namespace {

// The selected entry's text as a whole number, or nothing when it is not one.
std::optional<int> SelectedNumber(const engine::Ref<engine::Dropdown>& dropdown) {
  if (!dropdown || dropdown->options.empty()) return std::nullopt;
  const std::string& text = dropdown->options[dropdown->value()].text;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is not part of the number, so the end check turns
  // away an entry such as "5 min", which yields 5 but leaves " min" unread. A number too large for
  // an int fails through the error code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void CreateCustomRoom::OnEnable() {
  if (ErrorMessage) ErrorMessage->text.clear();
}

void CreateCustomRoom::createRoom() {
  if (!roomName || roomName->text().empty()) {
    if (ErrorMessage) ErrorMessage->text = "Please Enter Room Name !";
    return;
  }
  if (ErrorMessage) ErrorMessage->text.clear();
  const int entry = gameMode ? gameMode->value() : 0;
  common::GameMode mode;
  if (entry == 1)
    mode = common::GameMode::PropHunt;
  else if (entry == 2)
    mode = common::GameMode::CaptureArea;
  else
    mode = app().RandomInt(0, 2) == 0 ? common::GameMode::PropHunt : common::GameMode::CaptureArea;
  const std::string name = menus::TrimWhiteSpace(roomName->text());
  const std::optional<int> players = SelectedNumber(maxPlayer);
  const std::optional<int> rounds = SelectedNumber(totalRounds);
  const std::optional<int> minutes = SelectedNumber(RoundTime);
  if (!players || !rounds || !minutes) {
    engine::LogError("custom room: a drop-down entry is not a whole number");
    return;
  }
  if (NetworkConnectionManager* manager = NetworkConnectionManager::instance())
    manager->CreateRoom(name, mode, *players, *rounds, *minutes);
}

}  // namespace lobby
