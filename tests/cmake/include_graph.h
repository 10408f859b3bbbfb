#pragma once
// Checks every quoted include of the project against the targets the build declares: an include
// must be of the includer's own target or of one it names, a library header's include of one in
// its public DEPS. The build records the targets in include_graph.json (cmake/ProphuntTargets.cmake).
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace include_graph {

// Problems found, one line each ("file:line: ..."), in a stable order; empty when all is well.
// `manifest` is the parsed include_graph.json; `source_root` holds src/, tests/, apps/.
std::vector<std::string> Check(const nlohmann::json& manifest);

// "name -> dep dep ..." per library target, for reports.
std::vector<std::string> LibraryEdges(const nlohmann::json& manifest);

}  // namespace include_graph
