#include <signal.h>

#include <atomic>

#include "platform/quit_signals.h"

namespace orvconfig::platform {

namespace {

// Lock-free, so that setting it is async-signal-safe.
std::atomic<bool> g_quitRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void NoteQuitSignal(int /*signal*/) { g_quitRequested.store(true); }

}  // namespace

void InstallQuitSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = NoteQuitSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume; the loop looks at the flag between waits.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool TakeQuitSignal() { return g_quitRequested.exchange(false); }

}  // namespace orvconfig::platform
