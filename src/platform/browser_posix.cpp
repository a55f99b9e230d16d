#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <system_error>
#include <thread>

#include "platform/browser.h"

extern char** environ;

namespace orvconfig::platform {

namespace {

#if defined(__APPLE__)
constexpr const char* kOpener = "open";
#else
constexpr const char* kOpener = "xdg-open";
#endif

void ReapInBackground(pid_t pid) {
  const auto reap = [pid] {
    while (::waitpid(pid, nullptr, 0) == -1 && errno == EINTR) {
    }
  };
  try {
    std::thread(reap).detach();
  } catch (const std::system_error&) {
    // Without a thread the opener stays a zombie until this process ends; nothing worse.
  }
}

}  // namespace

bool OpenUrlInDefaultBrowser(const std::string& url) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return false;
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return false;
  }

  bool ready = true;
#if defined(__GLIBC__)
  // The browser it starts may live longer than we do: it must not inherit the listening socket
  // or any other file of ours, or the port would stay taken after we quit.
  ready = posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0;
#endif
  // Default signal actions and no blocked signals, whatever this process has set up.
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  ready =
      ready && posix_spawnattr_setsigmask(&attributes, &noSignals) == 0 &&
      posix_spawnattr_setsigdefault(&attributes, &allSignals) == 0 &&
      posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;

  int rc = ENOMEM;
  pid_t pid = 0;
  if (ready) {
    std::string program = kOpener;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    rc = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  ReapInBackground(pid);
  return true;
}

}  // namespace orvconfig::platform
