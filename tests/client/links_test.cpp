/*
 * Checks which addresses count as web links, how the link opener launches a program for one, and
 * which window size texts parse. The opener tests share a fixture that points the opener at a
 * small shell script in a temporary directory. The script writes its arguments to a file, which
 * the tests read back once the child has ended.
 */
#include "client/links.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "client/game_client.h"

namespace {

TEST(IsWebLink, OnlyHttpAndHttpsAddressesWithAHost) {
  struct Row {
    const char* url;
    bool web;
  } rows[] = {
      {"https://example.org/privacy", true},
      {"http://example.org", true},
      {"HTTPS://Example.org/a?b=c", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"market://details?id=x", false},
      {"mailto:a@example.org", false},
      {"-https://example.org", false},
      {"https://example.org/a b", false},
      {"https://example.org/\n--help", false},
      {"", false},
      {"example.org", false},
  };
  for (const Row& r : rows) EXPECT_EQ(client::IsWebLink(r.url), r.web) << r.url;
}

class LinkOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("links_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    // Stands in for the desktop's opener: writes each argument on a line of its own.
    recorder_ = dir_ / "opener";
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before it is made executable and run.
    std::ofstream(recorder_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \""
                             << (dir_ / "args").string() << "\"\n";
    std::filesystem::permissions(recorder_, std::filesystem::perms::owner_all);
    opener_.program = recorder_.string();
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // Reaps until no child is left, so the file is fully written before it is read. If the opener
  // never ran there is no file, and the result is empty.
  std::string Args() {
    while (opener_.Running() > 0) opener_.Reap();
    std::ifstream in(dir_ / "args");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::filesystem::path dir_, recorder_;
  client::LinkOpener opener_;
};

TEST_F(LinkOpenerTest, AWebLinkIsOneArgumentWithNoShellBetween) {
  const std::string url = "https://example.org/$(touch${IFS}pwned);x=`id`&y='1'";
  ASSERT_EQ(opener_.Open(url), "");
  // One line back means one argument: a split at the semicolon or an expanded $(...) would change
  // this text.
  EXPECT_EQ(Args(), url + "\n");
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pwned"));
}

TEST_F(LinkOpenerTest, AnythingElseIsRefusedAndNothingStarts) {
  const std::string why = opener_.Open("file:///etc/passwd");
  EXPECT_NE(why.find("refused"), std::string::npos) << why;
  EXPECT_EQ(opener_.Running(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "args"));
}

TEST_F(LinkOpenerTest, AMissingOpenerIsAnErrorNotACrash) {
  opener_.program = (dir_ / "no-such-opener").string();
  // posix_spawnp reports a missing program through the child's exit on glibc: either way,
  // nothing is left running.
  opener_.Open("https://example.org");
  Args();
  EXPECT_EQ(opener_.Running(), 0);
}

TEST(ParseWindowSize, SidesFromOneTo16384) {
  struct Row {
    const char* text;
    bool ok;
    int w, h;
  } rows[] = {{"1280x720", true, 1280, 720}, {"1x1", true, 1, 1},     {"16384x16384", true, 16384, 16384},
              {"0x720", false, 0, 0},        {"1280x", false, 0, 0},  {"x720", false, 0, 0},
              {"1280X720", false, 0, 0},     {"-5x5", false, 0, 0},   {"12 80x720", false, 0, 0},
              {"1280x720x3", false, 0, 0},   {"99999x1", false, 0, 0}, {"", false, 0, 0}};
  for (const Row& r : rows) {
    int w = 0, h = 0;
    EXPECT_EQ(client::ParseWindowSize(r.text, &w, &h), r.ok) << r.text;
    // The sides are compared only for accepted texts; a refused one promises nothing about w and h
    // here.
    if (r.ok) {
      EXPECT_EQ(std::pair(w, h), std::pair(r.w, r.h)) << r.text;
    }
  }
}

}  // namespace
