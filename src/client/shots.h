#pragma once
// Screenshots of every screen a player sees, for people to look at: the menu and its panels,
// Prop Hunt as a hunter behind the hiding panel and in play, as a prop, Capture Area, the round
// result and the leaderboard. Each session is a hidden game window played through its menus
// with taps, with bots in the room.
#include <filesystem>
#include <string>
#include <vector>

namespace client {

// Writes DIR/<screen>.png for each screen, drawn in a width x height window; the files
// written, or an empty list with *error.
std::vector<std::filesystem::path> WriteShots(const std::filesystem::path& dir, int width,
                                              int height, std::string* error);

}  // namespace client
