#include "platform/engine/content_dir.h"

#include <cstdlib>
#include <system_error>

namespace engine {

std::filesystem::path ChooseContentDir(const char* env, const std::filesystem::path& program,
                                       const std::filesystem::path& installed_relative,
                                       const std::filesystem::path& source_dir) {
  if (env && *env) return env;
  if (!program.empty()) {
    const std::filesystem::path installed =
        (program.parent_path() / installed_relative).lexically_normal();
    std::error_code ec;
    if (std::filesystem::is_directory(installed, ec)) return installed;
  }
  return source_dir;
}

std::filesystem::path ContentDir() {
  // The program's own file, links resolved: an installed program run through a symbolic
  // link still finds the folder beside its real place.
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ChooseContentDir(std::getenv("PROPHUNT_ASSETS"), ec ? std::filesystem::path() : program,
                          PROPHUNT_INSTALLED_ASSETS_DIR, PROPHUNT_SOURCE_ASSETS_DIR);
}

}  // namespace engine
