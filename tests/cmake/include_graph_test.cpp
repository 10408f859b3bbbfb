/*
 * Runs the include checker on the project's own manifest and on a tiny tree written to a temporary
 * folder. The first test turns each problem into a failure. The fixture writes a tree that obeys
 * the rules and builds a matching manifest in memory, and the table test then changes one file or
 * one dependency list per row and looks for the expected message.
 */
#include "include_graph.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The ASSERT stops the test before parsing, since json::parse throws on a stream that did not
// open. Setting PROPHUNT_PRINT_GRAPH to anything also prints the library edges.
TEST(IncludeGraph, EveryIncludeOfTheTreeIsADeclaredEdge) {
  std::ifstream in(PROPHUNT_INCLUDE_GRAPH);
  ASSERT_TRUE(in) << "no manifest at " << PROPHUNT_INCLUDE_GRAPH;
  const json manifest = json::parse(in);
  const auto problems = include_graph::Check(manifest);
  for (const auto& p : problems) ADD_FAILURE() << p;
  if (std::getenv("PROPHUNT_PRINT_GRAPH"))
    for (const auto& line : include_graph::LibraryEdges(manifest)) std::cout << line << "\n";
}

// A small tree: the platform's `engine`, a game library `game` naming engine, and `other`,
// which nobody names. Each case writes one file and expects the checker's finding.
class IncludeGraphCase : public ::testing::Test {
 protected:
  // The test's name is part of the folder, so different tests of this fixture do not share a tree.
  // Deleting it first matters because the table test calls this again for each row, and a file
  // left by one row would show up in the next.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("include_graph_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    Write("src/platform/engine/app.h", "#pragma once\n");
    Write("src/platform/engine/app.cpp", "#include \"platform/engine/app.h\"\n");
    Write("src/other/thing.h", "#pragma once\n");
    Write("src/game/play.h", "#pragma once\n#include \"platform/engine/app.h\"\n");
    Write("src/game/play.cpp", "#include \"game/play.h\"\n");
  }
  void TearDown() override { fs::remove_all(root_); }

  // Replaces a file that already exists. The temporary stream closes at the end of the statement,
  // so the text is on disk before the checker reads it.
  void Write(const std::string& rel, const std::string& text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }

  // The file lists are fixed whatever a case writes, which is why an added src/game/stray.cpp ends
  // up with no owner. Only the dependency lists of game and engine vary.
  json Manifest(json game_deps, json game_private = json::array(), json engine_deps = json::array()) {
    auto target = [&](const std::string& name, const std::string& dir, std::vector<std::string> files,
                      json deps, json private_deps) {
      json f = json::array();
      for (const auto& file : files) f.push_back((root_ / file).string());
      return json{{"name", name}, {"kind", "library"}, {"dir", (root_ / dir).string()},
                  {"files", f}, {"deps", deps}, {"private_deps", private_deps}};
    };
    return json{{"source_root", root_.string()},
                {"targets",
                 {target("engine", "src/platform/engine",
                         {"src/platform/engine/app.h", "src/platform/engine/app.cpp"}, engine_deps, json::array()),
                  target("other", "src/other", {"src/other/thing.h"}, json::array(), json::array()),
                  target("game", "src/game", {"src/game/play.h", "src/game/play.cpp"}, game_deps,
                         game_private)}}};
  }

  // Joins the findings one per line, so an empty string means there were none.
  std::string Only(const json& manifest) {
    auto problems = include_graph::Check(manifest);
    std::string all;
    for (const auto& p : problems) all += p + "\n";
    return all;
  }

  fs::path root_;
};

// play.h includes engine's app.h and game names engine, so the edge is both declared and used.
// That nobody names `other` is no finding.
TEST_F(IncludeGraphCase, ADeclaredTreeIsClean) { EXPECT_EQ(Only(Manifest({"engine"})), ""); }

TEST_F(IncludeGraphCase, FindsEachKindOfBrokenEdge) {
  // A row holds the file to write over the basic tree, the three dependency lists for Manifest,
  // and a fragment of the message that must appear.
  struct Row {
    const char* what;
    std::string file, text;
    json game_deps, game_private, engine_deps;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"an include of a target not named", "src/game/play.cpp", "#include \"other/thing.h\"\n",
       {"engine"}, json::array(), json::array(), "game includes src/other/thing.h of other without naming it"},
      {"a relative include into another target", "src/game/play.cpp", "#include \"../other/thing.h\"\n",
       {"engine"}, json::array(), json::array(), "without naming it"},
      {"a header including a private dependency", "src/game/play.h", "#include \"platform/engine/app.h\"\n",
       json::array(), {"engine"}, json::array(), "named only in PRIVATE_DEPS"},
      {"an include of no file", "src/game/play.cpp", "#include \"game/gone.h\"\n", {"engine"},
       json::array(), json::array(), "\"game/gone.h\" is no file of the tree"},
      {"a file of no target", "src/game/stray.cpp", "\n", {"engine"}, json::array(), json::array(),
       "src/game/stray.cpp belongs to no target"},
      {"the platform naming the game", "src/game/play.cpp", "#include \"game/play.h\"\n", {"engine"},
       json::array(), {"game"}, "engine (platform) names the game target game"},
      {"a cycle", "src/game/play.cpp", "#include \"game/play.h\"\n", {"engine"}, json::array(), {"game"},
       "dependency cycle: "},
      {"a named target never included", "src/game/play.h", "#pragma once\n", {"engine", "other"},
       json::array(), json::array(), "game names other but includes none of its headers"},
      {"a name that is no target", "src/game/play.cpp", "#include \"game/play.h\"\n", {"engine", "gone"},
       json::array(), json::array(), "game names gone, which is no target of ours"},
  };
  for (const auto& row : rows) {
    // gtest has already run this once for the test; running it again restores the basic tree
    // before the row's own file is written.
    SetUp();
    Write(row.file, row.text);
    const auto found = Only(Manifest(row.game_deps, row.game_private, row.engine_deps));
    // Searches for a fragment instead of comparing everything, because one change can cause
    // several findings: when engine names game, the cycle is reported along with the platform rule
    // and the unused name.
    EXPECT_NE(found.find(row.expected), std::string::npos) << row.what << ": found\n" << found;
  }
}

}  // namespace
