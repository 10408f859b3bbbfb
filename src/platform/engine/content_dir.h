#pragma once
// Where the game's content (the assets folder) is read from. One rule for every program:
// $PROPHUNT_ASSETS when set; else the installed folder beside the program (the data folder
// seen from its bin folder, e.g. ../share/prophunt) when it exists; else the source tree's
// assets folder, which the build tree's programs and the tests read.
#include <filesystem>

namespace engine {

std::filesystem::path ContentDir();

// The rule above for a given environment value (null or empty: unset), program file,
// installed folder relative to the program's folder, and source folder.
std::filesystem::path ChooseContentDir(const char* env, const std::filesystem::path& program,
                                       const std::filesystem::path& installed_relative,
                                       const std::filesystem::path& source_dir);

}  // namespace engine
