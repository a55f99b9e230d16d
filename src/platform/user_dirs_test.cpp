/*
 * Checks the order in which UserConfigDir picks a directory (absolute XDG_CONFIG_HOME, then
 * HOME/.config, then the working directory) by setting the two variables for each table row.
 */
#include "platform/user_dirs.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)

#include <stdlib.h>

#include <optional>
#include <string>

namespace orvconfig::platform {
namespace {

namespace fs = std::filesystem;

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  // The old value is copied into a string before setenv or unsetenv runs, since those calls may
  // invalidate the pointer getenv returned.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Puts back the value saved at construction, or removes the variable if it was not set before.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(UserConfigDir, XdgThenHomeThenWorkingDirectory) {
  // The working directory is read once, before the loop, because it is the expected answer for
  // every row where neither variable gives a usable path.
  const fs::path cwd = fs::current_path();
  const struct {
    const char* name;
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    fs::path expected;
  } cases[] = {
      {"XDG wins over HOME", "/srv/xdg", "/home/pilot", "/srv/xdg"},
      {"XDG without HOME", "/srv/xdg", std::nullopt, "/srv/xdg"},
      {"HOME when XDG is unset", std::nullopt, "/home/pilot", "/home/pilot/.config"},
      {"HOME when XDG is empty", "", "/home/pilot", "/home/pilot/.config"},
      {"relative XDG is ignored", "relative/cfg", "/home/pilot", "/home/pilot/.config"},
      {"neither", std::nullopt, std::nullopt, cwd},
      {"both empty", "", "", cwd},
      {"relative XDG and no HOME", "cfg", std::nullopt, cwd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both guards live for one loop pass and are destroyed in reverse order, so each row starts
    // from the environment the test began with.
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(UserConfigDir(), c.expected);
  }
}

}  // namespace
}  // namespace orvconfig::platform

#endif  // !defined(_WIN32)
