/*
 * Runs the loaders for the menu content, the levels and the fonts in turn and stops at the first
 * that reports a problem, with `ok` left false and that problem in `message`. Once all have
 * passed, `ok` turns true and `message` sums up what was found.
 */
#include "client/content_check.h"

#include <fmt/format.h>

#include "platform/render/text_font.h"
#include "scenes/level/level_scene.h"
#include "scenes/menu/menu_content.h"

namespace client {

ContentCheck CheckContent() {
  ContentCheck out;
  const std::filesystem::path dir = scenes::menu::AssetsDir();
  const scenes::menu::LoadedContent menu = scenes::menu::LoadMenuContent(dir);
  if (!menu.errors.empty()) {
    out.message = fmt::format("missing game content in {}: {}", dir.string(), menu.errors.front());
    return out;
  }
  const auto& levels = scenes::level::Levels(dir);
  if (!levels.problems.empty()) {
    out.message = fmt::format("broken level in {}: {}", dir.string(), levels.problems.front());
    return out;
  }
  // Tested apart from `problems`, because an empty list of levels without any problem would pass
  // the check above.
  if (levels.levels.empty()) {
    out.message = fmt::format("missing game content in {}: no levels in levels/", dir.string());
    return out;
  }
  render::FontPaths fonts;
  std::string error;
  if (!render::ResolveFontPaths("", "", &fonts, &error)) {
    out.message = error;
    return out;
  }
  out.ok = true;
  out.message = fmt::format("content in {}: {} regions, {} guns, {} levels; fonts {}, {}",
                            dir.string(), menu.content.regions.size(), menu.content.guns.size(),
                            levels.levels.size(), fonts.regular, fonts.emoji);
  return out;
}

}  // namespace client
