#pragma once

#include <cstddef>

// Test-only seam of the POSIX implementation of WriteFileAtomically: lets a test make single
// system calls fail or come back short, which cannot be provoked through file permissions when
// the tests run as root. Production code never installs hooks.

namespace orvconfig::platform::testing {

// Each member, when set, replaces the system call of the same name inside WriteFileAtomically.
// The functions follow the system calls' conventions: -1 with errno set on failure.
struct AtomicFileHooks {
  long (*write)(int fd, const void* data, std::size_t size) = nullptr;
  int (*fsync)(int fd) = nullptr;
  int (*rename)(const char* from, const char* to) = nullptr;
};

// Installs `hooks` for every later call until replaced; pass `AtomicFileHooks{}` to restore the
// real system calls. Not thread-safe against concurrent WriteFileAtomically calls.
void SetAtomicFileHooks(const AtomicFileHooks& hooks);

}  // namespace orvconfig::platform::testing
