/*
 * Compares the includes written in a project's files with the dependencies its targets declare.
 * The manifest becomes a table of targets and a reverse map from file to owning targets. Each
 * target's files are then scanned for quoted includes, and an include is resolved to a file on
 * disk, then to its owners, then checked against the names the target declares. Walks over the
 * source folders and the dependency graph follow. Findings gather in one sorted set, while the
 * edge report reads the manifest directly.
 */
#include "include_graph.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>

namespace include_graph {
namespace {

namespace fs = std::filesystem;

struct Target {
  std::string name;
  std::string kind;  // library, executable, test
  fs::path dir;
  // Kept in lexically normal form, because the owner lookup compares paths by spelling.
  std::vector<fs::path> files;
  std::set<std::string> deps;          // public: its headers may include these
  std::set<std::string> private_deps;  // its sources only
};

struct Include {
  int line;
  std::string path;
};

// Matches line by line without preprocessing, so an include under any #if counts, while
// angle-bracket includes are ignored. Line numbers start at 1, and a file that cannot be opened
// yields an empty list.
std::vector<Include> QuotedIncludes(const fs::path& file) {
  static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<Include> found;
  std::ifstream in(file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::smatch m;
    if (std::regex_search(text, m, kInclude)) found.push_back({line, m[1].str()});
  }
  return found;
}

bool IsHeader(const fs::path& file) { return file.extension() == ".h"; }

// Purely lexical, without touching the disk. For src/game/play.h against src/platform the relative
// path is ../game/play.h, whose first part is "..", so the answer is false; a directory counts as
// under itself.
bool Under(const fs::path& file, const fs::path& dir) {
  auto rel = file.lexically_relative(dir);
  return !rel.empty() && *rel.begin() != "..";
}

class Checker {
 public:
  // A missing manifest key throws out of the constructor. Targets are stored by name, so a
  // repeated name would replace the earlier entry, and the owner map is built only once the table
  // is complete.
  explicit Checker(const nlohmann::json& manifest) : root_(manifest.at("source_root").get<std::string>()) {
    for (const auto& t : manifest.at("targets")) {
      Target target;
      target.name = t.at("name");
      target.kind = t.at("kind");
      target.dir = fs::path(t.at("dir").get<std::string>()).lexically_normal();
      for (const auto& f : t.at("files")) target.files.push_back(fs::path(f.get<std::string>()).lexically_normal());
      for (const auto& d : t.at("deps")) target.deps.insert(d);
      for (const auto& d : t.at("private_deps")) target.private_deps.insert(d);
      targets_[target.name] = target;
    }
    // A file may be listed by several targets, so it maps to a set of owners.
    for (const auto& [name, t] : targets_)
      for (const auto& f : t.files) owners_[f].insert(name);
  }

  // A target's files must all be checked before its unused names are judged, because that scan
  // fills used_. Names that are no target are skipped there, since CheckDeclared already reports
  // them.
  std::set<std::string> Run() {
    for (const auto& [name, t] : targets_) {
      CheckDeclared(t);
      for (const auto& f : t.files) CheckFile(t, f);
      // A named target none of whose headers is included is an edge the graph does not have.
      for (const auto* set : {&t.deps, &t.private_deps})
        for (const auto& d : *set)
          if (targets_.count(d) && !used_[name].count(d))
            Problem(name + " names " + d + " but includes none of its headers");
    }
    CheckOrphans();
    CheckCycles();
    return problems_;
  }

 private:
  // The set drops repeats: a fixture reached from two tests can produce the same text twice.
  void Problem(const std::string& text) { problems_.insert(text); }

  std::string Rel(const fs::path& p) const { return p.lexically_relative(root_).string(); }

  // Where the compiler would find `path` included from `from`: beside it, then under src/
  // (every target's header folder mirrors src/), then tests/ for the tests' fixtures.
  std::optional<fs::path> Resolve(const fs::path& from, const std::string& path, bool test) const {
    std::vector<fs::path> candidates = {from.parent_path() / path, root_ / "src" / path};
    if (test) candidates.push_back(root_ / "tests" / path);
    for (const auto& c : candidates) {
      // Normalising turns src/game/../other/thing.h into src/other/thing.h, the spelling used as a
      // key in owners_. The first candidate that exists wins.
      auto normal = c.lexically_normal();
      if (fs::exists(normal)) return normal;
    }
    return std::nullopt;
  }

  void CheckDeclared(const Target& t) {
    for (const auto* set : {&t.deps, &t.private_deps})
      for (const auto& d : *set) {
        auto it = targets_.find(d);
        if (it == targets_.end()) {
          Problem(t.name + " names " + d + ", which is no target of ours");
          // There is no target entry to compare folders with, so the platform rule below must be
          // skipped.
          continue;
        }
        // The platform never reaches up into the game.
        if (Under(t.dir, root_ / "src" / "platform") && !Under(it->second.dir, root_ / "src" / "platform"))
          Problem(t.name + " (platform) names the game target " + d);
      }
  }

  bool OnlyTests(const std::set<std::string>& names) const {
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& n) { return targets_.at(n).kind == "test"; });
  }

  void CheckFile(const Target& t, const fs::path& file) {
    // Fresh for each listed file, so a shared fixture may be walked again from another file of the
    // same target.
    std::set<fs::path> seen;
    CheckFileAs(t, file, seen);
  }

