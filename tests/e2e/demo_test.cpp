// `make demo` as a new user runs it: on a fresh copy of the tree with no build directory,
// on a terminal, it builds what it runs and shows the door.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;
using platform_test::TmuxSession;

// The top of the source tree, from where this file was compiled.
fs::path SourceTree() { return fs::path(__FILE__).parent_path().parent_path().parent_path(); }

TEST(Demo, BuildsOnlyWhatItRunsThenShowsTheDoor) {
  const fs::path source = SourceTree();
  if (!fs::exists(source / "Makefile")) GTEST_SKIP() << "no source tree at " << source;
  test_support::TempDir dir;
  const fs::path tree = dir / "tree";
  fs::create_directory(tree);
  for (const char* entry : {"CMakeLists.txt", "Makefile", "bench", "scripts", "src", "tests", "tools"}) {
    fs::copy(source / entry, tree / entry, fs::copy_options::recursive);
  }
  const std::string done = dir / "make-ended";
  TmuxSession terminal("cd " + tree.string() + " && make demo BUILD=fresh JOBS=4; echo $? > " + done + "; sleep 60", 80,
                       25);
  // The door comes up in local mode; Enter at the list's prompt ends the visit.
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return terminal.Capture().find("Relist users online") != std::string::npos; },
                                   240000))
      << terminal.CaptureWithHistory();
  terminal.SendKeys({"Enter"});
  ASSERT_TRUE(TmuxSession::WaitFor([&] { return test_support::FileExists(done); }));
  EXPECT_EQ(test_support::ReadFile(done), "0\n");
  const std::string shown = terminal.CaptureWithHistory();
  EXPECT_NE(shown.find("The door ended with exit code 1."), std::string::npos) << shown;
  EXPECT_NE(shown.find("== What the door left behind"), std::string::npos) << shown;

  const fs::path build = tree / "fresh";
  EXPECT_TRUE(fs::exists(build / "brindlecourt"));
  EXPECT_TRUE(fs::exists(build / "bbsfiles"));
  for (const auto& entry : fs::directory_iterator(build)) {
    std::string name = entry.path().filename();
    EXPECT_FALSE(name.ends_with("_tests") || name.starts_with("bench_")) << "the demo built " << name;
  }
}

}  // namespace
