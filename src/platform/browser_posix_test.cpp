/*
 * Tests OpenUrlInDefaultBrowser against a fake xdg-open that sits first on PATH. The script
 * records its argument count, its first argument, and whether a probe descriptor is open in it
 * through /proc. It writes this report to a temporary name and renames it, so WaitForReport, which
 * polls for up to 20 seconds, never reads half a report.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/browser.h"
#include "support/temp_dir.h"

namespace orvconfig::platform {
namespace {

namespace fs = std::filesystem;
using orvconfig::testing::TempDir;

// PATH points at a directory of our own for the test's duration; the opener found there is a
// script that reports how it was started.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("PATH");
    // An unset PATH is saved as empty text.
    savedPath_ = path != nullptr ? path : "";
    ::setenv("PATH", (bin_.path().string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

  void InstallOpener(int probeFd) {
    const fs::path opener = bin_ / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\n"
                          << "out='" << (out_ / "report").string() << "'\n"
                          << "if [ -e /proc/$$/fd/" << probeFd
                          << " ]; then inherited=yes; else inherited=no; fi\n"
                          << "printf '%s|%s|%s' \"$#\" \"$1\" \"$inherited\" > \"$out.tmp\"\n"
                          << "mv \"$out.tmp\" \"$out\"\n";
    // owner_all gives the owner execute permission, so posix_spawnp can start the script.
    fs::permissions(opener, fs::perms::owner_all);
  }

  std::string WaitForReport() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(out_ / "report") && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(out_ / "report");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  TempDir bin_;
  TempDir out_;
  std::string savedPath_;
};

TEST_F(BrowserTest, TheUrlIsOneArgumentAndNoFileOfOursIsInherited) {
  // A descriptor without close-on-exec, like the server's sockets.
  const int probe = ::dup(STDERR_FILENO);
  ASSERT_GE(probe, 0);
  InstallOpener(probe);
  // The URL holds shell metacharacters, quotes, command substitutions and a glob.
  const std::string url = "http://127.0.0.1:8080/?a=1;touch pwned&b=$(id) `id` 'q\" *";
  EXPECT_TRUE(OpenUrlInDefaultBrowser(url));
  // "1|url|no" means exactly one argument arrived unchanged and the probe descriptor was closed in
  // the child.
  EXPECT_EQ(WaitForReport(), "1|" + url + "|no");
  ::close(probe);
  // A shell running the URL would have run touch and created this file.
  EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

TEST_F(BrowserTest, AMissingOpenerIsReportedAsFailure) {
  ::setenv("PATH", bin_.path().c_str(), 1);
  EXPECT_FALSE(OpenUrlInDefaultBrowser("http://127.0.0.1:8080"));
}

}  // namespace
}  // namespace orvconfig::platform
