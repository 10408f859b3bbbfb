// Command-line options: what the parser refuses, what the validation refuses, and the
// defaults a newcomer gets.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include "sim/options.h"

namespace {

// Parses `args` as prophunt-sim would; the parser's message, or "" when it accepted them.
std::string ParseError(std::vector<std::string> args, sim::SimOptions& o) {
  // A fresh parser for each call, so nothing parsed earlier carries over; the accepted values land
  // in the caller's `o`.
  CLI::App cli;
  sim::AddOptions(cli, o);
  // `args` is a copy, so the caller's list keeps its order: {"--players", "11"} is handed over as
  // {"11", "--players"}.
  std::reverse(args.begin(), args.end());  // CLI11 takes them last first
  try {
    cli.parse(args);
  } catch (const CLI::ParseError& e) {
    // The tests tell refusal from acceptance by this text alone, so it has to be non-empty.
    return e.what();
  }
  return {};
}

// Goes through the parser with no arguments rather than reading a bare struct, so a default that
// registering the options changed would show here too.
TEST(SimOptions, Defaults) {
  sim::SimOptions o;
  EXPECT_EQ(ParseError({}, o), "");
  EXPECT_EQ(o.mode, "PropHunt");
  EXPECT_EQ(o.players, 6);
  EXPECT_EQ(o.rooms, 1);
  EXPECT_EQ(o.rounds, 4);
  EXPECT_EQ(o.roundMinutes, 3);
  EXPECT_EQ(o.matches, 1);
  // The unset value lies outside what the command line takes: "--join-within-ms -5" is refused
  // below.
  EXPECT_LT(o.joinWithinMs, 0) << "each joins when it is ready";
  EXPECT_FALSE(o.CustomRoom());
  EXPECT_EQ(o.Pace(), 0.0);  // virtual time, as fast as it goes
  EXPECT_EQ(sim::Validate(o, 8), "");
}

TEST(SimOptions, ParserRefuses) {
  // Mostly values just past a limit: 1 and 11 players are refused while 10 is taken in
  // ParserTakes. The last two are an unknown flag and an option missing its value.
  const std::vector<std::vector<std::string>> bad = {
      {"--mode", "Deathmatch"},
      {"--players", "1"},
      {"--players", "11"},
      {"--rooms", "0"},
      {"--rounds", "0"},
      {"--rounds", "11"},
      {"--round-minutes", "6"},
      {"--round-minutes", "0"},
      {"--matches", "0"},
      {"--loss", "1.5"},
      {"--latency-ms", "-1"},
      {"--join-within-ms", "-5"},
      {"--seed", "minus"},
      {"--frame-ms", "1"},
      {"--unknown"},
      {"--players"},
  };
  for (const auto& args : bad) {
    sim::SimOptions o;
    EXPECT_NE(ParseError(args, o), "") << args.front() << " was accepted";
  }
}

TEST(SimOptions, ParserTakes) {
  sim::SimOptions o;
  // Asserted, because the fields below mean nothing once the parser has refused.
  ASSERT_EQ(ParseError({"--mode",          "CaptureArea",
                        "--players",       "10",
                        "--rooms",         "3",
                        "--rounds",        "2",
                        "--round-minutes", "1",
                        "--matches",       "2",
                        "--seed",          "99",
                        "--latency-ms",    "40",
                        "--join-within-ms", "250",
                        "--loss",          "0.1",
                        "--json",          "out.jsonl",
                        "--no-story",      "--no-progress"},
                       o),
            "");
  EXPECT_EQ(o.mode, "CaptureArea");
  EXPECT_EQ(o.players, 10);
  EXPECT_EQ(o.rooms, 3);
  EXPECT_EQ(o.rounds, 2);
  EXPECT_EQ(o.roundMinutes, 1);
  EXPECT_EQ(o.matches, 2);
  EXPECT_EQ(o.seed, 99u);
  EXPECT_EQ(o.latencyMs, 40);
  EXPECT_EQ(o.joinWithinMs, 250);
  EXPECT_EQ(o.loss, 0.1);
  EXPECT_EQ(o.json, "out.jsonl");
  EXPECT_FALSE(o.story);
  EXPECT_FALSE(o.progress);
  EXPECT_TRUE(o.CustomRoom());
  EXPECT_EQ(sim::Validate(o, 8), "");
}

// Every case must get past the parser first; what is refused here depends on several options
// together, on the form of the server address, or on the number of regions.
TEST(SimOptions, ValidationRefusesCombinations) {
  struct Case {
    std::vector<std::string> args;
    int regions;
    std::string fragment;  // of the message; "" when valid
  };
  // Port 70000 is above the highest TCP or UDP port, 65535. Speed 1 agrees with real time, whose
  // pace is 1, so only speed 5 contradicts it.
  const std::vector<Case> cases = {
      {{"--server", "localhost"}, 8, "HOST:PORT"},
      {{"--server", "localhost:0"}, 8, "HOST:PORT"},
      {{"--server", "localhost:70000"}, 8, "HOST:PORT"},
      {{"--server", ":5055"}, 8, "HOST:PORT"},
      {{"--server", "127.0.0.1:5055", "--latency-ms", "30"}, 8, "embedded"},
      {{"--server", "127.0.0.1:5055", "--loss", "0.2"}, 8, "embedded"},
      {{"--server", "127.0.0.1:5055"}, 8, ""},
      {{"--realtime", "--speed", "5"}, 8, "contradict"},
      {{"--realtime", "--speed", "1"}, 8, ""},
      // More rooms than regions: only full rooms or custom rooms keep apart.
      {{"--rooms", "9"}, 8, "regions"},
      {{"--rooms", "9", "--players", "10"}, 8, ""},
      {{"--rooms", "9", "--rounds", "2"}, 8, ""},
      {{"--rooms", "8"}, 8, ""},
      {{}, 0, "no region"},
  };
  for (const Case& c : cases) {
    sim::SimOptions o;
    ASSERT_EQ(ParseError(c.args, o), "") << c.args.front();
    const std::string message = sim::Validate(o, c.regions);
    // An empty fragment needs its own branch: find("") matches at position 0 of any message, so a
    // refusal would pass as valid.
    if (c.fragment.empty())
      EXPECT_EQ(message, "") << c.args.front();
    else
      EXPECT_NE(message.find(c.fragment), std::string::npos) << c.args.front() << ": " << message;
  }
}

// The settings pile up on one object, so the order of the steps matters.
TEST(SimOptions, PaceFollowsTheServer) {
  sim::SimOptions o;
  EXPECT_EQ(o.Pace(), 0.0);
  o.server = "127.0.0.1:5055";
  EXPECT_EQ(o.Pace(), 20.0);  // the real network runs in wall time
  // An explicit zero is not the same as an unset speed: it replaces the server's 20.
  o.speed = 0.0;
  EXPECT_EQ(o.Pace(), 0.0);
  // Real time wins although the speed is still 0.
  o.realtime = true;
  EXPECT_EQ(o.Pace(), 1.0);
}

}  // namespace
