#include <cstdlib>
#include <system_error>

#include "platform/user_dirs.h"

namespace orvconfig::platform {

std::filesystem::path UserConfigDir() {
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg);
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  // A working directory that no longer exists still has a name relative to itself.
  return ec ? std::filesystem::path(".") : cwd;
}

}  // namespace orvconfig::platform