  void CheckFileAs(const Target& t, const fs::path& file, std::set<fs::path>& seen) {
    // Ends the recursion when fixtures include each other.
    if (!seen.insert(file).second) return;
    const bool test = t.kind == "test";
    for (const auto& inc : QuotedIncludes(file)) {
      const std::string where = Rel(file) + ":" + std::to_string(inc.line) + ": ";
      auto resolved = Resolve(file, inc.path, test);
      if (!resolved) {
        Problem(where + "\"" + inc.path + "\" is no file of the tree");
        continue;
      }
      auto owners = owners_.find(*resolved);
      // Besides files without an owner, this catches a file owned only by other tests, which a
      // test may use as a fixture if it lies under tests/.
      if (owners == owners_.end() || (test && OnlyTests(owners->second) && !owners->second.count(t.name))) {
        // The tests' shared fixtures belong to every test that includes them.
        if (test && Under(*resolved, root_ / "tests")) {
          // The fixture is read on behalf of `t`, so whatever it includes must be named by this
          // test and counts as used by it.
          CheckFileAs(t, *resolved, seen);
        } else {
          Problem(where + Rel(*resolved) + " belongs to no target");
        }
        continue;
      }
      if (owners->second.count(t.name)) continue;
      // Recorded before the edge is judged, so an include that breaks the rules still counts as
      // use. With several owners all are marked used, though naming one of them is enough below.
      for (const auto& o : owners->second) used_[t.name].insert(o);
      // A library's header passes its includes on to whoever includes it, so only public deps
      // satisfy it. Sources, and the headers of executables and tests, may also rely on
      // private_deps.
      const bool public_edge = t.kind == "library" && IsHeader(file);
      bool named = false;
      std::string owner_names;
      for (const auto& o : owners->second) {
        owner_names += (owner_names.empty() ? "" : "/") + o;
        if (t.deps.count(o) || (!public_edge && t.private_deps.count(o))) named = true;
      }
      if (named) continue;
      // If game's play.h includes engine's app.h and engine stands only in private_deps, `named`
      // stays false and this branch reports the wrong list rather than a missing name.
      if (public_edge && std::any_of(owners->second.begin(), owners->second.end(),
                                     [&](const std::string& o) { return t.private_deps.count(o) > 0; })) {
        Problem(where + t.name + "'s header includes " + owner_names + ", named only in PRIVATE_DEPS");
      } else {
        Problem(where + t.name + " includes " + Rel(*resolved) + " of " + owner_names +
                " without naming it");
      }
    }
  }

  // Every source and header of src/ and apps/ is part of a target, so none escapes the check.
  void CheckOrphans() {
    for (const char* top : {"src", "apps"}) {
      // Iterating a missing directory would throw, and a tree need not have both folders.
      if (!fs::exists(root_ / top)) continue;
      for (const auto& entry : fs::recursive_directory_iterator(root_ / top)) {
        const auto& p = entry.path();
        if (!entry.is_regular_file() || (p.extension() != ".h" && p.extension() != ".cpp")) continue;
        if (!owners_.count(p.lexically_normal())) Problem(Rel(p) + " belongs to no target");
      }
    }
  }

  // Depth-first search in which meeting a target still on the current path closes a cycle. If
  // engine names game and game names engine, the visit starts at engine, finds it again from game
  // and reports "engine -> game -> engine".
  void CheckCycles() {
    std::map<std::string, int> state;  // 1: on the path, 2: done
    std::vector<std::string> path;
    // A std::function rather than a plain lambda, so that the body can call itself by name.
    std::function<void(const std::string&)> visit = [&](const std::string& name) {
      state[name] = 1;
      path.push_back(name);
      const auto& t = targets_.at(name);
      for (const auto* set : {&t.deps, &t.private_deps})
        for (const auto& d : *set) {
          if (!targets_.count(d)) continue;
          if (state[d] == 1) {
            std::string cycle;
            for (auto it = std::find(path.begin(), path.end(), d); it != path.end(); ++it) cycle += *it + " -> ";
            Problem("dependency cycle: " + cycle + d);
          } else if (state[d] == 0) {
            visit(d);
          }
        }
      path.pop_back();
      state[name] = 2;
    };
    for (const auto& [name, t] : targets_)
      if (state[name] == 0) visit(name);
  }

  fs::path root_;
  std::map<std::string, Target> targets_;
  // Normalised file path -> names of the targets that list it; an entry always has at least one
  // name.
  std::map<fs::path, std::set<std::string>> owners_;
  std::map<std::string, std::set<std::string>> used_;  // target -> targets it includes
  std::set<std::string> problems_;
};

}  // namespace

std::vector<std::string> Check(const nlohmann::json& manifest) {
  auto problems = Checker(manifest).Run();
  return {problems.begin(), problems.end()};
}

// Public and private deps are merged, so a name in both appears once. A library with no deps still
// gets its line, ending in "->", and nothing is validated here.
std::vector<std::string> LibraryEdges(const nlohmann::json& manifest) {
  std::vector<std::string> lines;
  for (const auto& t : manifest.at("targets")) {
    if (t.at("kind") != "library") continue;
    std::set<std::string> all;
    for (const auto& d : t.at("deps")) all.insert(d);
    for (const auto& d : t.at("private_deps")) all.insert(d);
    std::string line = t.at("name").get<std::string>() + " ->";
    for (const auto& d : all) line += " " + d;
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace include_graph
